#!/usr/bin/env bash
# Runs one libFuzzer target for a few seconds over its seed corpus.
# New inputs go to a scratch folder so the checked-in corpus stays as it is.
# Beside a corpus folder <seeds>, <seeds>.dict is the target's token dictionary and
# <seeds>.options holds extra libFuzzer flags (one or more per line, e.g. -max_len=65536).
set -euo pipefail
target=$1 seeds=$2 seconds=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
flags=()
[ -f "$seeds.dict" ] && flags+=("-dict=$seeds.dict")
if [ -f "$seeds.options" ]; then
    while read -r -a words; do
        for w in "${words[@]}"; do
            [[ $w == \#* ]] && break
            flags+=("$w")
        done
    done <"$seeds.options"
fi
dirs=("$scratch")
[ -d "$seeds" ] && dirs+=("$seeds")
"$target" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=10 \
    -print_final_stats=0 "${flags[@]}" "${dirs[@]}"
