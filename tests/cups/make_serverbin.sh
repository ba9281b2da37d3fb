#!/bin/bash
# make_serverbin.sh DIR ZPL_FILTER TSPL_FILTER
#
# Builds a private CUPS ServerBin in DIR: the system's backends, daemons and
# filters as symbolic links, plus root-owned 0755 copies of the two filter
# programs under test. cupsd and cupsfilter run a filter only when it and its
# directory belong to root and are not writable by group or others, which a
# build tree does not guarantee; hence the copies.
set -euo pipefail
dir=$1 zpl=$2 tspl=$3
system=$(cups-config --serverbin 2>/dev/null || echo /usr/lib/cups)

rm -rf "$dir"
install -d -m 0755 -o root -g root "$dir" "$dir/filter"
for entry in "$system"/*; do
  [ "$(basename "$entry")" = filter ] || ln -s "$entry" "$dir/"
done
for entry in "$system"/filter/*; do
  ln -s "$entry" "$dir/filter/"
done
install -m 0755 -o root -g root "$zpl" "$dir/filter/rastertoQuillonZPL200"
install -m 0755 -o root -g root "$tspl" "$dir/filter/rastertoQuillonTSC200"
