#!/usr/bin/env bash
# What the Windows build needs on a Debian machine: the mingw-w64 cross compiler, wine to run the
# programs in the tests, pasmo for mztape's Z80 loader (assembled on the build host), GoogleTest's
# sources for the cross-built unit tests, and libsndfile with FLAC, Ogg/Vorbis and Opus
# cross-built as static libraries from Debian's own source packages.
#
# The libraries are built once (scripts/codec_libs.sh) into a cache outside the source tree, keyed
# by the source versions and the compiler's, so that every clone on this machine reuses them:
#   ${MZ_CACHE:-$HOME/.cache/mztools}/win64-<key>/   (include/, lib/, lib/pkgconfig/)
# The last line printed is that folder.
set -euo pipefail

as_root=
[ "$(id -u)" = 0 ] || as_root=sudo

. "$(dirname "$0")/codec_libs.sh"
codec_ensure_sources
codec_install_tools "x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix wine:wine
  /usr/lib/wine/wine64:wine64 zip:zip pkg-config:pkg-config pasmo:pasmo dpkg-source:dpkg-dev
  cmake:cmake /usr/src/googletest/CMakeLists.txt:googletest"

prefix=$(codec_prefix win64 "$(x86_64-w64-mingw32-g++-posix -dumpfullversion)")
codec_cmake_args=(-DCMAKE_TOOLCHAIN_FILE="$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-w64.cmake"
                  -DMZ_WINDOWS_PREFIX="$prefix")
codec_sndfile_args=(-DENABLE_STATIC_RUNTIME=ON -DCMAKE_C_FLAGS=-DFLAC__NO_DLL)
codec_opus_configure=(./configure --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix)
codec_make=(make)
codec_build "$prefix"
echo "$prefix"
