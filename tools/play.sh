#!/usr/bin/env bash
# Builds Tsuzuri and plays a game (default: the bundled demo) in a window.
# Without a display (no DISPLAY or WAYLAND_DISPLAY) the game runs headless to its end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/build.sh"
game=${1:-$root/build/games/demo}
[ $# -gt 0 ] && shift
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "play: no display found, running headless" >&2
    # Nobody can click the demo's title screen: its recorded input does.
    input=()
    [ "$game" = "$root/build/games/demo" ] && input=(--input="$root/games/demo/input.txt")
    exec "$root/build/bin/tsuzuri" --headless --timeout=600000 "${input[@]}" "$@" "$game"
fi
exec "$root/build/bin/tsuzuri" "$@" "$game"
