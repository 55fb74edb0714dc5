#!/bin/sh
# Two builds of one commit give the same Debian package, byte for byte. The programs hold no path
# of the tree they were built in (so a build elsewhere compiles to the same bytes), and the
# package packed twice, a second or more apart and in another time zone, is the same file (its
# files and members are dated at the source date, their modes fixed).
# usage: reproducible_package.sh CPACK BUILD_DIR SOURCE_DIR
set -u
cpack=$1 build=$(cd "$2" && pwd) source=$(cd "$3" && pwd)
. "$source/tests/installed_files.sh"

if ! command -v dpkg-deb >/dev/null 2>&1; then
  echo "dpkg-deb is not installed: Debian package not built"
  exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/mz-reproducible.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' HUP INT TERM
mkdir "$scratch/one" "$scratch/two"

for program in $programs; do
  grep -qF "$source" "$build/$program" && fail "$program holds the path of its source tree, $source"
done

TZ=UTC build_package "$cpack" "$build" "$scratch/one"
first=$deb
sleep 1
TZ=UTC-5 build_package "$cpack" "$build" "$scratch/two"
if ! cmp "$first" "$deb"; then
  fail "$(basename "$deb") packed twice differs:"
  for d in "$first" "$deb"; do
    ar tv "$d"
    dpkg-deb --fsys-tarfile "$d" | tar tvf - | head -n 5
  done
fi

[ $failures -eq 0 ] &&
  echo "$(basename "$deb"): the same bytes packed twice, no build path in the programs"
[ $failures -eq 0 ]
