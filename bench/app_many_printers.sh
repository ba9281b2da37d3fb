#!/usr/bin/env bash
# Benchmark: one quillon-printer-app server with many ZPL printers, each a
# simulated socket printer that answers status queries (quillon-printer-sim),
# the server run as nobody with private directories:
#  - threads and peak memory (VmHWM) idle, during and after JOBS PNG jobs
#    (JOBS / PRINTERS per printer, all submitted together), and the time until
#    every label has arrived;
#  - Get-Printer-Attributes every 0.1 s meanwhile (status-probe): answered,
#    slowest, failed;
#  - after 2 x JOBS more jobs: growth of resident memory and open descriptors;
#  - a printer running out of labels: seconds until its reason shows.
#
#   bench/app_many_printers.sh BUILD_DIR [PRINTERS [JOBS]]     (defaults 100, 200)
#
# Prints a Markdown table. Not part of the test suite: figures, not verdicts.
set -euo pipefail
build=$(cd "$1" && pwd)
printers=${2:-100} jobs=${3:-200}
app=$build/src/app/quillon-printer-app
sim=$build/tests/bin/quillon-printer-sim
probe=$build/tests/bin/status-probe
for program in "$app" "$sim" "$probe"; do
  [ -x "$program" ] || { echo "build quillon-printer-app, quillon-printer-sim and status-probe first" >&2; exit 2; }
done

