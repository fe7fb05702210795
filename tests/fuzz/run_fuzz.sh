#!/usr/bin/env bash
# Runs one libFuzzer target for a few seconds over its seed corpus.
# New inputs go to a scratch folder so the checked-in corpus stays as it is.
set -euo pipefail
target=$1 seeds=$2 seconds=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dirs=("$scratch")
[ -d "$seeds" ] && dirs+=("$seeds")
exec "$target" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=10 \
    -print_final_stats=0 "${dirs[@]}"
