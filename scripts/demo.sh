#!/usr/bin/env bash
# Prints the bundled 60 x 40 mm sample label two ways and leaves everything
# in out/:
#   1. through both CUPS filters, as cupsd runs them: the raster, the ZPL
#      stream, the TSPL streams (raw and zlib), and a preview of each label;
#   2. through the printer application: a server on a free loopback port with
#      one simulated printer of each language, the label sent as PDF and as
#      PNG to each over IPP; the streams the printers received, their
#      previews, and each printer's Last Label picture after each job;
#   3. a ZPL shipping label to both printers (drawn for the TSPL one).
# Everything it starts is stopped when it ends (also on Ctrl-C or a failure).
#
#   scripts/demo.sh    (run from anywhere; installs missing Debian packages first)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# Only what the demo runs is built (the printer simulator lives with the tests).
build=build/release
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=ON -DQUILLON_ROOT_TESTS=OFF \
  -DQUILLON_SERVER_TESTS=OFF >/dev/null
cmake --build $build -j"$(nproc)" --target rastertoQuillonZPL200 rastertoQuillonTSC200 make-sample-label \
  quillon-preview quillon-printer-app quillon-printer-sim >/dev/null
preview=$build/tools/preview/quillon-preview

mkdir -p out

echo "== 1. Through the CUPS filters"
$build/tools/make-sample-label out/sample-label.ras
# The filters as CUPS starts them: job-id user title copies options [file];
# their messages for the scheduler (PAGE: ...) go to out/filters.log.
: > out/filters.log
env -u PPD $build/src/rastertoQuillonZPL200 1 demo sample-label 1 "" out/sample-label.ras >out/sample-label.zpl \
  2>>out/filters.log
env -u PPD $build/src/rastertoQuillonTSC200 1 demo sample-label 1 "" out/sample-label.ras >out/sample-label-raw.tspl \
  2>>out/filters.log
env -u PPD $build/src/rastertoQuillonTSC200 1 demo sample-label 1 "TransferSpeed=1" out/sample-label.ras \
  >out/sample-label-zlib.tspl 2>>out/filters.log
for stream in sample-label.zpl sample-label-raw.tspl sample-label-zlib.tspl; do
  $preview --out "out/${stream%.*}-${stream##*.}" "out/$stream"
done

echo
echo "== 2. Through the printer application"
work=$(mktemp -d /tmp/quillon-demo.XXXXXX)
chmod 755 "$work"
mkdir -p "$work"/{bin,home,config,tmp,spool,docs}
pids=()
server_pid=""
# Stops the server and the printers this script started, and removes its
# private folders.
cleanup() {
  local status=$?
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for pid in $server_pid "${pids[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then echo "process $pid did not stop" >&2; status=1; fi
  done
  if [ $status -ne 0 ] && [ -f "$work/server.log" ]; then
    echo "--- last lines of the server log ---" >&2
    tail -n 20 "$work/server.log" >&2
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The server runs with private settings and spool folders, never touching
# the machine's own; as root it runs as nobody (root's state would go to
# /var/lib), from a copy of the program nobody can reach.
cp $build/src/app/quillon-printer-app "$work/bin/"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$work"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
user_env=(env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp")
app() { "${as_user[@]}" "${user_env[@]}" "$work/bin/quillon-printer-app" "$@"; }

# The sample label as documents a client sends: PDF and PNG (203 dpi gray).
$build/tools/make-sample-label "$work/docs/sample-label.ps"
gs=(gs -q -dSAFER -dBATCH -dNOPAUSE)
"${gs[@]}" -sDEVICE=pdfwrite -sOutputFile=out/sample-label.pdf "$work/docs/sample-label.ps"
"${gs[@]}" -sDEVICE=pnggray -r203 -sOutputFile=out/sample-label.png "$work/docs/sample-label.ps"
cp out/sample-label.pdf out/sample-label.png "$work/docs/"
chmod -R a+rX "$work/docs"

# One simulated printer of each language on an ephemeral loopback port, ready.
sim=$build/tests/bin/quillon-printer-sim
for language in zpl tspl; do
  echo ready > "$work/$language.state"
  : > "out/app-$language-received.$language"
  $sim --language $language --state "$work/$language.state" --capture "out/app-$language-received.$language" \
    --port-file "$work/$language.port" &
  pids+=($!)
done
for language in zpl tspl; do
  for _ in $(seq 50); do [ -s "$work/$language.port" ] && break; sleep 0.1; done
  [ -s "$work/$language.port" ] || { echo "the $language printer did not start" >&2; exit 1; }
done

# The server on a free port: another port when the one tried is taken.
port=""
for _ in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 40000))
  # Started directly (not through app, a function run in a subshell), so
  # that $! is the server itself and the cleanup stops it.
  "${as_user[@]}" "${user_env[@]}" "$work/bin/quillon-printer-app" server -o server-port="$port" \
    -o listen-hostname=127.0.0.1 -o spool-directory="$work/spool" -o log-file="$work/server.log" -o log-level=info &
  server_pid=$!
  for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
