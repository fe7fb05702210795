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


def run(cmd, env=None, staging=None, source=None):
    """Runs a tool; on failure shows its output with the staging folder's paths written as the
    source folder's, so that messages name the author's files."""
    result = subprocess.run(cmd, capture_output=True, text=True, env=env)
    output = result.stdout + result.stderr
    if staging and source:
        output = output.replace(staging.rstrip("/") + "/", source.rstrip("/") + "/")
    if result.returncode != 0:
        sys.stderr.write(output)
        sys.exit(f"pack_game: {os.path.basename(cmd[0])} {cmd[1]} failed with {result.returncode}")
    elif result.stderr:
        sys.stderr.write(output)


def find_packer(given):
    """tsuzuri-pack: the one given, else the one beside this script (an installed tool), else
    the one a build of this repository made (build-play/bin, build/bin)."""
    if given:
        return given
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    for candidate in (os.path.join(here, "tsuzuri-pack"),
                      os.path.join(root, "build-play", "bin", "tsuzuri-pack"),
                      os.path.join(root, "build", "bin", "tsuzuri-pack"),
                      shutil.which("tsuzuri-pack")):
        if candidate and os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    sys.exit("pack_game: tsuzuri-pack not found beside this script, in build-play/bin or "
             "build/bin, or on PATH; build it (tools/play.sh) or name it with --pack")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pack", help="path of tsuzuri-pack (default: found beside this script, "
                    "in build-play/bin or build/bin, or on PATH)")
    ap.add_argument("--archive-options", default="", help="extra options for the archive")
    ap.add_argument("src")
    ap.add_argument("out")
    args = ap.parse_args()

    pack = find_packer(args.pack)
    if not os.path.isdir(args.src):
        sys.exit(f"pack_game: the game source folder {args.src} does not exist")
    scripts = os.path.join(args.src, "script")
    if not os.path.isdir(scripts):
        sys.exit(f"pack_game: {args.src} has no script/ folder: a game source folder holds its "
                 "scenario in script/ (script/0.txt is the start script)")

    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as staging:
        # Scripts are keyed by their path below the game source folder: script/0.txt.
        shutil.copytree(scripts, os.path.join(staging, "script"))
        run([pack, "scripts", staging, "--encoding", "utf-8",
             "-o", os.path.join(args.out, "script.dat")], staging=staging, source=args.src)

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
            run([pack, "archive", staging, "--encoding", "utf-8", "-o", target]
                + args.archive_options.split(), staging=staging, source=arc)
        elif os.path.exists(target):
            os.remove(target)

    files = os.path.join(args.src, "files")
    if os.path.isdir(files):
        shutil.copytree(files, args.out, dirs_exist_ok=True)
    # The stamp the build waits for is script.dat; touch it last so it is newest.
    os.utime(os.path.join(args.out, "script.dat"))


if __name__ == "__main__":
    main()
