#!/usr/bin/env bash
# Installs a configured build three ways and checks that every installed file
# lands where it was asked to, and nothing outside:
#   cmake --install BUILD --prefix P           (prefix at install time)
#   cmake -DCMAKE_INSTALL_PREFIX=P ...         (prefix at configure time)
#   DESTDIR=D cmake --install BUILD            (staging, as packagers do)
# and that no system directory of CUPS was written meanwhile.
#
#   scripts/check-prefix-install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The files an install must hold, below its prefix, with their modes.
expected=(
  "lib/cups/filter/rastertoQuillonZPL200 755"
  "lib/cups/filter/rastertoQuillonTSC200 755"
  "share/ppd/quillon/quilzpl.ppd 644"
  "share/ppd/quillon/quiltspl.ppd 644"
  "bin/quillon-preview 755"
  "share/man/man1/quillon-preview.1 644"
  "share/man/man7/rastertoQuillonZPL200.7 644"
  "share/man/man7/rastertoQuillonTSC200.7 644"
)

# check_install <name> <root> [<destdir>]: every file of the install
# manifest under <root>, and the expected files there with their modes.
check_install() {
  local name=$1 root=$2 destdir=${3:-} path mode
  local under=$destdir$root
  echo "== $name: $(grep -c "" "$build/install_manifest.txt") files under $under"
  while read -r path || [ -n "$path" ]; do
    case $path in
      "$root"/*) [ -e "$destdir$path" ] || fail "$name: $destdir$path not installed" ;;
      *) fail "$name: $path is outside $root" ;;
    esac
  done <"$build/install_manifest.txt"
  for entry in "${expected[@]}"; do
    read -r path mode <<<"$entry"
    if [ ! -f "$under/$path" ]; then
      fail "$name: $under/$path missing"
    elif [ "$(stat -c %a "$under/$path")" != "$mode" ]; then
      fail "$name: $under/$path has mode $(stat -c %a "$under/$path"), not $mode"
    fi
  done
}

touch "$work/start"
sleep 1

cmake --install "$build" --prefix "$work/at-install" >"$work/install.log"
check_install "--prefix at install time" "$work/at-install"

configured_prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
cmake -DCMAKE_INSTALL_PREFIX="$work/at-configure" "$build" >/dev/null
cmake --install "$build" >"$work/install.log"
check_install "CMAKE_INSTALL_PREFIX at configure time" "$work/at-configure"
cmake -DCMAKE_INSTALL_PREFIX="$configured_prefix" "$build" >/dev/null

DESTDIR="$work/stage" cmake --install "$build" >"$work/install.log"
check_install "DESTDIR with prefix $configured_prefix" "$configured_prefix" "$work/stage"

# Nothing written into the system's CUPS directories or /usr/local.
serverbin=$(cups-config --serverbin 2>/dev/null || echo /usr/lib/cups)
written=$(find "$serverbin/filter" /usr/share/ppd /usr/local -newer "$work/start" 2>/dev/null || true)
[ -z "$written" ] || fail "system files written during the installs: $written"

if [ "$failures" -ne 0 ]; then
  echo "$failures install check(s) failed" >&2
  exit 1
fi
echo "install checks passed"
