#!/usr/bin/env bash
# Runs every test: installs what is missing, then builds and runs the suite
# four times, all with warnings as errors: the default build type, a gcc
# Release build (-O3), a clang build, and a build under AddressSanitizer and
# UndefinedBehaviorSanitizer. Then installs the default build into temporary
# prefixes, builds the Debian packages (when dpkg-buildpackage is there) and
# gives each fuzz harness a short run.
#
#   FUZZ_SECONDS   seconds per fuzz harness (default 60; 0 skips fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."
# As root, tests run the server as nobody and cupsd runs filters as lp,
# straight from the build tree: other users must be able to enter it.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null &&
   ! setpriv --reuid=65534 --regid=65534 --clear-groups test -r "$PWD/CMakeLists.txt"; then
  echo "ERROR: other users cannot enter $PWD (a parent directory is private, as mktemp -d makes it);" \
    "the tests run parts as nobody and lp: clone the repository where others may enter (/tmp, /srv)." >&2
  exit 1
fi
scripts/install-deps.sh

jobs=$(nproc)
# The end-to-end tests each run a server, printers and clients in real time:
# more of them at once than this only makes their bounds tight, not the run shorter.
test_jobs=$(( jobs < 8 ? jobs : 8 ))
run_suite() {  # run_suite <build dir> [cmake options...]
  local dir=$1
  shift
  echo "=== $dir"
  cmake -S . -B "$dir" -DQUILLON_BUILD_TESTS=ON -DQUILLON_WERROR=ON "$@"
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$test_jobs")
}

run_suite build/test
run_suite build/test-release -DCMAKE_BUILD_TYPE=Release
CC=clang-14 CXX=clang++-14 run_suite build/test-clang
run_suite build/asan -DQUILLON_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

echo "=== installs under a prefix"
scripts/check-prefix-install.sh build/test

echo "=== Debian packages"
if command -v dpkg-buildpackage >/dev/null; then
  scripts/build-packages.sh build/packages
else
  echo "SKIP: dpkg-buildpackage is missing (Debian package dpkg-dev): packages not built"
fi

if [ "${FUZZ_SECONDS:-60}" != 0 ] && [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
fi
