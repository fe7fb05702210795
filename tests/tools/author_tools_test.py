#!/usr/bin/env python3
"""The author tools as an author meets them: tsuzuri-pack's and tsuzuri's help and version,
tools/pack_game.py's errors, a UTF-8 byte-order mark, an empty pack.
Usage: author_tools_test.py --bin BUILD/bin --work DIR"""
import argparse
import os
import shutil
import subprocess
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PACK_GAME = os.path.join(ROOT, "tools", "pack_game.py")


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    pack = os.path.join(args.bin, "tsuzuri-pack")
    tsuzuri = os.path.join(args.bin, "tsuzuri")
    squirrel = os.path.join(args.bin, "tsuzuri-sq")
    lint = os.path.join(args.bin, "tsuzuri-lint")
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []

    def check(what, ok, detail=""):
        if not ok:
            failures.append(f"{what}\n{detail}")

    # Help goes to standard output with status 0; --version answers; every option is explained.
    for tool in (pack, tsuzuri, squirrel, lint):
        for flag in ("-h", "--help"):
            r = run([tool, flag])
            check(f"{tool} {flag}", r.returncode == 0 and "usage:" in r.stdout and not r.stderr,
                  r.stdout + r.stderr)
        r = run([tool, "--version"])
        check(f"{tool} --version", r.returncode == 0 and r.stdout.strip(), r.stdout + r.stderr)
    r = run([pack, "--help"])
    for option in ("--compress", "--scramble", "--no-magic", "--encoding", "--names"):
        check(f"tsuzuri-pack --help explains {option}", f"  {option}" in r.stdout, r.stdout)

    # Options that do nothing in a mode, and an empty pack, are pointed out.
    empty = os.path.join(work, "empty")
    os.makedirs(empty)
    r = run([pack, "scripts", empty, "-o", os.path.join(work, "empty.dat"), "--compress"])
    check("empty pack warns", r.returncode == 0 and "holds no *.txt files" in r.stderr, r.stderr)
    check("--compress with scripts warns", "--compress does nothing with scripts" in r.stderr,
          r.stderr)

    # A game source folder whose start script begins with a byte-order mark packs and runs;
    # pack_game.py finds tsuzuri-pack in the build by itself.
    game = os.path.join(work, "bom")
    write(os.path.join(game, "script", "0.txt"), b'\xef\xbb\xbf*start\nprint "bom|"\n')
    r = run([sys.executable, PACK_GAME, game, os.path.join(work, "bom-out")])
    check("a byte-order mark packs", r.returncode == 0, r.stderr)
    r = run([tsuzuri, "--headless", "--save-dir=" + os.path.join(work, "save"),
             os.path.join(work, "bom-out")])
    check("the packed game runs", r.returncode == 0 and r.stdout == "bom|", r.stdout + r.stderr)

    # A script that cannot be converted is named by its own path, not a temporary one.
    write(os.path.join(game, "script", "bad.txt"), b"x\xff\n")
    r = run([sys.executable, PACK_GAME, game, os.path.join(work, "bad-out")])
    check("a bad script is named by its source path",
          r.returncode != 0 and os.path.join(game, "script", "bad.txt") in r.stderr
          and "/tmp" not in r.stderr.replace(work, ""), r.stderr)

    # A folder without script/ is one line, not a traceback.
    r = run([sys.executable, PACK_GAME, empty, os.path.join(work, "none-out")])
    check("missing script/ is one line",
          r.returncode != 0 and "has no script/ folder" in r.stderr and "Traceback" not in r.stderr
          and len(r.stderr.strip().splitlines()) == 1, r.stderr)

    # list names each script by its path and by the key the runtime's messages use.
    r = run([pack, "list", os.path.join(work, "bom-out", "script.dat")])
    check("list shows path and base-32 key", "AQ5K0TENBATCF" in r.stdout and "script/0.txt"
          in r.stdout, r.stdout + r.stderr)

    # The lint finds one mistake of each kind in a seeded game, and nothing in the demo (as a
    # source folder and packed).
    seeded = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lint_seeded")
    r = run([lint, seeded])
    with open(os.path.join(seeded, "expected.txt"), encoding="utf-8") as f:
        want = f.read()
    check("lint on the seeded game", r.returncode == 1 and r.stdout == want,
          f"status {r.returncode}\n--- got\n{r.stdout}{r.stderr}--- expected\n{want}")
    demo = os.path.join(ROOT, "games", "demo")
    packed = os.path.join(args.bin, "..", "games", "demo")
    for folder in [demo] + ([packed] if os.path.isfile(os.path.join(packed, "script.dat")) else []):
        r = run([lint, folder])
        check(f"lint is clean on {folder}", r.returncode == 0 and not r.stdout and not r.stderr,
              r.stdout + r.stderr)

    for f in failures:
        print("FAIL", f)
    print("ok" if not failures else f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
