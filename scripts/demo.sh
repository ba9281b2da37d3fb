#!/usr/bin/env bash
# Prints the bundled sample label through both filters and leaves what a
# printer would receive in out/: the raster, the ZPL stream, the TSPL
# streams (raw and zlib), and a preview picture of each label.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)" >/dev/null

mkdir -p out
bin=build/release
build/release/tools/make-sample-label out/sample-label.ras
# The filters as CUPS starts them: job-id user title copies options [file].
env -u PPD $bin/src/rastertoQuillonZPL200 1 demo sample-label 1 "" out/sample-label.ras >out/sample-label.zpl
env -u PPD $bin/src/rastertoQuillonTSC200 1 demo sample-label 1 "" out/sample-label.ras >out/sample-label-raw.tspl
env -u PPD $bin/src/rastertoQuillonTSC200 1 demo sample-label 1 "TransferSpeed=1" out/sample-label.ras \
  >out/sample-label-zlib.tspl

preview=$bin/tools/preview/quillon-preview
for stream in sample-label.zpl sample-label-raw.tspl sample-label-zlib.tspl; do
  $preview --out "out/${stream%.*}-${stream##*.}" "out/$stream"
done
echo
echo "Printer streams and previews are in $(pwd)/out:"
ls -l out
