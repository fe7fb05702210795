#!/usr/bin/env python3
"""Whole-process workloads, each side by side with a peer engine when one is installed.

    python3 bench/workloads.py [--bin build-bench/bin] [--runs 7] [WORKLOAD ...]

Workloads:
  startup   process start to the first script line (`end`) on a generated 20 MB
            (unpacked, Shift_JIS) scenario of ordinary shape and varied prose, against zlib
            inflating the same script payload and the in-process script loading kernel
            (tsuzuri-bench runtime/zlib_inflate_20mb and runtime/load_scripts_20mb, which read
            the scenario named by TSZ_STARTUP_SCENARIO) and ONScripter on an equivalent 0.txt;
            also the same process with a one-line script, the part of the figure no script
            loading can remove
  forloop   ns per iteration of a for/cal/if loop, from (time with N) - (time with N = 0),
            against ONScripter's for/add/if/sub loop
  sprites   ms per frame, script work and composition together, of a 1280x720 background and
            K = 100 and K = 1000 alpha-blended 64x64 sprites that the script moves by 2 pixels
            (sp_xy) before every draw, from (time with 300 frames) - (time with 0 frames),
            against ONScripter (lsp, msp, print 1) and Ren'Py 8 (a displayable per sprite
            moved by 2 pixels every interaction, under xvfb-run with Mesa llvmpipe). Sprite
            numbers run 0-999, so K = 1000 means 999 moving sprites over the background in
            every engine. Tsuzuri also prints the renderer's draw calls and texture binds of
            a frame (--stats).
  text      ms per page and characters per second of the message window: 1000 pages of 200
            Japanese characters (Zipf-spread words of first-level kanji and kana, with "、"
            and "。"), each laid out, revealed at once (text speed 0), drawn in one frame and
            cleared, from (time with 1000 pages) - (time with 0 pages); also the CPU time
            (user + system, which other work on a busy machine does not inflate) and the
            same pages without drawing a frame

Each figure is the median of --runs runs; pairs run side by side, so the machine's load
affects both alike. ONScripter runs with SDL_VIDEODRIVER=dummy and
SDL_AUDIODRIVER=dummy (Debian package onscripter; bench/run.sh installs it).
"""
import argparse
import itertools
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
from png_writer import write_png  # noqa: E402  (tools/ is on the path from here on)

def _level1_kanji():
    """The 2965 first-level JIS kanji, in code order."""
    out = []
    for lead in range(0x88, 0x99):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
            try:
                ch = bytes([lead, trail]).decode("cp932")
            except UnicodeDecodeError:
                continue
            if "\u4e00" <= ch <= "\u9fff":
                out.append(ch)
    return out


def scenario_text(size, seed=2026):
    """VN-shaped scenario text: labels, commands and Japanese paragraphs with @ and \\ marks.

    The prose is drawn from a seeded vocabulary of a few thousand kanji/kana words with a
    Zipf-like spread, so it compresses about as well as real scenario text (a few to one) rather
    than collapsing into repeats of a handful of sentences."""
    rng = random.Random(seed)
    kanji = _level1_kanji()
    hira = [chr(c) for c in range(0x3041, 0x3094)]
    kata = [chr(c) for c in range(0x30A1, 0x30F5)]

    def word():
        kind = rng.random()
        if kind < 0.55:
            return "".join(rng.choice(kanji) for _ in range(rng.randint(1, 3))) + \
                "".join(rng.choice(hira) for _ in range(rng.randint(0, 2)))
        if kind < 0.9:
            return "".join(rng.choice(hira) for _ in range(rng.randint(2, 5)))
        return "".join(rng.choice(kata) for _ in range(rng.randint(2, 6)))

    vocabulary = [word() for _ in range(6000)]
    cumulative = list(itertools.accumulate(1.0 / (i + 1) for i in range(len(vocabulary))))
    particles = ["は", "が", "を", "に", "で", "と", "の", "も", "へ", "から", "まで"]
    names = ["春香", "先生", "美咲", "拓也", "???", "母", "店員", "由紀"]

    def sentence():
        words = rng.choices(vocabulary, cum_weights=cumulative, k=rng.randint(3, 9))
        body = "".join(w + (rng.choice(particles) if rng.random() < 0.6 else "") for w in words)
        return body + rng.choice(["。", "。", "、" + rng.choice(vocabulary) + "。", "……。", "!"])

    def paragraph():
        lines = []
        for _ in range(rng.randint(1, 4)):
            if rng.random() < 0.45:
                text = f"【{rng.choice(names)}】「{sentence()}」"
            else:
                text = sentence() + sentence()
            lines.append(text + rng.choice(["@", "@", "\\"]))
        return "\n".join(lines) + "\\\n"

    parts, total, n = [], 0, 0
    while total < size:
        block = (f"*scene{n}\n"
                 f"sp {rng.randint(1, 30)}, \"image/bg{rng.randint(0, 400)}.png\" : "
                 f"sp_xy {rng.randint(1, 30)}, {rng.randint(0, 1280)}, {rng.randint(0, 720)}"
                 " : draw\n"
                 f"sd 1, \"sound/bgm{rng.randint(0, 60)}.ogg\", -1\n"
                 f"if (%{rng.randint(0, 255)} > {rng.randint(0, 9)}) cal %{rng.randint(0, 255)}"
                 f" -= {rng.randint(1, 5)}\n"
                 "\n" + "\n".join(paragraph() for _ in range(rng.randint(1, 3))) + "\n")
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


