#!/usr/bin/env bash
# Benchmark: printers' raw TCP ports on one quillon-printer-app server (run as
# nobody with private directories):
#  - latency: from the last byte a raw client writes to the last byte at the
#    printer (capture-printer notes its arrival), RUNS labels one after the
#    other, for a ZPL label to a ZPL printer and a TSPL label to a TSPL
#    printer (ZPL to a TSPL printer is refused until the conversion exists);
#  - PRINTERS ZPL printers (quillon-printer-sim, answering status queries),
#    each with a raw port, CONNECTIONS clients writing a label to each at
#    once: time until every label is in, labels lost, threads and peak
#    memory (VmHWM) as in app_many_printers.sh.
#
#   bench/raw_port_bench.sh BUILD_DIR [PRINTERS [CONNECTIONS [RUNS]]]   (defaults 100, 10, 50)
#
# Prints a Markdown table. Not part of the test suite: figures, not verdicts.
set -euo pipefail
build=$(cd "$1" && pwd)
printers=${2:-100} connections=${3:-10} runs=${4:-50}
here=$(cd "$(dirname "$0")" && pwd)
app=$build/src/app/quillon-printer-app
sim=$build/tests/bin/quillon-printer-sim
capture=$build/tests/bin/capture-printer
client=$here/../tests/app/raw_client.py
for program in "$app" "$sim" "$capture"; do
  [ -x "$program" ] || { echo "build quillon-printer-app, quillon-printer-sim and capture-printer first" >&2; exit 2; }
done