done
[ -n "$server_pid" ] || { echo "the printer application did not start" >&2; exit 1; }
echo "quillon-printer-app on http://127.0.0.1:$port/"

app add -d demo-zpl -m quillon_zpl_203dpi -v "socket://127.0.0.1:$(cat "$work/zpl.port")" >/dev/null
app add -d demo-tspl -m quillon_tspl_203dpi -v "socket://127.0.0.1:$(cat "$work/tspl.port")" >/dev/null

# wait_job PRINTER ID: waits up to 30 s for the job to end; prints its state.
wait_job() {
  local state=""
  for _ in $(seq 150); do
    state=$(app jobs -d "$1" | awk -v id="$2" '$1 == id { print $2 }')
    case "$state" in completed|aborted|canceled) break;; esac
    sleep 0.2
  done
  echo "${state:-unknown}"
}

for language in zpl tspl; do
  printer=demo-$language
  for format in pdf png; do
    # Printed on a label of its own size (the printers' default is 4 x 6 in).
    job=$(app submit -d $printer -o media=custom_60x40mm_60x40mm -o media-source=main-roll \
      "$work/docs/sample-label.$format")
    state=$(wait_job $printer "${job##*-}")
    echo "$printer: sample-label.$format, job ${job##*-} $state"
    [ "$state" = completed ] || exit 1
    curl -sf -o "out/app-$language-$format-last-label.png" "http://127.0.0.1:$port/$printer/last-label.png" ||
      { echo "no Last Label picture from $printer" >&2; exit 1; }
  done
done

# A ZPL shipping label written for the demo (fonts, boxes, a Code 128 and a
# QR code) to both printers: passed through to the ZPL printer, drawn by the
# interpreter for the TSPL printer. Its picture as the interpreter draws it
# and each printer's Last Label go to out/ too.
cp scripts/demo-shipping-label.zpl out/shipping-label.zpl
cp out/shipping-label.zpl "$work/docs/"
chmod a+r "$work/docs/shipping-label.zpl"
$preview --quiet --dpi 203 --out out/shipping-label-interpreter out/shipping-label.zpl
for language in zpl tspl; do
  printer=demo-$language
  job=$(app submit -d $printer "$work/docs/shipping-label.zpl")
  state=$(wait_job $printer "${job##*-}")
  echo "$printer: shipping-label.zpl, job ${job##*-} $state"
  [ "$state" = completed ] || exit 1
  curl -sf -o "out/app-$language-zpl-last-label.png" "http://127.0.0.1:$port/$printer/last-label.png" ||
    { echo "no Last Label picture from $printer" >&2; exit 1; }
done

# What each printer received, read back by the preview as a check.
for language in zpl tspl; do
  $preview --out "out/app-$language-received" "out/app-$language-received.$language"
done

echo
echo "Everything is in $(pwd)/out:"
ls -l out
