#!/usr/bin/env bash
# The end-to-end tests against the Windows programs, run through wine: the test program of the
# Linux build, pointed at the .exe files (MZ_TEST_PROGRAM_DIR, MZ_TEST_RUNNER).
#   windows_e2e.sh <Linux test program> <folder of the Windows programs> [gtest arguments...]
# One wineserver, started first with its output sent to /dev/null, serves every program: a
# server that a test's program started would hold that test's output pipes open.
set -euo pipefail
tests=$(realpath "$1")
programs=$(realpath "$2")
shift 2

export WINEPREFIX="$programs/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or HTML engine wanted, nor their set-up
export WINEARCH=win64
unset DISPLAY

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  start=$(date +%s)
  wineboot --init < /dev/null > /dev/null 2>&1
  echo "wine prefix made in $(( $(date +%s) - start )) s: $WINEPREFIX"
fi
wineserver --persistent < /dev/null > /dev/null 2>&1
# Every program started once, so that wine has its services up before the first test.
wine cmd /c exit < /dev/null > /dev/null 2>&1 || true
trap 'wineserver --kill < /dev/null > /dev/null 2>&1 || true' EXIT

start=$(date +%s)
MZ_TEST_PROGRAM_DIR="$programs" MZ_TEST_RUNNER=wine "$tests" "$@"
echo "the end-to-end tests against the Windows programs took $(( $(date +%s) - start )) s"
