#!/usr/bin/env bash
# Configures and builds Tsuzuri's developer build in build/ (clang, AddressSanitizer + UBSan,
# fuzz targets, warnings are errors); the player build is tools/play.sh's.
# Uses ccache when it is installed. Usage: tools/build.sh [cmake --build arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
cache=$root/build/CMakeCache.txt
# A build folder configured before warnings became an option is brought up to date too.
if [ ! -f "$cache" ] || ! grep -q '^TSUZURI_WERROR:BOOL=ON$' "$cache"; then
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$root" -B "$root/build" -G Ninja \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTSUZURI_SANITIZE=ON -DTSUZURI_WERROR=ON >/dev/null
fi
cmake --build "$root/build" "$@"
