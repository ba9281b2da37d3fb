#!/usr/bin/env bash
# Runs every test: installs what is missing, then builds and runs the suite
# twice (a plain build, and one under AddressSanitizer and
# UndefinedBehaviorSanitizer), then gives each fuzz harness a short run.
#
#   FUZZ_SECONDS   seconds per fuzz harness (default 60; 0 skips fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
run_suite() {  # run_suite <build dir> [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -DQUILLON_BUILD_TESTS=ON "$@"
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs")
}

run_suite build/test
run_suite build/asan -DQUILLON_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

if [ "${FUZZ_SECONDS:-60}" != 0 ] && [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
fi
