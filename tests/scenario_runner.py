#!/usr/bin/env python3
"""Runs one scenario test: a small game under tests/scenarios/NAME/ and its expected result.

A scenario folder holds a game source folder (see tools/pack_game.py: script/, arc/, files/)
and what a player or author would see:
  expected_stdout.txt   standard output, compared exactly (UTF-8)
  expected_stderr.txt   lines that must each appear in standard error
  unexpected_stderr.txt lines that must not appear in standard error
  expected_files/       files the run must leave, by path in the run folder (game/..., save/...);
                        .txt files are compared as text (the run's bytes read as Shift_JIS)
  screenshot.png        reference picture for --screenshot (per-channel tolerance)
  input.txt             replayed input (--input)
  scenario.ini          optional settings, key = value:
                          args = extra tsuzuri options (e.g. --answer=no)
                          exit_code = expected exit code (default 0)
                          timeout_ms = clock milliseconds before the run is ended (default 20000)
                          tolerance = per-channel screenshot tolerance (default 8)
                          archive_options = extra tsuzuri-pack archive options (--compress ...)
                          plugins = test plug-ins (tests/plugins/NAME) copied into game/plugin/
                          runs = how many times the game is started, one after another, with
                                 the same save folder (default 1): a game can save in one run
                                 and load in the next. Standard output and error are those of
                                 every run in order; the exit code and screenshot the last's.
                          argsN = extra tsuzuri options for run N only (runs count from 1)
The game runs as: tsuzuri --headless --clock=step:16 --timeout=MS --save-dir=RUN/save RUN/game
Set TSZ_UPDATE_SCENARIOS=1 to write the actual output over the expected files.
"""
import argparse
import os
import shlex
import shutil
import struct
import subprocess
import sys
import zlib


