#!/usr/bin/env python3
"""The argument lists of the command docs agree with what the commands take.

A game calls every command the script language counts arguments of once with one argument
fewer than its argument list allows and once with one more. The runtime must report a wrong
number of arguments on each of those lines and tsuzuri-lint must report the same lines: a
list narrower than the command (lint errors on correct scripts) or wider (faults lint cannot
see) fails here.
Usage: command_counts_test.py --bin BUILD/bin --work DIR"""
import argparse
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import gen_command_reference as reference  # noqa: E402

# Commands that read only the arguments they need and never count them.
UNCOUNTED = {"end", "fileJump", "setJump", "funcLua", "funcSqu", "loadLua", "loadSqu"}
# The runtime's reports of sp_hsl have always named it sp_hsb.
REPORTED_AS = {"runtime": {"sp_hsl": "sp_hsb"}, "lint": {}}


def argument_range(arguments):
    """(least, most) as the lint reads an argument list; most is None without a bound."""
    text = re.sub(r"\([^)]*\)", "", arguments)
    least = most = depth = 0
    repeats = False
    for item in re.split(r"([\[\],])", text):
        if item in "[],":
            depth += {"[": 1, "]": -1}.get(item, 0)
            continue
        repeats = repeats or "..." in item
        if item.strip(" ."):
            most += 1
            least += depth == 0
    return least, None if repeats else most


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    docs = reference.read_docs()
    lines = ["screen 320,240,320,2"]
    expected = {}
    for entry in reference.read_list():
        name = entry["name"]
        if entry["bridge"] or entry["status"] != "Body" or name in UNCOUNTED:
            continue
        least, most = argument_range(docs[name][0])
        for count in ([least - 1] if least > 0 else []) + ([most + 1] if most is not None else []):
            lines.append((name + " " + ", ".join(["%0"] * count)).rstrip())
            expected[len(lines)] = name
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    src = os.path.join(work, "src")
    os.makedirs(os.path.join(src, "script"))
    with open(os.path.join(src, "script", "0.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\nend\n")
    game = os.path.join(work, "game")
    subprocess.run([sys.executable, os.path.join(ROOT, "tools", "pack_game.py"), "--pack",
                    os.path.join(args.bin, "tsuzuri-pack"), src, game], check=True)
    run = subprocess.run([os.path.join(args.bin, "tsuzuri"), "--headless", "--clock=step:16",
                          "--timeout=60000", "--save-dir=" + os.path.join(work, "save"), game],
                         capture_output=True, text=True, errors="replace")
    lint = subprocess.run([os.path.join(args.bin, "tsuzuri-lint"), src], capture_output=True,
                          text=True)
    pattern = re.compile(r"^script/0\.txt:(\d+): error: (\w+): wrong number of arguments", re.M)
    failures = []
    for who, text in (("runtime", run.stderr), ("lint", lint.stdout)):
        found = {int(line): name for line, name in pattern.findall(text)}
        for line, name in sorted(expected.items()):
            if found.get(line) != REPORTED_AS[who].get(name, name):
                failures.append(f"{who}: no wrong-count report for line {line}: {lines[line - 1]}")
        for line in sorted(set(found) - set(expected)):
            failures.append(f"{who}: unexpected wrong-count report on line {line}")
    for f in failures:
        print("FAIL", f)
    print(f"{len(expected)} calls, {len(failures)} failures")
    return 1 if failures or not expected else 0


if __name__ == "__main__":
    sys.exit(main())