work=$(mktemp -d /tmp/quillon-bench-raw.XXXXXX)
chmod 755 "$work"
mkdir -p "$work"/{home,config,tmp,spool,sims,cap-zpl,cap-tspl}
pids=()
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$work"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
user_env=(env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp")
app() { "${as_user[@]}" "${user_env[@]}" "$app" "$@"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
field() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$server_pid/status"; }
mb() { awk -v kb="$1" 'BEGIN { printf "%.1f MB", kb / 1024 }'; }
# A block of free TCP ports below the ephemeral ones: prints its first.
free_block() {
  local base
  while :; do
    base=$((10000 + RANDOM % 20000))
    [ "$(ss -Htan | awk '{ print $4 }' | sed 's/.*://' | awk -v b="$base" -v n="$1" '$1 >= b && $1 <= b + n' | wc -l)" -eq 0 ] &&
      { echo "$base"; return; }
  done
}

# The labels: a ZPL shipping label of about 1 KB, a TSPL label with a bitmap.
{
  printf '^XA^PW812^LL1218^FO50,50^A0N,50,50^FDShip to: Warehouse 7^FS\r\n'
  printf '^FO50,150^BY3^BCN,150,Y,N,N^FD0012345678901234^FS\r\n^FO50,400^GFA,800,800,10,'
  head -c 800 /dev/zero | tr '\0' 'F'
  printf '^FS^XZ\r\n'
} > "$work/label.zpl"
{
  printf 'SIZE 101.6 mm, 152.4 mm\r\nGAP 3 mm, 0 mm\r\nCLS\r\nBITMAP 10,10,10,80,0,'
  head -c 800 /dev/zero | tr '\0' '\377'
  printf '\r\nTEXT 50,400,"3",0,1,1,"Ship to: Warehouse 7"\r\nPRINT 1,1\r\n'
} > "$work/label.tspl"
chmod a+r "$work"/label.*

port=$((20000 + RANDOM % 40000))
"${as_user[@]}" "${user_env[@]}" "$app" server -o server-port="$port" -o listen-hostname=127.0.0.1 \
  -o spool-directory="$work/spool" -o log-file="$work/server.log" -o log-level=warn &
server_pid=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.2; done

# Latency, one label at a time.
for language in zpl tspl; do
  "${as_user[@]}" "$capture" "$work/cap-$language" "$work/cap-$language.port" &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/cap-$language.port" ] && break; sleep 0.1; done
done
ports=$(free_block 2)
app add -d zpl -m quillon_zpl_203dpi -v "socket://127.0.0.1:$(cat "$work/cap-zpl.port")" >/dev/null
app add -d tspl -m quillon_tspl_203dpi -v "socket://127.0.0.1:$(cat "$work/cap-tspl.port")" >/dev/null
app modify -d zpl -o quillon-raw-port-default="$ports" >/dev/null
app modify -d tspl -o quillon-raw-port-default=$((ports + 1)) >/dev/null
sleep 1
# latency LANGUAGE PORT: median and slowest ms over the runs.
latency() {
  local language=$1 to=$2 n last stamp
  : > "$work/lat-$language"
  for n in $(seq "$runs"); do
    python3 "$client" 127.0.0.1 "$to" --file "$work/label.$language" --stamp "$work/stamp"
    for _ in $(seq 500); do [ "$(ls "$work/cap-$language" | grep -c '\.last$')" -ge "$n" ] && break; sleep 0.01; done
    last=$(cat "$(ls "$work/cap-$language"/*.last | sort | tail -n 1)")
    stamp=$(cat "$work/stamp")
    echo $(((last - stamp) / 1000)) >> "$work/lat-$language"  # microseconds
  done
  sort -n "$work/lat-$language" | awk '{ v[NR] = $1 } END { printf "median %.2f ms, slowest %.2f ms", v[int((NR + 1) / 2)] / 1000, v[NR] / 1000 }'
}
zpl_latency=$(latency zpl "$ports")
tspl_latency=$(latency tspl $((ports + 1)))

# Many printers, many connections at once.
for n in $(seq "$printers"); do
  echo ready > "$work/sims/$n.state"
  "${as_user[@]}" "$sim" --language zpl --state "$work/sims/$n.state" --capture "$work/sims/$n.capture" \
    --port-file "$work/sims/$n.port" &
  pids+=($!)
done
for n in $(seq "$printers"); do
  for _ in $(seq 50); do [ -s "$work/sims/$n.port" ] && break; sleep 0.1; done
done
base=$(free_block "$printers")
for n in $(seq "$printers"); do
  app add -d "p$n" -m quillon_zpl_203dpi -v "socket://127.0.0.1:$(cat "$work/sims/$n.port")" >/dev/null
  app modify -d "p$n" -o quillon-raw-port-default=$((base + n)) >/dev/null
done
sleep 5
idle_threads=$(field Threads) idle_peak=$(field VmHWM)
labels() { cat "$work"/sims/*.capture 2>/dev/null | grep -ao '\^XZ' | wc -l; }
total=$((printers * connections))
start=$(now_ms)
clients=()
for n in $(seq "$printers"); do
  python3 "$client" 127.0.0.1 $((base + n)) --file "$work/label.zpl" --parallel "$connections" &
  clients+=($!)
done
max_threads=0
for _ in $(seq 3000); do
  t=$(field Threads)
  [ "$t" -gt "$max_threads" ] && max_threads=$t
  [ "$(labels)" -ge "$total" ] && break
  sleep 0.1
done
elapsed=$(($(now_ms) - start))
failed=0
for c in "${clients[@]}"; do wait "$c" || failed=$((failed + 1)); done
printed=$(labels) busy_peak=$(field VmHWM)

echo "| Raw ports (load average $(cut -d' ' -f1-3 /proc/loadavg)) | quillon-printer-app |"
echo "|---|---|"
echo "| ZPL label to a ZPL printer: last byte written to last byte at the printer ($runs runs) | $zpl_latency |"
echo "| TSPL label to a TSPL printer, the same | $tspl_latency |"
echo "| $printers printers with raw ports: threads idle / most during $total connections | $idle_threads / $max_threads |"
echo "| Peak memory (VmHWM) idle / after | $(mb "$idle_peak") / $(mb "$busy_peak") |"
echo "| $connections connections to each printer at once: all labels in | $(awk -v ms="$elapsed" 'BEGIN { printf "%.1f s", ms / 1000 }') ($printed of $total labels, $failed client processes failed) |"
