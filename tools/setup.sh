#!/usr/bin/env bash
# Installs every Debian package Tsuzuri needs to build, run and test.
# Idempotent: only missing packages are installed. Works as root or through sudo.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format python3
    libsdl2-dev libepoxy-dev libgl-dev libgl1-mesa-dri libegl1-mesa libegl-dev mesa-utils
    libfontconfig-dev libfreetype-dev fonts-ipafont-gothic fonts-dejavu-core
    zlib1g-dev libpng-dev libjpeg62-turbo-dev libjpeg-turbo-progs
    libvorbis-dev libogg-dev libopusfile-dev libtheora-dev vorbis-tools
    libsdl2-mixer-dev
    libpcre2-dev libcurl4-openssl-dev liblua5.2-dev lua5.2
    libgtest-dev libgmock-dev libbenchmark-dev
    imagemagick
    xvfb openbox xdotool x11-apps x11-utils
)

# A successful check is remembered until the package list or the installed packages change
# (dpkg rewrites its status file on every install or removal), so that every play does not
# spend seconds asking dpkg about each package again.
stamp_dir=${XDG_CACHE_HOME:-$HOME/.cache}/tsuzuri
stamp=$stamp_dir/setup-$(printf '%s\n' "${packages[@]}" | cksum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$stamp" -nt /var/lib/dpkg/status ]; then
    exit 0
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    mkdir -p "$stamp_dir" 2>/dev/null && touch "$stamp" 2>/dev/null || true
    exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi

echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
