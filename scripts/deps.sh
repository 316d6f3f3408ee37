#!/usr/bin/env bash
# Installs the Debian 12 packages Tints needs to build, test and open its window.
# Checks each package first, so on a prepared machine this is a quick no-op and
# never touches the network.
set -euo pipefail

PACKAGES=(
    build-essential cmake pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libcurl4-openssl-dev ca-certificates
    libsdl2-dev libgles-dev libegl-dev
    libgl1-mesa-dri libegl-mesa0 libstb-dev zlib1g-dev
    xvfb xauth imagemagick
    python3
    clang libclang-rt-14-dev
)

missing=()
for pkg in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    if [[ "$status" != "install ok installed" ]]; then
        missing+=("$pkg")
    fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
    echo "deps: all ${#PACKAGES[@]} packages present"
    exit 0
fi

SUDO=()
if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "deps: missing packages: ${missing[*]}" >&2
        echo "deps: not root and no sudo; install them by hand" >&2
        exit 1
    fi
    SUDO=(sudo)
fi

echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
echo "deps: done"
