#!/usr/bin/env bash
# Configures and builds Tsuzuri in build/ (clang, AddressSanitizer + UBSan, fuzz targets).
# Usage: tools/build.sh [cmake --build arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
if [ ! -f "$root/build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$root/build" -G Ninja \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTSUZURI_SANITIZE=ON >/dev/null
fi
cmake --build "$root/build" "$@"