def bench_ms(bench, name, env):
    """Median real time in ms of one tsuzuri-bench benchmark (with or without a /real_time
    suffix), or None."""
    if not os.path.exists(bench):
        return None
    out = subprocess.run([bench, f"--benchmark_filter=^{name}(/real_time)?$",
                          "--benchmark_format=csv", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         capture_output=True, text=True, env=env).stdout
    for line in out.splitlines():
        if line.startswith(f'"{name}') and '_median"' in line:
            return float(line.split(",")[2]) / 1000.0  # real_time
    return None


def startup(args, work):
    text = scenario_text(20 << 20)
    folder = os.path.join(work, "startup")
    game = make_game(folder, {"0.txt": "end\n" + text}, os.path.join(args.bin, "tsuzuri-pack"))
    ours = median_time(tsuzuri_cmd(args.bin, game), args.runs)
    # The part of the figure that does not depend on the script: process start and teardown.
    bare = median_time(tsuzuri_cmd(args.bin, make_game(os.path.join(work, "startup-bare"),
                                                       {"0.txt": "end\n"},
                                                       os.path.join(args.bin, "tsuzuri-pack"))),
                       args.runs)
    # The kernels read the very same scenario bytes.
    scenario = os.path.join(folder, "scenario.sjis")
    with open(scenario, "wb") as f:
        f.write(("end\n" + text).encode("cp932"))
    env = dict(os.environ, TSZ_STARTUP_SCENARIO=scenario)
    bench = os.path.join(args.bin, "tsuzuri-bench")
    inflate = bench_ms(bench, "runtime/zlib_inflate_20mb", env)
    load = bench_ms(bench, "runtime/load_scripts_20mb", env)
    # ONScripter needs its define section before it runs the first line.
    peer = run_onscripter(onscripter_game(os.path.join(work, "ons-startup"),
                                          "*define\ngame\n*start\nend\n" + text),
                          args.runs)
    raw = len(text.encode("cp932"))
    packed = len(zlib.compress(text.encode("cp932"), 9))
    print(f"startup: tsuzuri {ours * 1000:.0f} ms for {raw / 1e6:.1f} MB (0.txt with end first, "
          f"scanned and loaded; zlib packs it {raw / packed:.2f} to 1)")
    print(f"  tsuzuri with a one-line 0.txt: {bare * 1000:.0f} ms; the script's share "
          f"{(ours - bare) * 1000:.0f} ms")
    if inflate:
        print(f"  zlib inflate of the payload alone: {inflate * 1000:.1f} ms; whole process / "
              f"inflate {ours / inflate:.2f}; script share / inflate {(ours - bare) / inflate:.2f}")
    if load and inflate:
        print(f"  script loading kernel (read, inflate, tokenise, scan): {load * 1000:.1f} ms; "
              f"/ inflate {load / inflate:.2f}")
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


SPRITE_FRAMES = 300
SPRITE_IMAGES = 4  # distinct sprite pictures, used in turn


def sprite_count(k):
    return min(k, 999)  # sprite numbers 0-998 move; 999 holds the background


def sprite_base(i):
    """Start position of sprite i: ten columns of 60 px, ten rows of 64 px."""
    return (i % 10) * 60, (i // 10 % 10) * 64


def background_pixel(x, y):
    return (x * 255 // 1279, y * 255 // 719, 128)


def sprite_pixel(n):
    def pixel(x, y):
        # Colour per picture, alpha falling off from the centre: real blending everywhere.
        d = max(abs(x - 31.5), abs(y - 31.5)) / 32.0
        return ((60 * n + 4 * x) & 255, (200 - 3 * y) & 255, (40 + 50 * n) & 255,
                int(255 * (1.0 - 0.8 * d)))
    return pixel


def tsuzuri_sprites_game(folder, pack, k, frames):
    src = os.path.join(folder, "src")
    write_png(os.path.join(src, "arc", "image", "bg.png"), 1280, 720, background_pixel,
              alpha=False, level=6)
    for n in range(SPRITE_IMAGES):
        write_png(os.path.join(src, "arc", "image", f"s{n}.png"), 64, 64, sprite_pixel(n))
    lines = ["screen 1280,720,1280,2", 'sp 999,"image/bg.png",0,0']
    for i in range(sprite_count(k)):
        x, y = sprite_base(i)
        lines.append(f'sp {i},"image/s{i % SPRITE_IMAGES}.png",0,0 : sp_xy {i},{x},{y}')
    lines.append("draw")
    if frames:
        lines += [f"for %1, 1, {frames}",
                  f"for %2, 0, {sprite_count(k) - 1}",
                  "sp_xy %2, (%2 - %2 \\ 10 * 10) * 60 + %1 * 2, "
                  "(%2 \\ 10 - %2 \\ 100 * 10) * 64",
                  "next", "draw", "next"]
    lines.append("end")
    return make_game(folder, {"0.txt": "\n".join(lines) + "\n"}, pack)


def onscripter_sprites_game(folder, k, frames):
    # ":a;" pictures carry their alpha as a mask in the right half: 128x64 for a 64x64 sprite.
    os.makedirs(folder, exist_ok=True)
    write_png(os.path.join(folder, "bg.png"), 1280, 720, background_pixel,
              alpha=False, level=6)
    for n in range(SPRITE_IMAGES):
        colour = sprite_pixel(n)

        def masked(x, y, colour=colour):
            r, g, b, a = colour(x % 64, y)
            return (r, g, b) if x < 64 else (255 - a,) * 3
        write_png(os.path.join(folder, f"s{n}.png"), 128, 64, masked,
                  alpha=False, level=6)
    lines = [";$V2000G200S1280,720", "*define", "game", "*start", 'bg "bg.png",1']
    for i in range(sprite_count(k)):
        x, y = sprite_base(i)
        lines.append(f'lsp {i},":a;s{i % SPRITE_IMAGES}.png",{x},{y}')
    lines.append("print 1")
    if frames:
        lines += [f"for %1=1 to {frames}", f"for %2=0 to {sprite_count(k) - 1}", "msp %2,2,0",
                  "next", "print 1", "next"]
    lines.append("end")
    return onscripter_game(folder, "\n".join(lines) + "\n")


def sprites(args, work):
    pack = os.path.join(args.bin, "tsuzuri-pack")
    save = os.path.join(work, "sprites-save")
    frames = SPRITE_FRAMES
    print(f"sprites: ms per frame over {frames} frames, median of {args.runs} runs")
    for k in (100, 1000):
        def ours(n):
            game = tsuzuri_sprites_game(os.path.join(work, f"sp{k}-{n}"), pack, k, n)
            cmd = [os.path.join(args.bin, "tsuzuri"), "--headless", f"--save-dir={save}", game]
            return median_time(cmd, args.runs)

        t = (ours(frames) - ours(0)) / frames * 1000
        line = f"  K={k:<5} tsuzuri {t:6.2f} ms"
        stats = frame_stats(args, os.path.join(work, f"sp{k}-{frames}", "game"), save)
        p_n = run_onscripter(onscripter_sprites_game(os.path.join(work, f"ons-sp{k}-{frames}"),
                                                     k, frames), args.runs)
        if p_n is not None:
            p_0 = run_onscripter(onscripter_sprites_game(os.path.join(work, f"ons-sp{k}-0"), k, 0),
                                 args.runs)
            line += f" | onscripter {(p_n - p_0) / frames * 1000:6.2f} ms"
        r = renpy_sprites(args, work, k, frames)
        if r is not None:
            line += f" | renpy {r:6.2f} ms"
        print(line + (f" | tsuzuri per frame: {stats}" if stats else ""))


def frame_stats(args, game, save):
    """The renderer's counters of the last frame, as tsuzuri --stats prints them."""
    cmd = [os.path.join(args.bin, "tsuzuri"), "--headless", "--stats", f"--save-dir={save}", game]
    err = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         text=True).stderr
    m = re.search(r"(\d+) draw calls, (\d+) texture binds", err)
    return f"{m.group(1)} draw calls, {m.group(2)} texture binds" if m else None


RENPY_SCRIPT = """init python:
    import os
    config.screen_width = 1280
    config.screen_height = 720
    K = int(os.environ["SPRITES"])
    N = int(os.environ["FRAMES"])

    class Mover(renpy.Displayable):
        # Draws the background and K sprites, each 2 pixels further on every frame, and ends
        # the game after N frames.
        def __init__(self, **kw):
            super(Mover, self).__init__(**kw)
            self.bg = Image("bg.png")
            self.pics = [Image("s%d.png" % (i % 4)) for i in range(K)]
            self.frame = 0

        def render(self, width, height, st, at):
            r = renpy.Render(width, height)
            r.blit(renpy.render(self.bg, width, height, st, at), (0, 0))
            f = self.frame
            for i, d in enumerate(self.pics):
                r.blit(renpy.render(d, width, height, st, at),
                       ((i % 10) * 60 + f * 2, (i // 10 % 10) * 64))
            if self.frame >= N:
                renpy.quit()
            self.frame += 1
            renpy.redraw(self, 0)
            return r

label start:
    $ renpy.show("mover", what=Mover())
    $ renpy.pause(hard=True)
    return
"""


def renpy_sprites(args, work, k, frames):
    """Ren'Py 8 (Debian package renpy) under xvfb-run with Mesa llvmpipe; None when it cannot
    run here (the reason is printed once)."""
    exe = shutil.which("renpy") or shutil.which("renpy", path="/usr/games")
    xvfb = shutil.which("xvfb-run")
    if not exe or not xvfb:
        return None
    game = os.path.join(work, "renpy-sprites")
    folder = os.path.join(game, "game")
    if not os.path.isdir(folder):
        write_png(os.path.join(folder, "bg.png"), 1280, 720, background_pixel,
                  alpha=False, level=6)
        for n in range(SPRITE_IMAGES):
            write_png(os.path.join(folder, f"s{n}.png"), 64, 64, sprite_pixel(n))
        with open(os.path.join(folder, "script.rpy"), "w") as f:
            f.write(RENPY_SCRIPT)
    env = dict(os.environ, SPRITES=str(sprite_count(k)), LIBGL_ALWAYS_SOFTWARE="1")
    cmd = [xvfb, "-a", "-s", "-screen 0 1280x720x24", exe, game]

    def timed(n):
        times = []
        for _ in range(args.runs):
            traceback = os.path.join(folder, "traceback.txt")
            if os.path.exists(traceback):
                os.remove(traceback)
            start = time.perf_counter()
            subprocess.run(cmd, env=dict(env, FRAMES=str(n)), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=900)
            times.append(time.perf_counter() - start)
            if os.path.exists(traceback):
                with open(traceback, encoding="utf-8-sig", errors="replace") as f:
                    lines = [line.strip() for line in f if line.strip()]
                why = next((line for line in lines if "Error" in line), lines[-1] if lines else "")
                if not getattr(renpy_sprites, "reported", False):
                    print(f"  renpy: does not run here: {why}")
                    renpy_sprites.reported = True
                return None
        return statistics.median(times)

    t_n = timed(frames)
    t_0 = timed(0) if t_n is not None else None
    return None if t_0 is None else (t_n - t_0) / frames * 1000


TEXT_PAGES = 1000
TEXT_PAGE_CHARS = 200


def text_pages(count, seed=2027):
    """count pages of TEXT_PAGE_CHARS characters each, one paragraph per page."""
    rng = random.Random(seed)
    kanji = _level1_kanji()
    hira = [chr(c) for c in range(0x3041, 0x3094)]
    vocabulary = []
    for _ in range(3000):
        w = "".join(rng.choice(kanji) for _ in range(rng.randint(1, 2)))
        vocabulary.append(w + "".join(rng.choice(hira) for _ in range(rng.randint(0, 3))))
    weights = [1 / (i + 1) for i in range(len(vocabulary))]
    pages = []
    for _ in range(count):
        page = ""
        while len(page) < TEXT_PAGE_CHARS:
            page += rng.choices(vocabulary, weights)[0]
            if rng.random() < 0.12:
                page += rng.choice("、、。")
        pages.append(page[:TEXT_PAGE_CHARS])
    return pages


def median_cpu(cmd, runs):
    """Median CPU time (user + system, children included) of runs of cmd, in seconds: the
    figure that a machine busy with other work does not inflate."""
    import resource
    times = []
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        times.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    return statistics.median(times)


def text(args, work):
    pack = os.path.join(args.bin, "tsuzuri-pack")
    head = ("screen 800,600,800,2\nsetMessCreate 400,100\nsetMessXY 20,20\n"
            "setMessWH 36,10,20,20,0,4\nsetWindowVisible 3\nsetMessSpeed 0,0\n"
            "sufMessGosub *page\n")
    tail = ("end\n*page\nformatMessDraw\nsetMessDraw %0\nendMessDraw\ndraw\nclearMess 0\n"
            "return\n")

    def ours(count, frame=True):
        body = "".join(page + "\\\n\n" for page in text_pages(count))
        script = head + body + (tail if frame else tail.replace("draw\nclearMess", "clearMess"))
        game = make_game(os.path.join(work, f"text{count}{frame}"), {"0.txt": script}, pack)
        cmd = tsuzuri_cmd(args.bin, game)
        return median_time(cmd, args.runs), median_cpu(cmd, args.runs)

    (t_n, c_n), (t_0, c_0) = ours(TEXT_PAGES), ours(0)
    per_page, cpu_page = (t_n - t_0) / TEXT_PAGES, (c_n - c_0) / TEXT_PAGES
    print(f"text: tsuzuri {per_page * 1000:.3f} ms per page of {TEXT_PAGE_CHARS} characters "
          f"shown in a frame ({cpu_page * 1000:.3f} ms CPU), "
          f"{TEXT_PAGE_CHARS / per_page / 1e6:.2f} M characters/s (whole process "
          f"{t_n * 1000:.0f} ms, of which start and end {t_0 * 1000:.0f} ms)")
    (t_l, c_l) = ours(TEXT_PAGES, frame=False)
    lay_page, lay_cpu = (t_l - t_0) / TEXT_PAGES, (c_l - c_0) / TEXT_PAGES
    print(f"  without the frame (layout, reveal, backlog, clear): {lay_page * 1000:.3f} ms per "
          f"page ({lay_cpu * 1000:.3f} ms CPU), {TEXT_PAGE_CHARS / lay_page / 1e6:.2f} M "
          f"characters/s")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.path.join(ROOT, "build-bench", "bin"))
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("workloads", nargs="*", default=["startup", "forloop", "sprites", "text"])
    args = ap.parse_args()
    args.bin = os.path.abspath(args.bin)
    with tempfile.TemporaryDirectory() as work:
        for w in args.workloads:
            {"startup": startup, "forloop": forloop, "sprites": sprites,
             "text": text}[w](args, work)


if __name__ == "__main__":
    main()
