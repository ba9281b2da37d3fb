#!/usr/bin/env bash
# Builds the libFuzzer harnesses and runs each for a bounded time.
#
#   scripts/fuzz.sh [SECONDS_PER_HARNESS]     (default 60)
#
# Environment: QUILLON_FUZZ_BUILD (build directory, default build-fuzz),
# CC/CXX (default clang-14/clang++-14), FUZZ_RSS_MB (default 2048).
# Corpora grow in $QUILLON_FUZZ_BUILD/corpus/<harness> and are kept between
# runs; crash, leak, timeout and out-of-memory inputs land in
# $QUILLON_FUZZ_BUILD/artifacts/<harness>/. Exits non-zero on any finding.
# CI runs about 60 s per harness; the long run is `scripts/fuzz.sh 3600`
# (an hour each, about three hours in all), best left to run detached:
#   nohup scripts/fuzz.sh 3600 > fuzz-long.log 2>&1 &
# A finding is replayed with `build-fuzz/fuzz/<harness> <artifact file>`.
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLON_FUZZ_BUILD:-$root/build-fuzz}
rss_mb=${FUZZ_RSS_MB:-2048}
export CC=${CC:-clang-14} CXX=${CXX:-clang++-14}

mkdir -p "$build"
cmake -S "$root" -B "$build" -DQUILLON_BUILD_FUZZERS=ON -DQUILLON_BUILD_TESTS=OFF -DQUILLON_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/fuzz-configure.log" 2>&1 || { cat "$build/fuzz-configure.log"; exit 2; }
# Only the harnesses and the seed maker: the rest of the tree is not needed.
cmake --build "$build" -j"$(nproc)" --target fuzz_raster fuzz_settings fuzz_preview fuzz_label quillon_fuzz_seeds

rm -rf "$build/seeds"
"$build/fuzz/quillon_fuzz_seeds" "$build/seeds" 2>"$build/fuzz-seeds.log" || { cat "$build/fuzz-seeds.log"; exit 2; }

# The interpreter's seeds: the ZPL filter's output and, where they are, the carrier labels.
mkdir -p "$build/seeds/label"
cp "$build"/seeds/preview/*.zpl "$build/seeds/label/" 2>/dev/null || true
if [[ -d "$root/../shared/zpl-labels" ]]; then cp "$root"/../shared/zpl-labels/*.zpl "$build/seeds/label/"; fi

# Sanitizers stop at the first report; libcups' own PPD leak is suppressed.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp}

# harness name -> seed directory
declare -A seeds=([fuzz_raster]=raster [fuzz_settings]=settings [fuzz_preview]=preview [fuzz_label]=label)
status=0
summary=""
for harness in fuzz_raster fuzz_settings fuzz_preview fuzz_label; do
  program="$build/fuzz/$harness"
  corpus="$build/corpus/$harness" artifacts="$build/artifacts/$harness" log="$build/logs/$harness.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  echo "== $harness: ${seconds}s, log in $log"
  # The filters' scheduler messages (fd 2) would flood the log: -close_fd_mask
  # closes the target's stdout/stderr while sanitizer reports still show.
  rc=0
  # libcups allocates a row buffer of cupsBytesPerLine bytes (up to 4 GiB,
  # zeroed and so never touched) for every header it reads, before our code
  # sees the page: only memory actually used counts (-rss_limit_mb), not the
  # size of that single allocation.
  "$program" -max_total_time="$seconds" -rss_limit_mb="$rss_mb" -malloc_limit_mb=8192 -timeout=25 -close_fd_mask=3 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "$build/seeds/${seeds[$harness]}" >"$log" 2>&1 || rc=$?
  found=$(find "$artifacts" -type f | wc -l)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
  line="$harness: rc=$rc runs=${runs:-?} ${cov:-cov: ?} corpus=$(ls "$corpus" | wc -l) findings=$found"
  echo "$line"
  summary+="$line"$'\n'
  if [[ $rc -ne 0 || $found -ne 0 ]]; then
    status=1
    grep -E 'ERROR|SUMMARY|runtime error' "$log" | head -5 || true
    find "$artifacts" -type f
  fi
done
echo "== summary"
printf '%s' "$summary"
exit $status
