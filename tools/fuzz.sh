#!/usr/bin/env bash
# Fuzzes every built target (build/bin/fuzz_*) for SECONDS each (default 600), two at a time,
# and prints a table of targets, executions and findings. Exit status 1 when anything was found.
#
#   tools/fuzz.sh [SECONDS]
#
# The seeds in tests/fuzz/corpus/<name>/ are only read. New inputs go to build/fuzz/corpus/<name>/,
# which later runs start from; crash, timeout, leak and out-of-memory inputs are saved in
# build/fuzz/findings/<name>/, each run's output in build/fuzz/logs/<name>.log. A target that
# stops at a finding is started again for the rest of its time (at most 10 times). A
# dictionary tests/fuzz/<name>.dict is used when present. The tests (tests/fuzz/run_fuzz.sh)
# keep their own short runs.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
    echo "usage: tools/fuzz.sh [SECONDS]   (seconds per target, default 600)" >&2
    exit 2
fi
work=$root/build/fuzz
mkdir -p "$work/corpus" "$work/findings" "$work/logs" "$work/results" "$work/run"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

targets=()
for binary in "$root"/build/bin/fuzz_*; do
    [ -x "$binary" ] && targets+=("$binary")
done
if [ ${#targets[@]} -eq 0 ]; then
    echo "tools/fuzz.sh: no fuzz targets in build/bin (build them with tools/build.sh)" >&2
    exit 2
fi

# Runs one target for its time; writes "EXECUTIONS FINDINGS RUNS" to results/<name>.
fuzz_one() {
    local binary=$1 name=${1##*/fuzz_}
    local corpus=$work/corpus/$name findings=$work/findings/$name log=$work/logs/$name.log
    mkdir -p "$corpus" "$findings"
    # Slow inputs (slow-unit-*) are kept but not counted: on a busy machine they are noise.
    local before
    before=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
    local args=(-rss_limit_mb=4096 -timeout=10 -print_final_stats=1
                "-artifact_prefix=$findings/")
    [ -f "$root/tests/fuzz/$name.dict" ] && args+=("-dict=$root/tests/fuzz/$name.dict")
    # Paths are absolute: some targets work in a scratch folder of their own.
    local dirs=("$corpus")
    # Targets that report write Information.txt into the current folder: keep it in build/.
    mkdir -p "$work/run/$name" && cd "$work/run/$name" || return
    [ -d "$root/tests/fuzz/corpus/$name" ] && dirs+=("$root/tests/fuzz/corpus/$name")
    local start=$SECONDS executions=0 runs=0 left
    : >"$log"
    while :; do
        left=$((seconds - (SECONDS - start)))
        [ "$left" -ge 1 ] && [ "$runs" -lt 10 ] || break
        runs=$((runs + 1))
        echo "=== run $runs: $left s" >>"$log"
        "$binary" "${args[@]}" -max_total_time="$left" "${dirs[@]}" >"$log.run" 2>&1
        local status=$?
        local count
        count=$(grep -ao 'stat::number_of_executed_units: [0-9]*' "$log.run" | tail -n1 |
                    grep -o '[0-9]*$')
        executions=$((executions + ${count:-0}))
        cat "$log.run" >>"$log"
        rm -f "$log.run"
        [ "$status" -eq 0 ] && break
    done
    local after
    after=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
    echo "$executions $((after - before)) $runs" >"$work/results/$name"
}

echo "fuzzing ${#targets[@]} targets for $seconds s each, two at a time (logs: build/fuzz/logs/)"
running=0
for binary in "${targets[@]}"; do
    if [ "$running" -ge 2 ]; then
        wait -n
        running=$((running - 1))
    fi
    rm -f "$work/results/${binary##*/fuzz_}"
    fuzz_one "$binary" &
    running=$((running + 1))
done
wait

found=0
printf '\n%-20s %14s %9s  %s\n' target executions findings where
for binary in "${targets[@]}"; do
    name=${binary##*/fuzz_}
    read -r executions findings runs <"$work/results/$name" 2>/dev/null ||
        { executions=?; findings=?; runs=0; }
    where=""
    if [ "$findings" != 0 ]; then
        found=1
        where="build/fuzz/findings/$name/"
    fi
    printf '%-20s %14s %9s  %s\n' "$name" "$executions" "$findings" "$where"
done
exit "$found"
