#!/usr/bin/env bash
# Installs what the web build and its browser test need, and builds the web
# libraries (SDL2, zlib, GoogleTest for emscripten) once per machine into a cache
# outside the clone, so that a second run, or CI on the same machine, only checks.
#
#   TINTS_WEB_CACHE  where the libraries go (default: $HOME/.cache/tints-web)
#
# Prints nothing but progress; the cache folder is read by the Makefile.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
W=${TINTS_WEB_CACHE:-$HOME/.cache/tints-web}
# Bump when the way the libraries are built changes, so old caches are rebuilt.
STAMP_VERSION=1
JOBS=${JOBS:-$(nproc)}

SUDO=()
if [[ $(id -u) -ne 0 ]]; then SUDO=(sudo); fi

apt_install() {
    local missing=() pkg status
    for pkg in "$@"; do
        status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
        [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
    done
    [[ ${#missing[@]} -eq 0 ]] && return 0
    echo "web-deps: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${SUDO[@]}" apt-get update -q
    "${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
}

# dpkg-dev brings dpkg-source; libstb-dev the font rasteriser header the web build copies.
apt_install emscripten chromium dpkg-dev xz-utils libstb-dev libgtest-dev libgmock-dev \
    fonts-dejavu-core python3 gzip
# Node comes with emscripten on Debian; where a node of another origin is already on the
# PATH, installing Debian's nodejs/npm would clash with it, so only a missing node is added.
if ! command -v node >/dev/null 2>&1; then apt_install nodejs; fi
if ! command -v npm >/dev/null 2>&1; then apt_install npm; fi

# Debian's emscripten finds its own node modules only through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

mkdir -p "$W"
STAMP="$W/.built-v$STAMP_VERSION"
if [[ ! -f "$STAMP" ]]; then
    echo "web-deps: building SDL2, zlib and GoogleTest for the web into $W (once per machine)"
    SRC="$W/src"
    mkdir -p "$SRC" "$W/apt/lists/partial" "$W/apt/archives/partial"
    # A private source list and state, so the machine's own apt setup stays as it is.
    echo "deb-src http://deb.debian.org/debian bookworm main" > "$W/apt/sources.list"
    A=(-o "Dir::Etc::SourceList=$W/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
       -o "Dir::State::Lists=$W/apt/lists" -o "Dir::Cache::Archives=$W/apt/archives")
    if ! ls "$SRC"/libsdl2_*.dsc >/dev/null 2>&1 || ! ls "$SRC"/zlib_*.dsc >/dev/null 2>&1; then
        apt-get "${A[@]}" update -q
        (cd "$SRC" && apt-get "${A[@]}" source --download-only libsdl2 zlib)
    fi
    (cd "$SRC" && rm -rf sdl2-src zlib-src &&
        dpkg-source -x libsdl2_*.dsc sdl2-src >/dev/null && dpkg-source -x zlib_*.dsc zlib-src >/dev/null)

    rm -rf "$W/sdl-b" "$W/sdl" "$W/zlib" "$W/gtest-b" "$W/gtest" "$W/include"
    emcmake cmake -S "$SRC/sdl2-src" -B "$W/sdl-b" -DCMAKE_BUILD_TYPE=Release \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF \
        -DCMAKE_INSTALL_PREFIX="$W/sdl" >"$W/sdl-configure.log"
    cmake --build "$W/sdl-b" -j"$JOBS" >"$W/sdl-build.log"
    cmake --install "$W/sdl-b" >/dev/null

    mkdir -p "$W/zlib/lib" "$W/zlib/include" "$W/zlib/obj"
    (cd "$SRC/zlib-src" &&
        for f in adler32 crc32 deflate inflate inftrees inffast trees zutil compress uncompr; do
            emcc -O2 -DHAVE_UNISTD_H -c "$f.c" -o "$W/zlib/obj/$f.o"
        done)
    emar rcs "$W/zlib/lib/libz.a" "$W"/zlib/obj/*.o
    cp "$SRC/zlib-src/zlib.h" "$SRC/zlib-src/zconf.h" "$W/zlib/include/"

    # Only the one stb header: the rest of /usr/include must stay out of a web build.
    mkdir -p "$W/include/stb"
    cp /usr/include/stb/stb_truetype.h "$W/include/stb/"

    emcmake cmake -S /usr/src/googletest -B "$W/gtest-b" -DCMAKE_BUILD_TYPE=Release \
        -Dgtest_disable_pthreads=ON -DCMAKE_INSTALL_PREFIX="$W/gtest" >"$W/gtest-configure.log"
    cmake --build "$W/gtest-b" -j"$JOBS" >"$W/gtest-build.log"
    cmake --install "$W/gtest-b" >/dev/null
    touch "$STAMP"
fi

# The browser test's driver: playwright-core only (it drives Debian's chromium, no download).
NPM_DIR="$W/npm"
if [[ ! -f "$NPM_DIR/node_modules/playwright-core/package.json" ]]; then
    echo "web-deps: installing playwright-core into $NPM_DIR"
    mkdir -p "$NPM_DIR"
    cp "$ROOT/web/test/package.json" "$NPM_DIR/package.json"
    (cd "$NPM_DIR" && npm install --no-audit --no-fund --loglevel=error)
fi
echo "web-deps: ready in $W"
