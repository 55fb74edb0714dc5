#!/usr/bin/env bash
# Two builds of one commit give the same Windows zip, byte for byte: the programs of the zip are
# linked once more from their objects and the zip packed once more, at least two seconds after the
# first (a zip dates its entries in steps of two seconds), under another umask and in another time
# zone; the new zip must be the old one. (The programs hold no path of their tree: the Windows
# build records none.)
# usage: reproducible_zip.sh WINDOWS_BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
zip=$(ls "$build"/mztools-*-win64.zip)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mz-reproducible-zip.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -p "$zip" "$scratch/first.zip"

programs=()
for entry in $(cmake -E tar tf "$zip"); do
  case $entry in *.exe) programs+=("$build/${entry##*/}") ;; esac
done
[ ${#programs[@]} -gt 0 ] || { echo "no program in $(basename "$zip")"; exit 1; }
newest=$(stat -c %Y "$zip" "${programs[@]}" | sort -n | tail -1)
while [ $(( $(date +%s) - newest )) -lt 2 ]; do sleep 1; done

rm -f "${programs[@]}"
(umask 077 && TZ=UTC-5 cmake --build "$build" --target windows_zip) > "$scratch/build.log" 2>&1 ||
  { cat "$scratch/build.log"; exit 1; }
if ! cmp "$scratch/first.zip" "$zip"; then
  echo "$(basename "$zip") linked and packed once more differs from the first:"
  cmp -l "$scratch/first.zip" "$zip" | head -n 20
  exit 1
fi
echo "$(basename "$zip"): the same bytes with its ${#programs[@]} programs linked and packed once" \
  "more"
