#!/usr/bin/env bash
# The Windows programs under wine. First every program of the zip, copied alone into an empty
# folder, must start and answer (it needs no DLL but the system's own); then the cross-built
# unit tests (mz_unit_tests.exe, when built); then the end-to-end tests: the test program of the
# Linux build, pointed at the .exe files (MZ_TEST_PROGRAM_DIR, MZ_TEST_PROGRAM_KIND, MZ_TEST_RUNNER).
#   windows_e2e.sh <Linux test program> <folder of the Windows programs and the zip> [gtest arguments...]
# One wineserver, started first with its output sent to /dev/null, serves every program: a
# server that a test's program started would hold that test's output pipes open.
#
# Everything here runs with the address space laid out the same on every run (setarch -R).
# Debian's 64-bit wine comes without its preloader: its loader, a program linked at 0x7d000000,
# gets its Linux heap wherever the kernel's randomisation puts it, anywhere in the gigabyte above
# the loader, and now and then that is where wine keeps two pages at fixed addresses. A heap
# that covers 0x7ffe0000 leaves wine unable to map its shared data there: it ends with status 1
# and not a word (WINEDEBUG=-all hides its message), about once in several thousand starts. A
# heap that begins at 0x7ffe1000 is overwritten by the page wine maps there unasked, the C
# library's records of the loaded libraries with it, and the program ends with "Inconsistency
# detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion ... i == nloaded' failed!". Without the
# randomisation the heap always begins just above the loader, 45 MB below those pages.
set -euo pipefail
if [ -z "${MZ_FIXED_LAYOUT:-}" ]; then
  MZ_FIXED_LAYOUT=1 exec setarch "$(uname -m)" --addr-no-randomize bash "$0" "$@"
fi
tests=$(realpath "$1")
programs=$(realpath "$2")
shift 2

export WINEPREFIX="$programs/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or HTML engine wanted, nor their set-up
export WINEARCH=win64
export LC_ALL=C.UTF-8  # arguments and names reach wine as UTF-8
unset DISPLAY

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  start=$(date +%s)
  wineboot --init < /dev/null > /dev/null 2>&1
  wineserver --wait < /dev/null > /dev/null 2>&1 || true  # the server that wineboot started ends
  echo "wine prefix made in $(( $(date +%s) - start )) s: $WINEPREFIX"
fi
# A server left from an earlier run of this folder's prefix is stopped first.
wineserver --kill < /dev/null > /dev/null 2>&1 || true
wineserver --persistent < /dev/null > /dev/null 2>&1
# Every program started once, so that wine has its services up before the first test.
wine cmd /c exit < /dev/null > /dev/null 2>&1 || true

zip=$(ls "$programs"/mztools-*-win64.zip)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mztools-zip.XXXXXX")
trap 'rm -rf "$scratch"; wineserver --kill < /dev/null > /dev/null 2>&1 || true' EXIT
(cd "$scratch" && cmake -E tar xf "$zip")
count=0
for exe in "$scratch"/mztools-*-win64/*.exe; do
  alone="$scratch/alone-$(basename "$exe" .exe)"
  mkdir "$alone"
  cp "$exe" "$alone/"
  status=0
  answer=$(cd "$alone" && wine "./$(basename "$exe")" < /dev/null 2>&1) || status=$?
  if [ "$status" -gt 1 ] || [ -z "$answer" ]; then
    echo "$(basename "$exe") from $(basename "$zip") does not run on its own (status $status): $answer" >&2
    exit 1
  fi
  count=$((count + 1))
done
echo "$count programs of $(basename "$zip") run alone in an empty folder"

# The unit tests that run no program, cross-built (hostio's Windows side among them).
if [ -f "$programs/mz_unit_tests.exe" ]; then
  start=$(date +%s)
  wine "$programs/mz_unit_tests.exe" --gtest_brief=1 < /dev/null
  echo "the cross-built unit tests took $(( $(date +%s) - start )) s"
fi

start=$(date +%s)
MZ_TEST_PROGRAM_DIR="$programs" MZ_TEST_PROGRAM_KIND=windows MZ_TEST_RUNNER=wine "$tests" "$@"
echo "the end-to-end tests against the Windows programs took $(( $(date +%s) - start )) s"
