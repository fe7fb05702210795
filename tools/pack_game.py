#!/usr/bin/env python3
"""Packs a game source folder into a playable game folder.

A game source folder holds:
  script/   the scenario scripts (UTF-8)            -> script.dat
  arc/      resources packed into an archive        -> arc0.dat (keys relative to arc/)
  files/    loose files copied into the game folder as they are
  generate.py (optional) run as `generate.py OUT` to make resources into OUT (packed like arc/)
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def run(cmd, env=None):
    result = subprocess.run(cmd, capture_output=True, text=True, env=env)
    if result.returncode != 0:
        sys.stderr.write(result.stdout + result.stderr)
        sys.exit(f"pack_game: {' '.join(cmd)} failed with {result.returncode}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pack", required=True, help="path of tsuzuri-pack")
    ap.add_argument("--archive-options", default="", help="extra options for the archive")
    ap.add_argument("src")
    ap.add_argument("out")
    args = ap.parse_args()

    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as staging:
        # Scripts are keyed by their path below the game source folder: script/0.txt.
        shutil.copytree(os.path.join(args.src, "script"), os.path.join(staging, "script"))
        run([args.pack, "scripts", staging, "--encoding", "utf-8",
             "-o", os.path.join(args.out, "script.dat")])

    with tempfile.TemporaryDirectory() as staging:
        has_resources = False
        arc = os.path.join(args.src, "arc")
        if os.path.isdir(arc):
            shutil.copytree(arc, staging, dirs_exist_ok=True)
            has_resources = True
        generator = os.path.join(args.src, "generate.py")
        if os.path.isfile(generator):
            # Generators may use the shared helpers of tools/ (png_writer).
            tools = os.path.dirname(os.path.abspath(__file__))
            path = os.pathsep.join(filter(None, [tools, os.environ.get("PYTHONPATH")]))
            run([sys.executable, generator, staging], env=dict(os.environ, PYTHONPATH=path))
            has_resources = True
        target = os.path.join(args.out, "arc0.dat")
        if has_resources:
            run([args.pack, "archive", staging, "--encoding", "utf-8", "-o", target]
                + args.archive_options.split())
        elif os.path.exists(target):
            os.remove(target)

    files = os.path.join(args.src, "files")
    if os.path.isdir(files):
        shutil.copytree(files, args.out, dirs_exist_ok=True)
    # The stamp the build waits for is script.dat; touch it last so it is newest.
    os.utime(os.path.join(args.out, "script.dat"))


if __name__ == "__main__":
    main()
