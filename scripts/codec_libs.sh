# Sourced by scripts/windows_deps.sh and scripts/web_deps.sh: libsndfile with FLAC, Ogg/Vorbis
# and Opus built as static libraries from Debian's own source packages, for a host other than
# this machine, once, into a cache outside the source tree keyed by the source versions, the
# compiler's and this recipe's number (a change to how they are built builds them anew); and
# the install of the Debian packages such a build needs.

# Source packages, in the order they build on each other.
codec_sources="libogg libvorbis flac opus libsndfile"
codec_recipe=2

# `apt-get source` needs a deb-src line for the suites the machine installs from. Sets
# codec_apt_updated=yes when it added one (and so brought apt's lists up to date).
codec_apt_updated=no
codec_ensure_sources() {
  local sources=/etc/apt/sources.list.d/mztools-src.sources
  grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/ && return
  echo "adding Debian's source packages to apt's sources ($sources)" >&2
  . /etc/os-release
  $as_root tee "$sources" > /dev/null <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: ${VERSION_CODENAME} ${VERSION_CODENAME}-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  $as_root apt-get update > /dev/null
  codec_apt_updated=yes
}

# codec_install_tools "TOOL:PACKAGE ...": installs with apt-get each PACKAGE whose TOOL (a
# command, or a file's path) is missing. After codec_ensure_sources, whose update it reuses.
codec_install_tools() {
  local tool need=()
  for tool in $1; do
    command -v "${tool%%:*}" > /dev/null 2>&1 || [ -e "${tool%%:*}" ] || need+=("${tool##*:}")
  done
  [ "${#need[@]}" -gt 0 ] || return 0
  echo "installing ${need[*]} with apt-get" >&2
  [ "$codec_apt_updated" = yes ] || $as_root apt-get update > /dev/null
  $as_root apt-get install -y "${need[@]}" >&2
}

# codec_prefix NAME COMPILER: the cache folder for the host NAME and the compiler's version.
codec_prefix() {
  local key_text="recipe$codec_recipe $2" package version
  for package in $codec_sources; do
    version=$(apt-cache showsrc "$package" | awk '/^Version:/ {print $2}' | sort -V | tail -1)
    [ -n "$version" ] || { echo "no source package $package" >&2; return 1; }
    key_text="$key_text $package=$version"
  done
  echo "${MZ_CACHE:-$HOME/.cache/mztools}/$1-$(printf '%s' "$key_text" | sha1sum | cut -c1-12)"
}

# codec_build PREFIX: builds every package into PREFIX, unless it is complete already. The caller
# sets the host's ways:
#   codec_cmake_args      arguments for every CMake build (the toolchain file among them)
#   codec_sndfile_args    further arguments for libsndfile's
#   codec_opus_configure  the command that configures Opus (1.3.1's release tarball ships an
#                         incomplete CMake build; its configure script works)
#   codec_make            make, or the host's wrapper around it
codec_build() {
  local prefix=$1 work package source_dir
  [ -f "$prefix/.complete" ] && return 0
  # Builds started at once (two clones, two make runs) take turns: the one that waited finds the
  # libraries complete and uses them.
  mkdir -p "$(dirname "$prefix")"
  exec 9> "$prefix.lock"
  flock 9
  [ -f "$prefix/.complete" ] && return 0
  echo "building static libsndfile, libogg, libvorbis, libFLAC and libopus into $prefix" >&2
  work=$(mktemp -d "${TMPDIR:-/tmp}/mztools-codecs.XXXXXX")
  # shellcheck disable=SC2064
  trap "[ -n \"\${MZ_KEEP_WORK:-}\" ] || rm -rf '$work'" EXIT
  rm -rf "$prefix"
  mkdir -p "$prefix"
  for package in $codec_sources; do
    mkdir -p "$work/$package"
    (cd "$work/$package" && apt-get source --only-source "$package" > /dev/null 2>&1)
    source_dir=$(find "$work/$package" -mindepth 1 -maxdepth 1 -type d | head -1)
    local options=(-DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DINSTALL_DOCS=OFF -DBUILD_DOCS=OFF
                   -DBUILD_EXAMPLES=OFF -DBUILD_PROGRAMS=OFF -DINSTALL_MANPAGES=OFF)
    case "$package" in
      flac) options+=(-DWITH_OGG=ON -DBUILD_CXXLIBS=OFF -DBUILD_UTILS=OFF -DWITH_STACK_PROTECTOR=OFF
                      -DWITH_FORTIFY_SOURCE=OFF) ;;
      libsndfile) options+=(-DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF
                            -DENABLE_PACKAGE_CONFIG=ON -DINSTALL_PKGCONFIG_MODULE=ON
                            -DBUILD_REGTEST=OFF "${codec_sndfile_args[@]}") ;;
    esac
    if [ "$package" = opus ]; then
      (cd "$source_dir" && "${codec_opus_configure[@]}" --prefix="$prefix" --disable-shared \
         --enable-static --disable-doc --disable-extra-programs --disable-stack-protector \
         > "$work/$package.log" 2>&1 &&
       "${codec_make[@]}" -j "${JOBS:-2}" >> "$work/$package.log" 2>&1 &&
       "${codec_make[@]}" install >> "$work/$package.log" 2>&1) ||
        { tail -40 "$work/$package.log" >&2; return 1; }
      continue
    fi
    cmake -S "$source_dir" -B "$work/$package/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_POLICY_DEFAULT_CMP0077=NEW "${codec_cmake_args[@]}" "${options[@]}" \
      > "$work/$package.log" 2>&1 ||
      { tail -40 "$work/$package.log" >&2; return 1; }
    cmake --build "$work/$package/build" -j "${JOBS:-2}" >> "$work/$package.log" 2>&1 &&
      cmake --install "$work/$package/build" >> "$work/$package.log" 2>&1 ||
      { tail -40 "$work/$package.log" >&2; return 1; }
  done
  touch "$prefix/.complete"
}
