#!/usr/bin/env bash
# Builds the player build (optimised, no sanitizers, only the engine, tsuzuri-pack and the
# demo) in build-play/ and plays a game (default: the bundled demo) in a window.
# Without a display (no DISPLAY or WAYLAND_DISPLAY) the game runs headless to its end.
# Usage: tools/play.sh [GAME_DIR [tsuzuri options...]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
out=$root/build-play
if [ ! -f "$out/CMakeCache.txt" ]; then
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$root" -B "$out" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=Release \
        -DTSUZURI_SANITIZE=OFF -DTSUZURI_TESTS=OFF -DTSUZURI_BENCH=OFF >/dev/null
fi
cmake --build "$out" --target tsuzuri tsuzuri-pack demo
game=${1:-$out/games/demo}
[ $# -gt 0 ] && shift
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "play: no display found, running headless" >&2
    # Nobody can click the demo's title screen: its recorded input does.
    input=()
    [ "$game" = "$out/games/demo" ] && input=(--input="$root/games/demo/input.txt")
    exec "$out/bin/tsuzuri" --headless --timeout=600000 "${input[@]}" "$@" "$game"
fi
exec "$out/bin/tsuzuri" "$@" "$game"
