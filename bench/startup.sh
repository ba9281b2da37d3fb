#!/usr/bin/env bash
# Start-up of a one-label job: how long each filter takes from exec to exit
# on the bundled sample label (one 60 x 40 mm page, 8-bit gray, 203 dpi),
# started as cupsd starts it (job-id user title copies options file, with
# PPD naming the queue's PPD file). Nearly all of it is start-up: loading and
# relocating the shared libraries.
#
#   bench/startup.sh [BASE_REVISION]
#
#   ROUNDS=10 RUNS=100 (defaults)
#
# Builds the working tree (Release, tests off) and, when given, a git
# revision to compare with (e.g. the commit before a link change), each in
# build/bench-startup/, and runs hyperfine on both filters of each. As a
# reference it also runs CUPS's own label filter (rastertolabel) with the ZPL
# PPD of CUPS's sample drivers, when both are there. The logs go into the
# bench directory, not /var/log/cups. Results: build/bench-startup/startup.md.
# Needs hyperfine (scripts/install-deps.sh --bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/build/bench-startup
base=${1:-}
command -v hyperfine >/dev/null || { echo "hyperfine is missing: scripts/install-deps.sh --bench" >&2; exit 2; }
mkdir -p "$bench"

# build_tree <name> <source dir>: a Release build of the filters, PPDs and sample maker.
build_tree() {
  local name=$1 source=$2
  cmake -S "$source" -B "$bench/$name" -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=OFF \
    -DQUILLON_LOG_DIR="$bench/logs" >"$bench/$name.configure.log"
  cmake --build "$bench/$name" -j"$(nproc)" >"$bench/$name.build.log"
}

mkdir -p "$bench/logs"
build_tree current "$root"
names=(current)
if [ -n "$base" ]; then
  rm -rf "$bench/base-source"
  mkdir -p "$bench/base-source"
  git -C "$root" archive "$base" | tar -x -C "$bench/base-source"
  build_tree base "$bench/base-source"
  names=(base current)
fi

raster=$bench/label.ras
"$bench/current/tools/make-sample-label" "$raster"

commands=()
for name in "${names[@]}"; do
  dir=$bench/$name
  echo "$name: $(readelf -d "$dir/src/rastertoQuillonZPL200" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | tr '\n' ' ')"
  commands+=(-n "$name ZPL" "env PPD=$dir/ppd/quilzpl.ppd $dir/src/rastertoQuillonZPL200 1 bench label 1 '' $raster")
  commands+=(-n "$name TSPL" "env PPD=$dir/ppd/quiltspl.ppd $dir/src/rastertoQuillonTSC200 1 bench label 1 '' $raster")
done

# CUPS's label filter with its sample ZPL driver, compiled by ppdc.
reference=$(cups-config --serverbin 2>/dev/null || echo /usr/lib/cups)/filter/rastertolabel
sample_drv=$(cups-config --datadir 2>/dev/null || echo /usr/share/cups)/drv/sample.drv
if [ -x "$reference" ] && [ -f "$sample_drv" ] && command -v ppdc >/dev/null; then
  rm -rf "$bench/sample-ppd"
  ppdc -d "$bench/sample-ppd" "$sample_drv" 2>/dev/null
  zpl_ppd=$(grep -l '^\*ModelName: ".*ZPL Label Printer"' "$bench"/sample-ppd/*.ppd | head -n 1)
  if [ -n "$zpl_ppd" ]; then
    commands+=(-n "CUPS rastertolabel ZPL" "env PPD=$zpl_ppd $reference 1 bench label 1 '' $raster")
  fi
fi

# The machine is shared: the commands take turns in rounds (hyperfine runs
# each one RUNS times per round), and the figure is the median of the rounds'
# medians, so that a busy spell weighs on all of them alike. env is in every
# command, so it weighs the same in each; -N runs them without a shell.
rounds=${ROUNDS:-10}
rm -f "$bench"/round-*.csv
for round in $(seq "$rounds"); do
  hyperfine -N --style none --warmup 20 --runs "${RUNS:-100}" --export-csv "$bench/round-$round.csv" \
    "${commands[@]}" >/dev/null
done
# CSV columns: command,mean,stddev,median,user,system,min,max (seconds).
{
  echo "| Command | Median [ms] | User + system [ms] | Min [ms] |"
  echo "|:---|---:|---:|---:|"
  for ((i = 1; i < ${#commands[@]}; i += 3)); do
    label=${commands[i]}
    tail -q -n +2 "$bench"/round-*.csv | awk -F, -v label="$label" '$1 == label' |
      sort -t, -k4,4g | awk -F, -v label="$label" '
        { median[NR] = $4; cpu += $5 + $6; if (NR == 1 || $7 < min) min = $7 }
        END { m = (NR % 2) ? median[(NR + 1) / 2] : (median[NR / 2] + median[NR / 2 + 1]) / 2
              printf "| %s | %.1f | %.1f | %.1f |\n", label, m * 1000, cpu / NR * 1000, min * 1000 }'
  done
} >"$bench/startup.md"
echo "$rounds rounds of ${RUNS:-100} runs per command, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
cat "$bench/startup.md"
