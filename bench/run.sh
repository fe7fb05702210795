#!/usr/bin/env bash
# Builds an optimised, sanitizer-free Tsuzuri in build-bench/ and runs the benchmarks:
# the Google Benchmark kernels, then the whole-process workloads beside their peers.
# Usage: bench/run.sh [--benchmark_filter=REGEX] ; WORKLOADS="startup forloop" to choose.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
if ! command -v onscripter >/dev/null && [ ! -x /usr/games/onscripter ]; then
    # The peer engine for script start-up and interpretation.
    if [ "$(id -u)" -eq 0 ]; then apt-get install -y -qq onscripter >/dev/null || true
    else sudo apt-get install -y -qq onscripter >/dev/null || true; fi
fi
if ! command -v renpy >/dev/null && [ ! -x /usr/games/renpy ] || ! command -v xvfb-run >/dev/null; then
    # The second peer for the sprites workload, run under a virtual X server.
    if [ "$(id -u)" -eq 0 ]; then apt-get install -y -qq renpy xvfb >/dev/null || true
    else sudo apt-get install -y -qq renpy xvfb >/dev/null || true; fi
fi
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DTSUZURI_SANITIZE=OFF \
    -DTSUZURI_TESTS=OFF >/dev/null
cmake --build "$root/build-bench"
"$root/build-bench/bin/tsuzuri-bench" "$@"
python3 "$root/bench/workloads.py" --bin "$root/build-bench/bin" ${WORKLOADS:-}
