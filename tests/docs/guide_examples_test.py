#!/usr/bin/env python3
"""Runs every example of docs/guide.md as a small game and checks what it prints.

An example is an HTML comment
"<!-- example: NAME[, args=OPTIONS][, exit=STATUS][, runs=N] -->" followed by a ```scenario
block (a whole script/0.txt), an optional ```input block (the player's input, as
tsuzuri --input reads it), an optional ```output block (standard output, exactly; none means
nothing) and an optional ```errors block (lines that must appear on standard error; none
means standard error stays empty, and tsuzuri-lint must find nothing in the example either).
With runs=N the game is started N times, one after the other, with the same save folder; the
output is that of every run in order. Pictures the example names ("image/x.png") are made as
plain 32x32 PNGs, sounds ("sound/x.wav") as one-second tones.
Usage: guide_examples_test.py --bin BUILD/bin --work DIR"""
import argparse
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import wave

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
from png_writer import write_png  # noqa: E402

EXAMPLE = re.compile(r"<!-- example: ([\w-]+)((?:, \w+=[^,>]+)*) -->\n```scenario\n(.*?)```\n"
                     r"(?:```input\n(.*?)```\n)?(?:```output\n(.*?)```\n)?"
                     r"(?:```errors\n(.*?)```\n)?", re.S)


def write_tone(path):
    """A one-second 440 Hz tone, 16-bit mono at 44100 Hz."""
    frames = b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / 44100)))
                      for i in range(44100))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(frames)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    with open(os.path.join(ROOT, "docs", "guide.md"), encoding="utf-8") as f:
        guide = f.read()
    examples = EXAMPLE.findall(guide)
    marked = guide.count("<!-- example:")
    failures = []
    if len(examples) != marked:
        failures.append(f"{marked} examples marked but {len(examples)} well-formed")
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    for name, options, script, player_input, output, errors in examples:
        settings = dict(o.split("=", 1) for o in options.split(", ") if "=" in o)
        src = os.path.join(work, name, "src")
        os.makedirs(os.path.join(src, "script"))
        with open(os.path.join(src, "script", "0.txt"), "w", encoding="utf-8") as f:
            f.write(script)
        for picture in set(re.findall(r'"(image/[\w/]+\.png)"', script)):
            path = os.path.join(src, "arc", picture)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            write_png(path, 32, 32, lambda x, y: (200, 120, 40, 255))
        for sound in set(re.findall(r'"(sound/[\w/]+\.wav)"', script)):
            path = os.path.join(src, "arc", sound)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            write_tone(path)
        game = os.path.join(work, name, "game")
        pack = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "pack_game.py"),
                               "--pack", os.path.join(args.bin, "tsuzuri-pack"), src, game],
                              capture_output=True, text=True)
        if pack.returncode:
            failures.append(f"{name}: packing failed\n{pack.stderr}")
            continue
        cmd = [os.path.join(args.bin, "tsuzuri"), "--headless", "--clock=step:16",
               "--timeout=20000", "--save-dir=" + os.path.join(work, name, "save")]
        cmd += settings.get("args", "").split()
        if player_input:
            input_path = os.path.join(work, name, "input.txt")
            with open(input_path, "w", encoding="utf-8") as f:
                f.write(player_input)
            cmd.append("--input=" + input_path)
        runs = [subprocess.run(cmd + [game], capture_output=True, text=True)
                for _ in range(int(settings.get("runs", "1")))]
        run = subprocess.CompletedProcess(cmd, runs[-1].returncode,
                                          "".join(r.stdout for r in runs),
                                          "".join(r.stderr for r in runs))
        want_exit = int(settings.get("exit", "0"))
        if run.returncode != want_exit:
            failures.append(f"{name}: exit status {run.returncode}, expected {want_exit}")
        output = (output or "")[:-1]  # the block's last line ends the block, not the output
        if run.stdout != output:
            failures.append(f"{name}: standard output\n--- got\n{run.stdout}\n--- expected\n"
                            f"{output}")
        wanted = [line for line in (errors or "").splitlines() if line]
        for line in wanted:
            if line not in run.stderr:
                failures.append(f"{name}: standard error lacks: {line}\n--- got\n{run.stderr}")
        if not wanted and run.stderr:
            failures.append(f"{name}: unexpected standard error:\n{run.stderr}")
        if not wanted:  # an example without a mistake passes the lint without a word
            lint = subprocess.run([os.path.join(args.bin, "tsuzuri-lint"), src],
                                  capture_output=True, text=True)
            if lint.returncode or lint.stdout or lint.stderr:
                failures.append(f"{name}: tsuzuri-lint reports\n{lint.stdout}{lint.stderr}")
    for f in failures:
        print("FAIL", f)
    print(f"{len(examples)} examples, {len(failures)} failures")
    return 1 if failures or not examples else 0


if __name__ == "__main__":
    sys.exit(main())
