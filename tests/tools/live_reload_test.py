#!/usr/bin/env python3
"""tsuzuri run on a game source folder: it runs without packing by hand, and with --watch an
edited script is reloaded while the game runs, which restarts at the label the player is in
with its variables kept. The game waits on the real clock so that the edit lands while it runs.
Usage: live_reload_test.py --bin BUILD/bin --work DIR"""
import argparse
import os
import shutil
import subprocess
import sys
import time

FIRST = """*start
int n
*loop
cal %n += 1
if (%n == 1) print "first version|"
sleep 20
goto *loop
"""
SECOND = """*start
int n
*loop
cal %n += 1
if (%n > 1) print "second version, n kept|" : end
sleep 20
goto *loop
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    tsuzuri = os.path.join(args.bin, "tsuzuri")
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    source = os.path.join(work, "mygame")
    os.makedirs(os.path.join(source, "script"))
    script = os.path.join(source, "script", "0.txt")
    failures = []

    # A source folder runs directly; its errors name the source file.
    with open(script, "w", encoding="utf-8") as f:
        f.write('*start\nprint "from source|"\nprnt\n')
    r = subprocess.run([tsuzuri, "--headless", "--save-dir=" + os.path.join(work, "save"),
                        source], capture_output=True, text=True, timeout=120)
    if r.returncode != 0 or r.stdout != "from source|" or \
            "script/0.txt:3: error: unknown command 'prnt'" not in r.stderr:
        failures.append(f"source folder run: {r.returncode}\n{r.stdout}\n{r.stderr}")

    # --watch: the edit is picked up while the game loops.
    with open(script, "w", encoding="utf-8") as f:
        f.write(FIRST)
    proc = subprocess.Popen([tsuzuri, "--headless", "--watch", "--timeout=60000",
                             "--save-dir=" + os.path.join(work, "save"), source],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    time.sleep(1.5)
    with open(script, "w", encoding="utf-8") as f:
        f.write(SECOND)
    try:
        out, err = proc.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
    if proc.returncode != 0 or out != "first version|second version, n kept|" or \
            "reloaded, restarting at *loop" not in err:
        failures.append(f"--watch: status {proc.returncode}\n{out}\n{err}")

    # --watch makes no sense for a packed game.
    packed = os.path.join(work, "packed")
    os.makedirs(packed)
    open(os.path.join(packed, "script.dat"), "wb").close()
    r = subprocess.run([tsuzuri, "--headless", "--watch", packed], capture_output=True,
                       text=True, timeout=60)
    if r.returncode != 2 or "--watch needs a game source folder" not in r.stderr:
        failures.append(f"--watch on a packed game: {r.returncode}\n{r.stderr}")

    for f in failures:
        print("FAIL", f)
    print("ok" if not failures else f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
