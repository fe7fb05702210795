#!/usr/bin/env bash
# Keeps the module structure of src/ intact. Fails when:
#  - a file outside src/platform/ and src/render/ includes SDL or OpenGL headers (the operating
#    system and the graphics API are reached only through those two modules; their tests in
#    tests/platform/ and tests/render/ may include them too, and so may the benchmarks, which
#    measure SDL libraries such as SDL_mixer beside ours);
#  - a file of src/ outside src/platform/ includes a POSIX header (unistd.h, sys/*, dlfcn.h,
#    fcntl.h): files, processes and libraries go through src/platform/;
#  - src/base/, the layer every module uses, includes a module other than src/platform/;
#  - the modules' includes form a cycle (tools/include_matrix.py lists them).
# Usage: tools/check_includes.sh [REPO_ROOT]
set -euo pipefail
tools=$(cd "$(dirname "$0")" && pwd)
root=${1:-$(cd "$tools/.." && pwd)}
cd "$root"
sources=(--include='*.c' --include='*.cc' --include='*.cpp' --include='*.h' --include='*.hpp'
         --include='*.inc')
status=0

pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL2?/|SDL[_.a-z]*\.h|epoxy/|GL/|GLES[0-9]*/|EGL/|KHR/)'
bad=$(grep -rnE "${sources[@]}" "$pattern" src tools tests bench 2>/dev/null |
      grep -vE '^(src/platform/|src/render/|tests/platform/|tests/render/|bench/)' || true)
if [ -n "$bad" ]; then
    echo "SDL or GL headers included outside src/platform/ and src/render/:" >&2
    echo "$bad" >&2
    status=1
fi

pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd\.h|sys/|dlfcn\.h|fcntl\.h)'
bad=$(grep -rnE "${sources[@]}" "$pattern" src 2>/dev/null | grep -vE '^src/platform/' || true)
if [ -n "$bad" ]; then
    echo "POSIX headers included outside src/platform/:" >&2
    echo "$bad" >&2
    status=1
fi

pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/'
bad=$(grep -rnE "${sources[@]}" "$pattern" src/base 2>/dev/null |
      grep -vE '#[[:space:]]*include[[:space:]]*"(base|platform)/' || true)
if [ -n "$bad" ]; then
    echo "src/base/ includes a module other than src/platform/:" >&2
    echo "$bad" >&2
    status=1
fi

if [ -d src ] && ! python3 "$tools/include_matrix.py" "$root" --quiet >&2; then
    echo "the modules' includes form a cycle (tools/include_matrix.py shows the matrix)" >&2
    status=1
fi
exit $status
