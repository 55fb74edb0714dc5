#!/usr/bin/env bash
# What the Windows build needs on a Debian machine: the mingw-w64 cross compiler, wine to run the
# programs in the tests, GoogleTest's sources for the cross-built unit tests, and libsndfile with FLAC, Ogg/Vorbis and Opus
# cross-built as static libraries from Debian's own source packages.
#
# The libraries are built once into a cache outside the source tree, keyed by the source versions
# and the compiler's, so that every clone on this machine reuses them:
#   ${MZ_WINDOWS_CACHE:-$HOME/.cache/mztools}/win64-<key>/   (include/, lib/, lib/pkgconfig/)
# The last line printed is that folder.
set -euo pipefail

as_root=
[ "$(id -u)" = 0 ] || as_root=sudo

need_packages=()
for tool in x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix wine:wine /usr/lib/wine/wine64:wine64 \
            zip:zip pkg-config:pkg-config dpkg-source:dpkg-dev cmake:cmake \
            /usr/src/googletest/CMakeLists.txt:googletest; do
  command -v "${tool%%:*}" > /dev/null 2>&1 || [ -e "${tool%%:*}" ] || need_packages+=("${tool##*:}")
done

# `apt-get source` needs a deb-src line for the suites the machine installs from.
sources=/etc/apt/sources.list.d/mztools-src.sources
updated=no
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "adding Debian's source packages to apt's sources ($sources)" >&2
  . /etc/os-release
  $as_root tee "$sources" > /dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: ${VERSION_CODENAME} ${VERSION_CODENAME}-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  $as_root apt-get update > /dev/null
  updated=yes
fi
if [ "${#need_packages[@]}" -gt 0 ]; then
  echo "installing ${need_packages[*]} with apt-get" >&2
  [ "$updated" = yes ] || $as_root apt-get update > /dev/null
  $as_root apt-get install -y "${need_packages[@]}" >&2
fi

# Source package and the folder name its tarball unpacks to, in the order they build on each other.
sources_list="libogg libvorbis flac opus libsndfile"
# The recipe's own number goes into the key too: a change to how they are built builds them anew.
recipe=2
key_text="recipe$recipe $(x86_64-w64-mingw32-g++-posix -dumpfullversion)"
for package in $sources_list; do
  version=$(apt-cache showsrc "$package" | awk '/^Version:/ {print $2}' | sort -V | tail -1)
  [ -n "$version" ] || { echo "no source package $package" >&2; exit 1; }
  key_text="$key_text $package=$version"
done
key=$(printf '%s' "$key_text" | sha1sum | cut -c1-12)
cache_root="${MZ_WINDOWS_CACHE:-$HOME/.cache/mztools}"
prefix="$cache_root/win64-$key"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
# Builds started at once (two clones, two make runs) take turns: the one that waited finds the
# libraries complete and uses them.
mkdir -p "$cache_root"
exec 9> "$cache_root/win64-$key.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

echo "cross-building static libsndfile, libogg, libvorbis, libFLAC and libopus for Windows ($key_text)" >&2
work=$(mktemp -d "${TMPDIR:-/tmp}/mztools-win64-deps.XXXXXX")
trap '[ -n "${MZ_KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
rm -rf "$prefix"
mkdir -p "$prefix"
toolchain="$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-w64.cmake"
for package in $sources_list; do
  mkdir -p "$work/$package"
  (cd "$work/$package" && apt-get source --only-source "$package" > /dev/null 2>&1)
  source_dir=$(find "$work/$package" -mindepth 1 -maxdepth 1 -type d | head -1)
  options=(-DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DINSTALL_DOCS=OFF -DBUILD_DOCS=OFF
           -DBUILD_EXAMPLES=OFF -DBUILD_PROGRAMS=OFF -DINSTALL_MANPAGES=OFF)
  case "$package" in
    flac) options+=(-DWITH_OGG=ON -DBUILD_CXXLIBS=OFF -DBUILD_UTILS=OFF -DWITH_STACK_PROTECTOR=OFF
                    -DWITH_FORTIFY_SOURCE=OFF) ;;
    libsndfile) options+=(-DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF
                          -DENABLE_PACKAGE_CONFIG=ON -DINSTALL_PKGCONFIG_MODULE=ON
                          -DBUILD_REGTEST=OFF -DENABLE_STATIC_RUNTIME=ON
                          -DCMAKE_C_FLAGS=-DFLAC__NO_DLL) ;;
  esac
  if [ "$package" = opus ]; then
    # Opus 1.3.1's release tarball ships an incomplete CMake build; its configure script works.
    (cd "$source_dir" && ./configure --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-shared \
       --enable-static --disable-doc --disable-extra-programs --disable-stack-protector \
       CC=x86_64-w64-mingw32-gcc-posix > "$work/$package.log" 2>&1 &&
     make -j "${JOBS:-2}" >> "$work/$package.log" 2>&1 && make install >> "$work/$package.log" 2>&1) ||
      { tail -40 "$work/$package.log" >&2; exit 1; }
    continue
  fi
  cmake -S "$source_dir" -B "$work/$package/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DMZ_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_POLICY_DEFAULT_CMP0077=NEW "${options[@]}" > "$work/$package.log" 2>&1 ||
    { tail -40 "$work/$package.log" >&2; exit 1; }
  cmake --build "$work/$package/build" -j "${JOBS:-2}" >> "$work/$package.log" 2>&1 &&
    cmake --install "$work/$package/build" >> "$work/$package.log" 2>&1 ||
    { tail -40 "$work/$package.log" >&2; exit 1; }
done
touch "$prefix/.complete"
echo "$prefix"
