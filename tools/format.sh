#!/usr/bin/env bash
# Formats every tracked C++ file with clang-format and the repository's .clang-format.
# Usage: tools/format.sh          rewrites the files that need it
#        tools/format.sh --check  changes nothing; lists the files that would change and exits 1
#                                 when there are any
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
check=0
case "${1:-}" in
    --check) check=1 ;;
    "") ;;
    *) echo "usage: tools/format.sh [--check]" >&2; exit 2 ;;
esac
bash tools/setup.sh
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.cc' '*.h' '*.hpp')
else
    mapfile -t files < <(find src tests tools bench \( -name '*.cpp' -o -name '*.cc' \
        -o -name '*.h' -o -name '*.hpp' \) -type f | sort)
fi
if [ "$check" -eq 0 ]; then
    printf '%s\0' "${files[@]}" | xargs -0 clang-format -i --style=file
    exit 0
fi
# One clang-format run over every file; it names each line it would change.
report=$(clang-format --style=file --dry-run "${files[@]}" 2>&1 || true)
unformatted=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' \
    <<<"$report" | sort -u)
if [ -n "$unformatted" ]; then
    echo "$unformatted"
    echo "format: the files above are not formatted; run tools/format.sh" >&2
    exit 1
fi
if grep -q 'error:' <<<"$report"; then
    echo "$report" >&2
    exit 1
fi
