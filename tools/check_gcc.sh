#!/usr/bin/env bash
# Builds the whole tree (tests and benchmarks compiled, not run) with GCC, Release, warnings
# as errors, in build-gcc-release/, and plays the demo headless to its end: it must end
# normally without a word on standard error. Uses ccache when it is installed.
# Usage: tools/check_gcc.sh [cmake --build arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
out=$root/build-gcc-release
if [ ! -f "$out/CMakeCache.txt" ]; then
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$root" -B "$out" -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
        "${launcher[@]}" -DCMAKE_BUILD_TYPE=Release -DTSUZURI_WERROR=ON >/dev/null
fi
cmake --build "$out" "$@"
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
status=0
# The demo's recorded input clicks its title screen and turns its pages, as in the test build.
"$out/bin/tsuzuri" --headless --clock=step:16 --timeout=600000 --save-dir="$out/demo-save" \
    --input="$root/games/demo/input.txt" "$out/games/demo" >/dev/null 2>"$errors" || status=$?
if [ "$status" -ne 0 ] || [ -s "$errors" ]; then
    echo "check_gcc: the GCC Release build did not play the demo cleanly (exit $status):" >&2
    cat "$errors" >&2
    exit 1
fi
echo "check_gcc: the GCC Release build plays the demo to its end"
