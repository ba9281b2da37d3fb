#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the package build and
# the demo need, when any is missing. Needs root (or sudo) only when
# something is missing.
#
#   scripts/install-deps.sh [--bench]    (--bench: also the start-up benchmark's hyperfine,
#                                         and node and npm for bench/zpl_render_bench.sh)
set -euo pipefail

packages=(
  cmake make g++ pkg-config                   # build
  libcups2-dev libcupsimage2-dev zlib1g-dev    # the filters
  libpng-dev                                   # the label preview
  libfreetype-dev libcairo2-dev                # the ZPL interpreter's glyphs, the preview's PDF
  fonts-texgyre fonts-urw-base35 fonts-dejavu-core   # the interpreter's fonts (found at run time)
  python3-pil python3-numpy zbar-tools zxing-cpp-tools   # the carrier labels' comparison (compare.py)
  libzint-dev                                  # the ZPL interpreter's barcodes
  libgtest-dev libbenchmark-dev                # tests and benchmarks
  clang-14 libclang-rt-14-dev                  # fuzzing
  cups cups-client cups-filters cups-ppdc ghostscript   # PPDs and end-to-end tests (Ghostscript makes test documents)
  poppler-utils                                # the printer application's PDF renderer (pdftoppm)
  build-essential dpkg-dev debhelper lintian   # Debian packages (scripts/build-packages.sh)
  systemd                                      # systemd-analyze: the service unit checked
  libpappl-dev libavahi-client-dev             # the printer application
  libjpeg-dev                                  # the printer application's JPEG documents
  libjpeg-turbo-progs                          # jpegtran: hostile progressive JPEGs in the end-to-end tests
  cups-ipp-utils chromium curl                 # printer application tests: ipptool, web pages
  valgrind                                     # reads of freed memory inside PAPPL (not built with the sanitizer)
  python3 iproute2                             # printer application tests: documents and IPP requests made by hand, ss; raw port clients and ip
)
if [ "${1:-}" = --bench ]; then
  packages+=(hyperfine)
  # node and npm (Debian's, unless a node with its own npm is installed already)
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Run as root, or install: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