def read_ini(path):
    settings = {}
    if os.path.isfile(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if line and not line.startswith("#") and "=" in line:
                    key, value = line.split("=", 1)
                    settings[key.strip()] = value.strip()
    return settings


def decode_png(path):
    """Returns (width, height, rows of RGBA bytes) for 8-bit non-interlaced PNGs."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace != 0 or color not in (2, 6):
                raise ValueError(f"{path}: only 8-bit RGB/RGBA non-interlaced PNGs")
            channels = 4 if color == 6 else 3
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        filt = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if filt == 1:
                line[i] = (line[i] + a) & 255
            elif filt == 2:
                line[i] = (line[i] + b) & 255
            elif filt == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 255
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        prev = line
        if channels == 3:
            rgba = bytearray()
            for x in range(width):
                rgba += line[x * 3:x * 3 + 3] + b"\xff"
            line = rgba
        rows.append(bytes(line))
    return width, height, rows


def compare_png(actual, expected, tolerance):
    aw, ah, arows = decode_png(actual)
    ew, eh, erows = decode_png(expected)
    if (aw, ah) != (ew, eh):
        return f"screenshot is {aw}x{ah}, expected {ew}x{eh}"
    worst, where = 0, None
    for y in range(ah):
        for i, (p, q) in enumerate(zip(arows[y], erows[y])):
            d = abs(p - q)
            if d > worst:
                worst, where = d, (i // 4, y, "RGBA"[i % 4])
    if worst > tolerance:
        return (f"screenshot differs by {worst} (tolerance {tolerance}) at x={where[0]} "
                f"y={where[1]} channel {where[2]}")
    return None


def compare_file(actual, expected):
    if not os.path.isfile(actual):
        return f"{actual} was not written"
    with open(actual, "rb") as f:
        got = f.read()
    with open(expected, "rb") as f:
        want = f.read()
    if expected.endswith(".txt"):
        got = got.decode("cp932", errors="replace").replace("\r\n", "\n")
        want = want.decode("utf-8").replace("\r\n", "\n")
    if got != want:
        return f"{actual} differs from {expected}:\n--- got\n{got!r}\n--- expected\n{want!r}"
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("scenario")
    args = ap.parse_args()

    scenario = os.path.abspath(args.scenario)
    name = os.path.basename(scenario.rstrip("/"))
    settings = read_ini(os.path.join(scenario, "scenario.ini"))
    update = os.environ.get("TSZ_UPDATE_SCENARIOS") == "1"

    run = os.path.join(os.path.abspath(args.work), name)
    shutil.rmtree(run, ignore_errors=True)
    game = os.path.join(run, "game")
    save = os.path.join(run, "save")
    os.makedirs(save)
    pack = subprocess.run(
        [sys.executable, os.path.join(os.path.dirname(__file__), "..", "tools", "pack_game.py"),
         "--pack", os.path.join(args.bin, "tsuzuri-pack"),
         "--archive-options", settings.get("archive_options", ""), scenario, game],
        capture_output=True, text=True)
    if pack.returncode != 0:
        print(pack.stdout + pack.stderr)
        print(f"FAIL {name}: packing failed")
        return 1

    plugins = settings.get("plugins", "").split()
    if plugins:
        os.makedirs(os.path.join(game, "plugin"), exist_ok=True)
        for plugin in plugins:
            shutil.copy(os.path.join(args.bin, "..", "plugins", plugin + ".so"),
                        os.path.join(game, "plugin"))

    timeout_ms = int(settings.get("timeout_ms", "20000"))
    cmd = [os.path.join(args.bin, "tsuzuri"), "--headless", "--clock=step:16",
           f"--timeout={timeout_ms}", f"--save-dir={save}"]
    screenshot = os.path.join(run, "screenshot.png")
    reference = os.path.join(scenario, "screenshot.png")
    if os.path.isfile(reference) or update and settings.get("screenshot") == "yes":
        cmd.append(f"--screenshot={screenshot}")
    if os.path.isfile(os.path.join(scenario, "input.txt")):
        cmd.append(f"--input={os.path.join(scenario, 'input.txt')}")
    cmd += shlex.split(settings.get("args", ""))
    cmd.append(game)
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
    stdout = stderr = ""
    for number in range(1, int(settings.get("runs", "1")) + 1):
        run_cmd = cmd[:-1] + shlex.split(settings.get(f"args{number}", "")) + cmd[-1:]
        try:
            proc = subprocess.run(run_cmd, capture_output=True, timeout=300, env=env, cwd=run)
        except subprocess.TimeoutExpired:
            print(f"FAIL {name}: tsuzuri did not end within 300 s of real time")
            return 1
        stdout += proc.stdout.decode("utf-8", errors="replace")
        stderr += proc.stderr.decode("utf-8", errors="replace")

    problems = []
    want_code = int(settings.get("exit_code", "0"))
    if proc.returncode != want_code:
        problems.append(f"exit code {proc.returncode}, expected {want_code}")
    expected_stdout = os.path.join(scenario, "expected_stdout.txt")
    if update:
        with open(expected_stdout, "w", encoding="utf-8") as f:
            f.write(stdout)
    if os.path.isfile(expected_stdout):
        with open(expected_stdout, encoding="utf-8") as f:
            want = f.read()
        if stdout != want:
            problems.append(f"standard output differs:\n--- got\n{stdout}\n--- expected\n{want}")
    expected_stderr = os.path.join(scenario, "expected_stderr.txt")
    if os.path.isfile(expected_stderr):
        with open(expected_stderr, encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if line and line not in stderr:
                    problems.append(f"standard error lacks: {line}")
    unexpected_stderr = os.path.join(scenario, "unexpected_stderr.txt")
    if os.path.isfile(unexpected_stderr):
        with open(unexpected_stderr, encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if line and line in stderr:
                    problems.append(f"standard error has: {line}")
    files = os.path.join(scenario, "expected_files")
    if os.path.isdir(files):
        for root, _, names in os.walk(files):
            for n in names:
                expected = os.path.join(root, n)
                rel = os.path.relpath(expected, files)
                problem = compare_file(os.path.join(run, rel), expected)
                if problem:
                    problems.append(problem)
    if update and os.path.isfile(screenshot):
        shutil.copyfile(screenshot, reference)
    if os.path.isfile(reference):
        if not os.path.isfile(screenshot):
            problems.append("no screenshot was written")
        else:
            problem = compare_png(screenshot, reference, int(settings.get("tolerance", "8")))
            if problem:
                problems.append(problem)

    if problems:
        print(f"FAIL {name}")
        print(f"command: {' '.join(shlex.quote(c) for c in cmd)}")
        for p in problems:
            print(p)
        print("--- standard error\n" + stderr)
        return 1
    print(f"ok {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
