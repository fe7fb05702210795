#!/usr/bin/env python3
"""Whole-process workloads, each side by side with a peer engine when one is installed.

    python3 bench/workloads.py [--bin build-bench/bin] [--runs 7] [WORKLOAD ...]

Workloads:
  startup   process start to the first script line (`end`) on a generated 20 MB
            (unpacked, Shift_JIS) scenario of ordinary shape, against zlib inflating the same
            script payload (tsuzuri-bench runtime/zlib_inflate_20mb, which packs the same
            scenario) and ONScripter on an equivalent 0.txt; also the same process with a
            one-line script, the part of the figure no script loading can remove
  forloop   ns per iteration of a for/cal/if loop, from (time with N) - (time with N = 0),
            against ONScripter's for/add/if/sub loop

Each figure is the median of --runs runs. ONScripter runs with SDL_VIDEODRIVER=dummy and
SDL_AUDIODRIVER=dummy (Debian package onscripter; bench/run.sh installs it).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

PARAGRAPHS = [
    "【春香】「おはよう。今日はいい天気だね」@\n「うん、そうだね」\\\n",
    "朝の光が窓から差し込んで、部屋の中を柔らかく照らしていた。@\n"
    "僕はまだ眠い目をこすりながら、彼女の方を見た。\\\n",
    "【先生】「では、教科書の三十二ページを開いてください」@\n"
    "教室の空気が少しだけ引き締まる。\\\n",
]


def scenario_text(size):
    """VN-shaped scenario text: labels, commands and Japanese paragraphs with @ and \\ marks."""
    parts, total, n = [], 0, 0
    while total < size:
        block = (f"*scene{n}\n"
                 f"sp 10, \"image/bg{n % 40}.png\" : sp_xy 10, 0, 0 : draw\n"
                 f"sd 1, \"sound/bgm{n % 12}.ogg\", -1\n"
                 f"if (%{n % 200} > 3) cal %{n % 200} -= 1\n"
                 "\n" + PARAGRAPHS[n % 3] + "\n")
        parts.append(block)
        total += len(block.encode("cp932"))
        n += 1
    return "".join(parts)


def median_time(cmd, runs, env=None, cwd=None):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        result = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env,
                                cwd=cwd)
        elapsed = time.perf_counter() - start
        if result.returncode != 0:
            sys.exit(f"{' '.join(cmd)} failed ({result.returncode}): {result.stderr.decode()[-400:]}")
        times.append(elapsed)
    return statistics.median(times)


def make_game(folder, scripts, pack):
    src = os.path.join(folder, "src")
    for name, text in scripts.items():
        path = os.path.join(src, "script", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    game = os.path.join(folder, "game")
    subprocess.run([sys.executable, os.path.join(ROOT, "tools", "pack_game.py"), "--pack", pack,
                    src, game], check=True)
    return game


def onscripter_game(folder, text):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "0.txt"), "wb") as f:
        f.write(text.encode("cp932"))
    return folder


def run_onscripter(folder, runs):
    exe = shutil.which("onscripter") or shutil.which("onscripter", path="/usr/games")
    if not exe:
        return None
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    return median_time([exe, "-r", folder], runs, env=env)


def tsuzuri_cmd(bin_dir, game):
    return [os.path.join(bin_dir, "tsuzuri"), "--headless", "--clock=step:16", game]


def startup(args, work):
    text = scenario_text(20 << 20)
    game = make_game(os.path.join(work, "startup"), {"0.txt": "end\n" + text},
                     os.path.join(args.bin, "tsuzuri-pack"))
    ours = median_time(tsuzuri_cmd(args.bin, game), args.runs)
    # The part of the figure that does not depend on the script: process start and teardown.
    bare = median_time(tsuzuri_cmd(args.bin, make_game(os.path.join(work, "startup-bare"),
                                                       {"0.txt": "end\n"},
                                                       os.path.join(args.bin, "tsuzuri-pack"))),
                       args.runs)
    inflate = None
    bench = os.path.join(args.bin, "tsuzuri-bench")
    if os.path.exists(bench):
        out = subprocess.run([bench, "--benchmark_filter=runtime/zlib_inflate_20mb",
                              "--benchmark_format=csv"], capture_output=True, text=True).stdout
        for line in out.splitlines():
            if line.startswith('"runtime/zlib_inflate_20mb"'):
                inflate = float(line.split(",")[3]) / 1000.0  # real_time in ms
    # ONScripter needs its define section before it runs the first line.
    peer = run_onscripter(onscripter_game(os.path.join(work, "ons-startup"),
                                          "*define\ngame\n*start\nend\n" + text),
                          args.runs)
    print(f"startup: tsuzuri {ours * 1000:.0f} ms for 20 MB (0.txt with end first, scanned "
          "and loaded)")
    print(f"  tsuzuri with a one-line 0.txt: {bare * 1000:.0f} ms")
    if inflate:
        print(f"  zlib inflate of 20 MB alone: {inflate * 1000:.0f} ms; ratio {ours / inflate:.2f}")
    if peer:
        print(f"  onscripter: {peer * 1000:.0f} ms; tsuzuri/onscripter {ours / peer:.2f}")


def forloop(args, work):
    n = 10_000_000
    pack = os.path.join(args.bin, "tsuzuri-pack")

    def ours(count):
        text = (f"for %0, 1, {count}\ncal %1 += 3\nif (%1 > 100) cal %1 -= 100 : cal %2 += 1\n"
                "next\nend\n")
        return median_time(tsuzuri_cmd(args.bin, make_game(os.path.join(work, f"for{count}"),
                                                           {"0.txt": text}, pack)), args.runs)

    t_n, t_0 = ours(n), ours(0)
    ns = (t_n - t_0) / n * 1e9
    print(f"forloop: tsuzuri {ns:.1f} ns per iteration (N = {n})")

    def theirs(count):
        text = (f"*define\ngame\n*start\nmov %1,0\nfor %0=1 to {count}\nadd %1,3\n"
                "if %1 > 100 sub %1,100:add %2,1\nnext\nend\n")
        return run_onscripter(onscripter_game(os.path.join(work, f"ons-for{count}"), text),
                              args.runs)

    p_n = theirs(n)
    if p_n is not None:
        p_ns = (p_n - theirs(0)) / n * 1e9
        print(f"  onscripter: {p_ns:.1f} ns per iteration; tsuzuri/onscripter {ns / p_ns:.2f}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.path.join(ROOT, "build-bench", "bin"))
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("workloads", nargs="*", default=["startup", "forloop"])
    args = ap.parse_args()
    args.bin = os.path.abspath(args.bin)
    with tempfile.TemporaryDirectory() as work:
        for w in args.workloads:
            {"startup": startup, "forloop": forloop}[w](args, work)


if __name__ == "__main__":
    main()
