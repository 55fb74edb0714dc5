#!/usr/bin/env bash
# What the web build needs on a Debian machine: Debian's emscripten, node to run its tools and
# the tests, pasmo for mztape's Z80 loader (assembled on the build host), and libsndfile with
# FLAC, Ogg/Vorbis and Opus built for the web from Debian's own source packages
# (scripts/codec_libs.sh), once, into a cache outside the source tree:
#   ${MZ_CACHE:-$HOME/.cache/mztools}/wasm-<key>/   (include/, lib/, lib/pkgconfig/)
# The last line printed is that folder.
#   web_deps.sh [--browser FOLDER]
# With --browser also what the page's test needs: Debian's chromium, libsndfile's converter (for
# recordings in other formats), and the node packages of web/package.json (puppeteer-core,
# pinned in web/package-lock.json) in FOLDER/node_modules.
set -euo pipefail

as_root=
[ "$(id -u)" = 0 ] || as_root=sudo
root=$(cd "$(dirname "$0")/.." && pwd)
browser_folder=
[ "${1:-}" = --browser ] && browser_folder=${2:?"usage: web_deps.sh [--browser FOLDER]"}

wanted="emcc:emscripten node:nodejs npm:npm cmake:cmake ninja:ninja-build pkg-config:pkg-config
        dpkg-source:dpkg-dev pasmo:pasmo"
[ -n "$browser_folder" ] && wanted="$wanted chromium:chromium sndfile-convert:sndfile-programs"

. "$root/scripts/codec_libs.sh"
codec_ensure_sources
codec_install_tools "$wanted"

# Debian's emcc finds its JavaScript tools among Debian's node modules, also under a node that
# is not Debian's own.
export NODE_PATH=/usr/share/nodejs
prefix=$(codec_prefix wasm "emscripten $(emcc -dumpversion)")
codec_cmake_args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/emscripten.cmake" -DMZ_WEB_PREFIX="$prefix")
codec_sndfile_args=()
codec_opus_configure=(emconfigure ./configure --host=wasm32 --disable-rtcd --disable-intrinsics)
codec_make=(emmake make)
# The configure checks run what they compile under node, which cannot fetch a .wasm file beside
# a script: every program they link holds its code.
export EMCC_CFLAGS=-sSINGLE_FILE=1
codec_build "$prefix"
unset EMCC_CFLAGS

if [ -n "$browser_folder" ]; then
  mkdir -p "$browser_folder"
  if ! cmp -s "$root/web/package-lock.json" "$browser_folder/package-lock.json" ||
     [ ! -d "$browser_folder/node_modules" ]; then
    echo "installing the page test's node packages into $browser_folder" >&2
    cp "$root/web/package.json" "$root/web/package-lock.json" "$browser_folder/"
    (cd "$browser_folder" && npm ci --no-audit --no-fund >&2)
  fi
fi
echo "$prefix"
