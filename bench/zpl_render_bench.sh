#!/usr/bin/env bash
# quillon-preview against the peer renderer zpl-renderer-js 3.4.0 (npm) on
# the carrier labels, side by side in one run: for every label, the preview's
# whole process (start, drawing, PNG) and zpl-renderer-js in-process after a
# warm-up call, both 4 x 8 in at 8, 12 and 24 dots/mm; each label's median,
# the renderers' median, fastest and slowest label, their ratio; then, at 8
# dots/mm, both renderings against the reference pictures (compare.py).
#
#   bench/zpl_render_bench.sh BUILD_DIR   (a Release build with quillon-preview)
#     RUNS=5             rounds per resolution (each label's time is their median)
#     DPMM="8 12 24"     resolutions
#     QUILLON_ZPL_LABELS_DIR=...  the labels (default: beside the repository)
#
# zpl-renderer-js is installed into BUILD_DIR/bench-npm (npm; never in the
# tree). Needs node and npm, and for compare.py Debian's python3-pil
# python3-numpy zbar-tools zxing-cpp-tools. Prints Markdown; the pictures
# stay in BUILD_DIR/zpl-render-bench. Figures, not verdicts.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
preview=$build/tools/preview/quillon-preview
[ -x "$preview" ] || { echo "build quillon-preview in $build first" >&2; exit 2; }
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
[ "$build_type" = Release ] || echo "warning: $build is a '${build_type:-default}' build, not Release" >&2

labels=${QUILLON_ZPL_LABELS_DIR:-}
if [ -z "$labels" ]; then
  # Beside the repository, or beside the directory of worktrees it is one of.
  for candidate in "$source_dir/../shared/zpl-labels" "$source_dir/../../shared/zpl-labels"; do
    if [ -f "$candidate/compare.py" ]; then labels=$(cd "$candidate" && pwd); break; fi
  done
fi
[ -n "$labels" ] && [ -f "$labels/compare.py" ] || { echo "no carrier labels with compare.py (set QUILLON_ZPL_LABELS_DIR)" >&2; exit 2; }

npm_dir=$build/bench-npm
if [ ! -f "$npm_dir/node_modules/zpl-renderer-js/package.json" ]; then
  mkdir -p "$npm_dir"
  npm install --prefix "$npm_dir" --no-audit --no-fund --no-save zpl-renderer-js@3.4.0 >&2
fi
version=$(node -p 'require(process.argv[1]).version' "$npm_dir/node_modules/zpl-renderer-js/package.json")
[ "$version" = 3.4.0 ] || { echo "zpl-renderer-js $version in $npm_dir, not 3.4.0" >&2; exit 2; }

build_source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
echo "quillon-preview $(git -C "${build_source:-$source_dir}" describe --always --dirty 2>/dev/null || echo '?') ($build_type), zpl-renderer-js $version, node $(node --version), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
exec /usr/bin/python3 "$source_dir/bench/zpl_render_bench.py" "$preview" "$npm_dir" "$labels" "$build/zpl-render-bench" \
  "${RUNS:-5}" ${DPMM:-8 12 24}