work=$(mktemp -d /tmp/quillon-bench-many.XXXXXX)
chmod 755 "$work"
mkdir -p "$work"/{home,config,tmp,spool,sims}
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
# (MALLOC_ARENA_MAX, when set, reaches the server: glibc's arenas per thread.)
[ -n "${MALLOC_ARENA_MAX:-}" ] && user_env+=(MALLOC_ARENA_MAX="$MALLOC_ARENA_MAX")
app() { "${as_user[@]}" "${user_env[@]}" "$app" "$@"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The printers.
for n in $(seq "$printers"); do
  echo ready > "$work/sims/$n.state"
  "${as_user[@]}" "$sim" --language zpl --state "$work/sims/$n.state" --capture "$work/sims/$n.capture" \
    --port-file "$work/sims/$n.port" &
  pids+=($!)
done
for n in $(seq "$printers"); do
  for _ in $(seq 50); do [ -s "$work/sims/$n.port" ] && break; sleep 0.1; done
done

# The server and its printers.
port=$((20000 + RANDOM % 40000))
"${as_user[@]}" "${user_env[@]}" "$app" server -o server-port="$port" -o listen-hostname=127.0.0.1 \
  -o spool-directory="$work/spool" -o log-file="$work/server.log" -o log-level=warn &
server_pid=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.2; done
for n in $(seq "$printers"); do
  app add -d "p$n" -m quillon_zpl_203dpi -v "socket://127.0.0.1:$(cat "$work/sims/$n.port")" >/dev/null
done
field() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$server_pid/status"; }
descriptors() { ls "/proc/$server_pid/fd" | wc -l; }
sleep 5
idle_threads=$(field Threads) idle_peak=$(field VmHWM)

# The job: a 4 x 6 in PNG label.
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r203 -g812x1218 -sOutputFile="$work/label.png" \
  -c "0 setgray 36 36 300 120 rectfill 100 600 moveto 700 1100 lineto 20 setlinewidth stroke showpage"
chmod a+r "$work/label.png"
cat > "$work/print.test" <<'TEST'
{
  OPERATION Print-Job
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name bench
  ATTR mimeMediaType document-format image/png
  FILE $filename
  STATUS successful-ok
}
TEST
labels() { cat "$work"/sims/*.capture 2>/dev/null | grep -ao '\^XZ' | wc -l; }
# submit_all COUNT: COUNT jobs spread over the printers, all at once; adds
# the number not accepted to $work/refused.
submit_all() {
  local subs=() n
  for i in $(seq "$1"); do
    n=$(((i - 1) % printers + 1))
    ipptool -q -f "$work/label.png" "ipp://127.0.0.1:$port/ipp/print/p$n" "$work/print.test" &
    subs+=($!)
  done
  for s in "${subs[@]}"; do wait "$s" || echo >> "$work/refused"; done
}
refused() { cat "$work/refused" 2>/dev/null | wc -l; }
# wait_labels COUNT: waits (up to 300 s) for COUNT labels, sampling threads; sets max_threads.
wait_labels() {
  max_threads=0
  for _ in $(seq 1500); do
    local t
    t=$(field Threads)
    [ "$t" -gt "$max_threads" ] && max_threads=$t
    [ "$(labels)" -ge "$1" ] && return 0
    sleep 0.2
  done
}

"$probe" "ipp://127.0.0.1:$port/ipp/print/p1" "$work/stop-probe" > "$work/probe.out" &
probe_pid=$!
start=$(now_ms)
submit_all "$jobs" &
submitter=$!
wait_labels "$jobs"
elapsed=$(($(now_ms) - start))
wait "$submitter" || true
touch "$work/stop-probe"
wait "$probe_pid" || true
read -r probe_count probe_slowest probe_failed probe_median < "$work/probe.out"
printed=$(labels)
busy_threads=$max_threads busy_peak=$(field VmHWM)

sleep 3
rss_before=$(field VmRSS) fds_before=$(descriptors)
for _ in 1 2; do
  submit_all "$jobs"
done
wait_labels $((jobs * 3))
sleep 5
rss_after=$(field VmRSS) fds_after=$(descriptors) printed_all=$(labels) final_peak=$(field VmHWM)

# A printer runs out of labels: how long until Get-Printer-Attributes says so.
cat > "$work/state.test" <<'TEST'
{
  OPERATION Get-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword requested-attributes printer-state-reasons
  STATUS successful-ok
  EXPECT printer-state-reasons WITH-VALUE media-empty
}
TEST
middle=$(((printers + 1) / 2))
echo paper-out > "$work/sims/$middle.state.new" && mv "$work/sims/$middle.state.new" "$work/sims/$middle.state"
start=$(now_ms) seen=""
for _ in $(seq 200); do
  if ipptool -q "ipp://127.0.0.1:$port/ipp/print/p$middle" "$work/state.test" 2>/dev/null; then seen=$(now_ms); break; fi
  sleep 0.1
done
status_delay=$([ -n "$seen" ] && awk -v ms=$((seen - start)) 'BEGIN { printf "%.1f s", ms / 1000 }' || echo "not seen in 20 s")

mb() { awk -v kb="$1" 'BEGIN { printf "%.1f MB", kb / 1024 }'; }
echo "| $printers ZPL printers on one server (load average $(cut -d' ' -f1-3 /proc/loadavg)) | quillon-printer-app |"
echo "|---|---|"
echo "| Threads idle / most during $jobs jobs | $idle_threads / $busy_threads |"
echo "| Peak memory (VmHWM) idle / after $jobs jobs / after $((jobs * 3)) jobs | $(mb "$idle_peak") / $(mb "$busy_peak") / $(mb "$final_peak") |"
echo "| $jobs PNG jobs submitted together: all labels in | $(awk -v ms="$elapsed" 'BEGIN { printf "%.1f s", ms / 1000 }') ($printed of $jobs labels) |"
echo "| Get-Printer-Attributes every 0.1 s meanwhile | $probe_count answered, median ${probe_median:-?} ms, slowest $probe_slowest ms, $probe_failed failed |"
echo "| $((jobs * 2)) more jobs: resident memory / open descriptors | $(mb "$rss_before") to $(mb "$rss_after") / $fds_before to $fds_after ($printed_all of $((jobs * 3)) labels) |"
echo "| Jobs refused of $((jobs * 3)) | $(refused) |"
echo "| A printer runs out of labels: reason seen after | $status_delay |"
