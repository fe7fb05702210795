#!/usr/bin/env bash
# Fails when a file outside src/platform/ and src/render/ includes SDL or OpenGL headers:
# the operating system and the graphics API are reached only through those two modules.
# Tests of those two modules (tests/platform/, tests/render/) may include them too.
# Usage: tools/check_includes.sh [REPO_ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL2?/|SDL[_.a-z]*\.h|epoxy/|GL/|GLES[0-9]*/|EGL/|KHR/)'
bad=$(grep -rnE --include='*.c' --include='*.cc' --include='*.cpp' --include='*.h' --include='*.hpp' \
        "$pattern" src tools tests bench 2>/dev/null |
      grep -vE '^(src/platform/|src/render/|tests/platform/|tests/render/)' || true)
if [ -n "$bad" ]; then
    echo "SDL or GL headers included outside src/platform/ and src/render/:" >&2
    echo "$bad" >&2
    exit 1
fi
