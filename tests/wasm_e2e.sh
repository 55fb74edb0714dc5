#!/usr/bin/env bash
# The web build's programs under node: the test program of the Linux build, pointed at
# node/<program>.js of the web build (MZ_TEST_PROGRAM_DIR, MZ_TEST_PROGRAM_KIND=wasm,
# MZ_TEST_RUNNER=node), in two halves at once: each run starts node and compiles the toolbox.
#   wasm_e2e.sh <Linux test program> <folder of the web build's programs> [gtest arguments...]
set -euo pipefail
tests=$(realpath "$1")
programs=$(realpath "$2")
shift 2
export MZ_TEST_PROGRAM_DIR="$programs" MZ_TEST_PROGRAM_KIND=wasm MZ_TEST_RUNNER=node
shards=${MZ_TEST_SHARDS:-2}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mztools-wasm.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

start=$(date +%s)
pids=()
for ((shard = 0; shard < shards; ++shard)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard "$tests" --gtest_brief=1 "$@" \
    > "$scratch/$shard.log" 2>&1 &
  pids+=($!)
done
status=0
for ((shard = 0; shard < shards; ++shard)); do
  wait "${pids[$shard]}" || status=1
  cat "$scratch/$shard.log"
done
echo "the end-to-end tests against the web build's programs took $(( $(date +%s) - start )) s"
exit $status
