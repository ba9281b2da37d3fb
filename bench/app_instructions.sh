#!/usr/bin/env bash
# Instructions per job of quillon-printer-app and LPrint, counted by
# valgrind's callgrind over the whole server (every thread: the request,
# the job, and the application's deflate helper, which compresses a label
# beside its job): a server run with 1 + N jobs less one with 1 job, for
# the 4 x 6 in shipping label of bench/app_bench.sh as PWG raster, PNG and JPEG. Unlike
# times, the counts do not depend on what else the machine is doing.
#
#   bench/app_instructions.sh BUILD_DIR [JOBS_PER_FORMAT (3)]   (KEEP=1 keeps the callgrind files)
#
# Prints a Markdown table. Not part of the test suite: figures, not verdicts.
set -euo pipefail
build=$(cd "$1" && pwd)
jobs=${2:-3}
app=$build/src/app/quillon-printer-app
printer_bin=$build/tests/bin/capture-printer
[ -x "$app" ] && [ -x "$printer_bin" ] || { echo "build quillon-printer-app and capture-printer first" >&2; exit 2; }
command -v valgrind >/dev/null && command -v lprint >/dev/null || { echo "needs valgrind and lprint" >&2; exit 2; }

work=$(mktemp -d /tmp/quillon-instr.XXXXXX)
chmod 755 "$work"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)

# The documents of bench/app_bench.sh (its shipping label).
sed -n "/^cat > \"\$work\/ship.ps\" <<'PS'/,/^PS$/p" "$(dirname "$0")/app_bench.sh" | sed '1d;$d' > "$work/ship.ps"
gs=(gs -q -dSAFER -dBATCH -dNOPAUSE -r203 -dDEVICEWIDTHPOINTS=288 -dDEVICEHEIGHTPOINTS=432 -dFIXEDMEDIA)
"${gs[@]}" -sDEVICE=pwgraster -dcupsColorSpace=18 -dcupsBitsPerColor=8 -sOutputFile="$work/ship.pwg" "$work/ship.ps"
"${gs[@]}" -sDEVICE=pnggray -sOutputFile="$work/ship.png" "$work/ship.ps"
"${gs[@]}" -sDEVICE=jpeggray -dJPEGQ=90 -sOutputFile="$work/ship.jpg" "$work/ship.ps"
chmod a+r "$work"/*

# server_run KEY PROGRAM DRIVER FILE TYPE JOBS: the instructions of a whole
# server run under callgrind (start, a printer added, JOBS jobs of FILE,
# stop), every thread counted.
server_run() {
  local program=$2 driver=$3 count=$6 dir=$work/$1-${5//\//-}-$6 port=$((20000 + RANDOM % 40000))
  mkdir -p "$dir"/{home,config,tmp,spool,cap}
  [ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$dir"
  # (Run in a command substitution: it stops what it starts itself.)
  "$printer_bin" "$dir/cap" "$dir/cap.port" >/dev/null 2>&1 &
  local printer=$!
  for _ in $(seq 50); do [ -s "$dir/cap.port" ] && break; sleep 0.1; done
  local env_=(env -i PATH=/usr/bin:/bin HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" TMPDIR="$dir/tmp")
  "${as_user[@]}" "${env_[@]}" valgrind -q --tool=callgrind --vgdb=no \
    --callgrind-out-file="$dir/tmp/cg.out" "$program" server -o server-port="$port" -o listen-hostname=127.0.0.1 \
    -o spool-directory="$dir/spool" -o log-file="$dir/server.log" -o log-level=warn &
  local server=$!
  trap 'kill "$server" "$printer" 2>/dev/null || true' RETURN
  for _ in $(seq 300); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.2; done
  curl -s -o /dev/null "http://127.0.0.1:$port/" || { echo "$program did not start" >&2; return 1; }
  "${as_user[@]}" "${env_[@]}" "$program" add -d p -m "$driver" -v "socket://127.0.0.1:$(cat "$dir/cap.port")" >/dev/null
  for _ in $(seq "$count"); do
    ipptool -q -f "$work/$4" -d filetype="$5" "ipp://127.0.0.1:$port/ipp/print/p" "$(dirname "$0")/print_job.test"
  done
  for _ in $(seq 300); do
    [ "$(ls "$dir/cap" | grep -c '\.bin$' || true)" -ge "$count" ] && break
    sleep 0.2
  done
  sleep 1
  kill "$server"
  wait "$server" 2>/dev/null || true
  kill "$printer"
  awk '/^(summary|totals):/ {print $2; exit}' "$dir/tmp/cg.out" 2>/dev/null || echo 0
}

# jobs_of KEY PROGRAM DRIVER FILE TYPE: instructions per job of FILE: a run
# with 1 + JOBS jobs less a run with 1, divided by JOBS.
jobs_of() {
  local one more
  one=$(server_run "$@" 1)
  more=$(server_run "$@" $((jobs + 1)))
  echo "$(((${more:-0} - ${one:-0}) / jobs / 1000000)) M"
}

# count KEY NAME PROGRAM DRIVER: one table row.
count() {
  local row="| $2"
  for doc in "ship.pwg image/pwg-raster" "ship.png image/png" "ship.jpg image/jpeg"; do
    set -- "$1" "$2" "$3" "$4" $doc
    row+=" | $(jobs_of "$1" "$3" "$4" "$5" "$6")"
  done
  echo "$row |"
}

echo "| Server | PWG raster 8-bit | PNG | JPEG |"
echo "|---|---|---|---|"
count app "quillon-printer-app, ZPL" "$app" quillon_zpl_203dpi
count lprint "LPrint 1.1.0, ZPL" "$(command -v lprint)" zpl_4inch-203dpi-dt
echo
echo "(instructions per job in the whole server: a run of $((jobs + 1)) jobs less a run of 1, callgrind)"
