#!/usr/bin/env bash
# Cost of the Last Label page for a hostile label: a 166 KB raw ZPL document
# whose Z64 graphic claims 32000 x 32000 dots (128 MB of bitmap). The server
# runs as nobody with private directories, printing to a loopback socket
# printer (capture-printer); after the job, the time of one GET of the page,
# of six parallel GETs, and the server's peak memory (VmHWM) after each.
#
#   bench/last_label_bench.sh BUILD_DIR   (CAPTURE_PRINTER=path when the
#                                          build has no tests/bin/capture-printer)
#
# Prints a Markdown row. Not part of the test suite: figures, not verdicts.
set -euo pipefail
build=$(cd "$1" && pwd)
app=$build/src/app/quillon-printer-app
printer_bin=${CAPTURE_PRINTER:-$build/tests/bin/capture-printer}
[ -x "$app" ] && [ -x "$printer_bin" ] || { echo "build quillon-printer-app and capture-printer first" >&2; exit 2; }

work=$(mktemp -d /tmp/quillon-bench.XXXXXX)
chmod 755 "$work"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work"/{home,config,tmp,spool,cap}
cp "$app" "$work/app"
# The document: ^GFA with a zlib stream of 4000 x 32000 zero bytes, its CRC.
python3 - "$work/huge.zpl" <<'PY'
import base64, sys, zlib
size = 4000 * 32000
data = base64.b64encode(zlib.compress(bytes(size), 9))
crc = 0
for b in data:
    crc ^= b << 8
    for _ in range(8):
        crc = ((crc << 1) ^ 0x1021 if crc & 0x8000 else crc << 1) & 0xFFFF
open(sys.argv[1], "wb").write(b"^XA^PW812^LL1218^FO0,0^GFA,%d,%d,4000,:Z64:%s:%04X^FS^XZ\n" % (size, size, data, crc))
PY
as_user=()
[ "$(id -u)" -eq 0 ] && { chown -R 65534:65534 "$work"; as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); }
run() { "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp" "$@"; }
"$printer_bin" "$work/cap" "$work/cap.port" & pids+=($!)
for _ in $(seq 50); do [ -s "$work/cap.port" ] && break; sleep 0.1; done
port=$((30000 + RANDOM % 20000))
# (A plain command in the background: $! is the server itself.)
"${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp" \
  "$work/app" server -o server-port=$port -o listen-hostname=127.0.0.1 -o spool-directory="$work/spool" \
  -o log-file="$work/log" -o log-level=warn &
server=$!
pids+=($server)
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.2; done
run "$work/app" add -d zpl -m quillon_zpl_203dpi -v "socket://127.0.0.1:$(cat "$work/cap.port")" >/dev/null
run "$work/app" submit -d zpl -o document-format=application/x-zpl "$work/huge.zpl" >/dev/null
for _ in $(seq 150); do run "$work/app" jobs -d zpl | grep -q completed && break; sleep 0.2; done
hwm() { awk '/VmHWM/ { printf "%.1f MB", $2 / 1024 }' "/proc/$server/status"; }
before=$(hwm)
start=$(date +%s%N)
curl -s -o /dev/null "http://127.0.0.1:$port/zpl/last-label"
one=$((($(date +%s%N) - start) / 1000000))
after_one=$(hwm)
start=$(date +%s%N)
gets=()
for _ in 1 2 3 4 5 6; do curl -s -o /dev/null "http://127.0.0.1:$port/zpl/last-label" & gets+=($!); done
wait "${gets[@]}"
six=$((($(date +%s%N) - start) / 1000000))
echo "| one GET | peak memory | six parallel GETs | peak memory |"
echo "|---|---|---|---|"
echo "| $one ms | $before -> $after_one | $six ms | $(hwm) |"
