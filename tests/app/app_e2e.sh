#!/usr/bin/env bash
# End-to-end tests of quillon-printer-app: the real server, run as a normal
# user with a private HOME, XDG_CONFIG_HOME, TMPDIR and spool directory,
# listening on a free loopback port, printing to socket printers
# (capture-printer) whose captures label-check reads with the preview reader.
#
#   app_e2e.sh SECTION APP CAPTURE_PRINTER LABEL_CHECK SOURCE_DIR
#
# Sections: formats images settings concurrency cancel offline restart web ipptool.
# Exit status 77 means "skipped" (a tool the section needs is missing).
set -euo pipefail
section=$1 app=$2 printer_bin=$3 check=$4 srcdir=$5

work=$(mktemp -d /tmp/quillon-app-e2e.XXXXXX)
chmod 755 "$work"
mkdir -p "$work"/{home,config,tmp,spool,docs}
pids=()
server_pid=""
cleanup() {
  local status=$?
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ $status -ne 0 ] && [ $status -ne 77 ] && [ -f "$work/server.log" ]; then
    echo "--- last lines of the server log ---"; tail -n 40 "$work/server.log"
  fi
  [ -n "${QUILLON_E2E_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

# The server's program, where the user running it can reach it (a build
# tree under /root is closed to nobody).
mkdir -p "$work/bin"
cp "$app" "$work/bin/quillon-printer-app"
app=$work/bin/quillon-printer-app

# As root (CI), everything of the server runs as nobody.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$work"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
# (Under AddressSanitizer, leaks inside PAPPL's own main loop are suppressed.)
cp "$srcdir/lsan.supp" "$work/lsan.supp"
user_env=(env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"
          LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0")
run_user() { "${as_user[@]}" "${user_env[@]}" "$@"; }
app() { run_user "$app" "$@"; }
fail() { echo "FAIL: $*"; exit 1; }

port=""
# Starts the server on a free port (retrying another port when it is taken).
start_server() {
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    port=$((20000 + RANDOM % 40000))
    # A plain command in the background: $! is the server itself (or, when
    # QUILLON_E2E_GDB is set, gdb running it, for a backtrace in the log).
    local debugger=()
    [ -n "${QUILLON_E2E_GDB:-}" ] && debugger=(gdb -batch -ex run -ex "thread apply all bt 12" --args)
    "${as_user[@]}" "${user_env[@]}" "${debugger[@]}" "$app" server -o server-port="$port" -o listen-hostname=127.0.0.1 \
      -o spool-directory="$work/spool" -o log-file="$work/server.log" -o log-level=debug "$@" &
    server_pid=$!
    for _ in $(seq 50); do
      if curl -s -o /dev/null "http://127.0.0.1:$port/"; then return 0; fi
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.2
    done
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  done
  fail "the server did not start"
}
stop_server() {
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

# start_printer NAME [capture-printer options]: a socket printer; sets NAME_port.
start_printer() {
  local name=$1
  shift
  mkdir -p "$work/cap-$name"
  "$printer_bin" "$work/cap-$name" "$work/cap-$name.port" "$@" &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/cap-$name.port" ] && break; sleep 0.1; done
  printf -v "${name}_port" '%s' "$(cat "$work/cap-$name.port")"
}

# add_printer NAME DRIVER URI [options]
add_printer() {
  local name=$1 driver=$2 uri=$3
  shift 3
  app add -d "$name" -m "$driver" -v "$uri" "$@" >/dev/null || fail "cannot add $name"
}

# submit PRINTER FILE [options]: prints the job id.
submit() {
  local printer=$1 file=$2
  shift 2
  local out
  out=$(app submit -d "$printer" "$@" "$file") || return 1
  echo "${out##*-}"
}

# job_state PRINTER ID: pending, processing, completed, aborted, canceled, ...
job_state() {
  app jobs -d "$1" | awk -v id="$2" '$1 == id { print $2 }'
}

# wait_job PRINTER ID [SECONDS]: waits for the job to end; prints its state.
wait_job() {
  local state=""
  for _ in $(seq $((${3:-60} * 5))); do
    state=$(job_state "$1" "$2")
    case "$state" in completed|aborted|canceled) echo "$state"; return 0;; esac
    sleep 0.2
  done
  echo "${state:-unknown}"
}

# wait_captures NAME COUNT: waits for COUNT finished connections.
wait_captures() {
  for _ in $(seq 150); do
    [ "$(ls "$work/cap-$1" | grep -c '\.bin$' || true)" -ge "$2" ] && return 0
    sleep 0.2
  done
  fail "$1: expected $2 captures, have $(ls "$work/cap-$1")"
}
capture() { ls "$work/cap-$1"/capture-*.bin | sort | sed -n "${2}p"; }
clear_captures() { rm -f "$work/cap-$1"/capture-*.bin; }
# print_one PRINTER FILE [options]: prints a job, waits for it and for its
# capture, and sets $captured to the capture's path.
declare -A seen=()
captured=""
print_one() {
  local printer=$1 file=$2 id state
  shift 2
  id=$(submit "$printer" "$file" "$@") || fail "$printer: submit $file $*"
  state=$(wait_job "$printer" "$id")
  [ "$state" = completed ] || fail "$printer: $file $* ended $state"
  seen[$printer]=$((${seen[$printer]:-0} + 1))
  wait_captures "$printer" "${seen[$printer]}"
  captured=$(capture "$printer" "${seen[$printer]}")
}

# The documents: the 4 x 6 in test label (three black rectangles) in every
# format, and multi-page PDFs, drawn by Ghostscript from PostScript.
label_rects="36,36,108,108;36,216,252,234;216,360,252,396"
make_docs() {
  local gs=(gs -q -dSAFER -dBATCH -dNOPAUSE -dDEVICEWIDTHPOINTS=288 -dDEVICEHEIGHTPOINTS=432 -dFIXEDMEDIA)
  local ps=$srcdir/../cups/label.ps d=$work/docs
  "${gs[@]}" -sDEVICE=pdfwrite -sOutputFile="$d/label.pdf" "$ps"
  "${gs[@]}" -sDEVICE=pnggray -r203 -sOutputFile="$d/label.png" "$ps"
  "${gs[@]}" -sDEVICE=jpeggray -r203 -dJPEGQ=95 -sOutputFile="$d/label.jpg" "$ps"
  "${gs[@]}" -sDEVICE=pwgraster -r203 -dcupsColorSpace=18 -dcupsBitsPerColor=8 -sOutputFile="$d/label.pwg" "$ps"
  "${gs[@]}" -sDEVICE=pwgraster -r203 -dcupsColorSpace=3 -dcupsBitsPerColor=1 -sOutputFile="$d/label-1bit.pwg" "$ps"
  "${gs[@]}" -sDEVICE=urf -r203 -dcupsColorSpace=18 -dcupsBitsPerColor=8 -sOutputFile="$d/label.urf" "$ps" 2>/dev/null || true
  "${gs[@]}" -sDEVICE=pdfwrite -sOutputFile="$d/labels3.pdf" "$srcdir/../cups/labels3.ps"
  gs -q -dSAFER -dBATCH -dNOPAUSE -dDEVICEWIDTHPOINTS=288 -dDEVICEHEIGHTPOINTS=432 -dFIXEDMEDIA -r300 \
    -sDEVICE=pwgraster -dcupsColorSpace=18 -dcupsBitsPerColor=8 -sOutputFile="$d/label-300dpi.pwg" "$ps"
  # A long job: 30 pages of 4 x 13 in, each mostly gray (large raw bitmaps).
  {
    echo "%!PS"; echo "<< /PageSize [288 936] >> setpagedevice"
    for n in $(seq 30); do echo "0.5 setgray 0 0 288 936 rectfill 0 setgray 36 36 72 72 rectfill showpage"; done
  } > "$d/long.ps"
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$d/long.pdf" "$d/long.ps"
  # Flat gray (value 140): a threshold at 128 leaves it white, at 155 black.
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r203 -dDEVICEWIDTHPOINTS=144 -dDEVICEHEIGHTPOINTS=72 \
    -dFIXEDMEDIA -sOutputFile="$d/gray.png" -c "0.549 setgray 0 0 144 72 rectfill showpage"
  chmod -R a+rX "$d"
}

# check_capture FILE [label-check options]
check_capture() { "$check" "$@" || fail "capture $1 does not hold what was expected"; }

section_formats() {
  start_server
  start_printer zpl
  start_printer tspl
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
  add_printer tspl quillon_tspl_203dpi "socket://127.0.0.1:$tspl_port"
  local -A darkness=([zpl]=15 [tspl]=8) compression=([zpl]=z64 [tspl]=raw)
  local formats=(label.pwg label-1bit.pwg label.png label.jpg label.pdf)
  [ -s "$work/docs/label.urf" ] && formats+=(label.urf)
  for printer in zpl tspl; do
    local n=0
    for doc in "${formats[@]}" labels3.pdf; do
      local id state
      id=$(submit "$printer" "$work/docs/$doc" -o copies=2) || fail "$printer: submit $doc"
      state=$(wait_job "$printer" "$id")
      [ "$state" = completed ] || fail "$printer: $doc ended $state"
      n=$((n + 1))
      wait_captures "$printer" "$n"
      local pages=1 picture=(--rects "$label_rects")
      [ "$doc" = labels3.pdf ] && { pages=3; picture=(); }
      check_capture "$(capture "$printer" "$n")" --language "$printer" --labels "$pages" \
        --printed $((pages * 2)) --copies 2 --graphic 812x1218 --darkness "${darkness[$printer]}" --speed 4 \
        --compression "${compression[$printer]}" "${picture[@]}"
    done
  done
  # Raw documents in the printer's language pass through, once per copy.
  # (The captures begin with the application's status queries: not part of the document.)
  perl -0777 -pe 's/\A(?:~HS|\e!\?|\r|\n)+//' "$(capture zpl 1)" > "$work/docs/label.zpl"
  perl -0777 -pe 's/\A(?:~HS|\e!\?|\r|\n)+//' "$(capture tspl 1)" > "$work/docs/label.tspl"
  chmod a+r "$work/docs/label.zpl" "$work/docs/label.tspl"
  clear_captures zpl
  local id
  id=$(submit zpl "$work/docs/label.zpl" -o copies=3 -o document-format=application/x-zpl)
  [ "$(wait_job zpl "$id")" = completed ] || fail "raw ZPL job"
  wait_captures zpl 1
  check_capture "$(capture zpl 1)" --labels 3 --printed 6
  perl -0777 -pe 's/\A(?:~HS|\e!\?|\r|\n)+//' "$(capture zpl 1)" | cmp - <(cat "$work/docs/label.zpl"{,,}) ||
    fail "raw ZPL was changed on its way"
  # A 300 dpi page is refused: the job aborts with a reason, nothing is printed.
  id=$(submit zpl "$work/docs/label-300dpi.pwg") || fail "submit a 300 dpi page"
  [ "$(wait_job zpl "$id")" = aborted ] || fail "a 300 dpi page did not end the job"
  cat > "$work/reason.test" <<'TEST'
{
  NAME "Reason of the refused page"
  OPERATION Get-Job-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR integer job-id $job
  STATUS successful-ok
  EXPECT job-state-reasons WITH-VALUE document-unprintable-error
}
TEST
  ipptool -q -d job="$id" "ipp://127.0.0.1:$port/ipp/print/zpl" "$work/reason.test" ||
    fail "no document-unprintable-error for a 300 dpi page"
  # A TSPL document is no format of a ZPL printer: refused, or the job aborts
  # and nothing reaches the printer.
  if id=$(submit zpl "$work/docs/label.tspl" 2>/dev/null); then
    state=$(wait_job zpl "$id")
    [ "$state" = aborted ] || fail "a TSPL document on a ZPL printer ended $state"
  fi
  sleep 1
  [ "$(ls "$work/cap-zpl" | grep -c '\.bin$' || true)" -eq 1 ] || fail "a TSPL document reached a ZPL printer"
}

# make_images: PNG and JPEG test pictures. Each holds a black frame 4 pt
# wide at its edges and a black square of 36 pt in its top-left corner, drawn
# by Ghostscript at the resolution that the file then states:
#   tall.png 2 x 4 in at 203 dpi (406 x 812), wide.png 4 x 2 in (812 x 406),
#   big.png 8 x 12 in at 50 dpi (400 x 600), fine.jpg 4 x 6 in at 406 dpi
#   (1624 x 2436); and two files whose headers claim 60000 x 60000 pixels.
make_images() {
  local d=$work/docs
  picture() {  # picture FILE DEVICE WIDTH_PT HEIGHT_PT DPI
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE="$2" -r"$5" -dDEVICEWIDTHPOINTS="$3" -dDEVICEHEIGHTPOINTS="$4" \
      -dFIXEDMEDIA -dJPEGQ=95 -sOutputFile="$d/$1" \
      -c "0 setgray 0 0 $3 4 rectfill 0 $4 4 sub $3 4 rectfill 0 0 4 $4 rectfill $3 4 sub 0 4 $4 rectfill" \
      -c "0 $4 36 sub 36 36 rectfill showpage"
  }
  picture tall.png pnggray 144 288 203
  picture wide.png pnggray 288 144 203
  picture big.png pnggray 576 864 50
  picture fine.jpg jpeggray 288 432 406
  picture small.jpg jpeggray 72 72 72
  # A 1-bit gray PNG of 60000 x 60000 pixels whose data holds the first rows
  # only (as small as an attacker likes); a JPEG whose frame header says
  # 60000 x 60000 (the size fields of a small JPEG's SOF0 rewritten).
  python3 - "$d" <<'PY'
import struct, sys, zlib
d = sys.argv[1]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
rows = zlib.compress(b"\x00" * (1 + 7500) * 2000, 9)
with open(d + "/huge.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 60000, 60000, 1, 0, 0, 0, 0))
            + chunk(b"IDAT", rows) + chunk(b"IEND", b""))
data = bytearray(open(d + "/small.jpg", "rb").read())
at = data.index(b"\xff\xc0")
data[at + 5:at + 9] = struct.pack(">HH", 60000, 60000)
open(d + "/huge.jpg", "wb").write(bytes(data))
PY
  chmod -R a+rX "$d"
}

# Images on the 4 x 6 in label (812 x 1218 dots): print-scaling and
# orientation-requested, and images far larger than any label.
section_images() {
  command -v python3 >/dev/null || { echo "python3 is missing"; exit 77; }
  make_images
  start_server
  start_printer zpl
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
  # Worked out by hand: tall.png is 406 x 812 dots at its own size; wide.png
  # too once turned onto the tall label (its top-left corner then lies at the
  # bottom left). Fit scales it to 609 x 1218 (x from 101); fill to 812 x
  # 1624, cropped to the label; auto and auto-fit leave an image that fits
  # at its size, centred (203, 203); big.png (8 x 12 in) does not fit, so
  # auto scales it to the label (same shape: fit and fill agree), its square
  # then 51 dots wide; fine.jpg is the label at its own size.
  local centred=203,203,609,1015 fitted=101,0,710,1218 whole=0,0,812,1218
  local cases=(
    "tall.png auto $centred 220,220,290,290"
    "tall.png auto-fit $centred 220,220,290,290"
    "tall.png fit $fitted 118,17,230,130"
    "tall.png fill $whole 0,0,0,0"
    "tall.png none $centred 220,220,290,290"
    "wide.png auto $centred 220,930,290,1000"
    "wide.png auto-fit $centred 220,930,290,1000"
    "wide.png fit $fitted 118,1088,230,1201"
    "wide.png fill $whole 0,0,0,0"
    "wide.png none $centred 220,930,290,1000"
    "big.png auto $whole 12,12,45,45"
    "big.png auto-fit $whole 12,12,45,45"
    "fine.jpg auto $whole 20,20,95,95"
  )
  for row in "${cases[@]}"; do
    set -- $row
    print_one zpl "$work/docs/$1" -o print-scaling="$2"
    echo "$1 print-scaling=$2"
    check_capture "$captured" --labels 1 --graphic 812x1218 --extent "$3" --solid "$4"
  done
  # orientation-requested as asked: a tall image laid landscape is turned
  # counter-clockwise (812 x 406 dots, centred), its top-left square then at
  # the bottom left.
  print_one zpl "$work/docs/tall.png" -o orientation-requested=4 -o print-scaling=none
  check_capture "$captured" --labels 1 --extent 0,406,812,812 --solid 15,725,90,800

  # Headers claiming 60000 x 60000 pixels: refused before decoding, nothing
  # printed, and the printer prints the next job.
  cat > "$work/reason.test" <<'TEST'
{
  NAME "Reason of the refused image"
  OPERATION Get-Job-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR integer job-id $job
  STATUS successful-ok
  EXPECT job-state-reasons WITH-VALUE document-unprintable-error
}
TEST
  local before id
  for doc in huge.png huge.jpg; do
    before=$(cat "$work/cap-zpl"/capture-*.bin 2>/dev/null | perl -0777 -ne 's/(?:~HS|\r|\n)+//g; print length')
    id=$(submit zpl "$work/docs/$doc") || fail "submit $doc"
    [ "$(wait_job zpl "$id" 20)" = aborted ] || fail "$doc: the job did not abort"
    ipptool -q -d job="$id" "ipp://127.0.0.1:$port/ipp/print/zpl" "$work/reason.test" ||
      fail "$doc: no document-unprintable-error"
    print_one zpl "$work/docs/tall.png"
    check_capture "$captured" --labels 1
    # Everything the printer received since, but the status queries, is that one label.
    local after label
    after=$(cat "$work/cap-zpl"/capture-*.bin | perl -0777 -ne 's/(?:~HS|\r|\n)+//g; print length')
    label=$(perl -0777 -ne 's/(?:~HS|\r|\n)+//g; print length' "$captured")
    [ $((after - before)) -eq "$label" ] || fail "$doc: $((after - before - label)) bytes reached the printer"
  done
}

section_settings() {
  start_server
  start_printer zpl
  start_printer tspl
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
  add_printer tspl quillon_tspl_203dpi "socket://127.0.0.1:$tspl_port"
  # Job darkness and speed on top of the printer's configured darkness.
  print_one zpl "$work/docs/label.png" -o print-darkness=50 -o print-speed=15240
  check_capture "$captured" --darkness 30 --speed 6 --rects "$label_rects"
  app modify -d zpl -o printer-darkness-configured=0 -o print-speed-default=5080 >/dev/null
  print_one zpl "$work/docs/label.png"
  check_capture "$captured" --darkness 0 --speed 2
  # Continuous media: ^MNN (the media-col PAPPL's command line makes of it).
  print_one zpl "$work/docs/label.png" -o media=oe_4x6-label_4x6in -o media-tracking=continuous
  grep -aq '\^MNN\^XA' "$captured" || fail "zpl: continuous media not stated"
  # A named size and a custom size: the label shrinks to it.
  print_one zpl "$work/docs/label.pdf" -o media=oe_2x1-label_2x1in
  check_capture "$captured" --graphic 406x203
  # (A custom size goes as a media-col, as clients send it.)
  print_one zpl "$work/docs/label.pdf" -o media=custom_60x40mm_60x40mm -o media-source=main-roll
  check_capture "$captured" --graphic 480x320
  # Print modes on flat gray 140: threshold 128 leaves it blank, 155 fills it,
  # a dither half fills it; high quality picks the dither when no mode is given.
  local -A ink=([threshold-128]=0,0.001 [threshold-155]=0.98,1 [dither-8x8]=0.3,0.7)
  for mode in threshold-128 threshold-155 dither-8x8; do
    print_one tspl "$work/docs/gray.png" -o media=oe_2x1-label_2x1in -o quillon-print-mode=$mode
    check_capture "$captured" --ink "${ink[$mode]}"
  done
  print_one tspl "$work/docs/gray.png" -o media=oe_2x1-label_2x1in -o print-quality=high
  check_capture "$captured" --ink 0.3,0.7
  # The zlib BITMAP is a printer setting of TSPL printers, off by default.
  app modify -d tspl -o quillon-zlib-bitmap-default=true >/dev/null
  print_one tspl "$work/docs/label.pwg"
  check_capture "$captured" --compression zlib --rects "$label_rects"
}

section_concurrency() {
  start_server
  start_printer zpl
  start_printer tspl
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
  add_printer tspl quillon_tspl_203dpi "socket://127.0.0.1:$tspl_port"
  # 20 jobs at once, 10 per printer, in the spooled formats.
  local docs=(label.png label.jpg label.pdf labels3.pdf label.png) i=0 expected=0
  for printer in zpl tspl; do
    for n in $(seq 10); do
      doc=${docs[$((n % 5))]}
      submit "$printer" "$work/docs/$doc" > "$work/job-$printer-$n" &
      pids+=($!)
    done
  done
  wait "${pids[@]:2}" || fail "a submission failed"
  for printer in zpl tspl; do
    for n in $(seq 10); do
      state=$(wait_job "$printer" "$(cat "$work/job-$printer-$n")" 120)
      [ "$state" = completed ] || fail "$printer job $n ended $state"
    done
    # PAPPL keeps the connection open while jobs are queued: count labels, not connections.
    for _ in $(seq 150); do ls "$work/cap-$printer" | grep -q '\.part$' || break; sleep 0.2; done
    local total=0
    for f in "$work/cap-$printer"/capture-*.bin; do
      out=$("$check" "$f" --language "$printer") || fail "$f: $out"
      total=$((total + $(echo "$out" | sed -E 's/.* ([0-9]+) labels printed.*/\1/')))
    done
    [ "$total" -eq 14 ] || fail "$printer: $total labels printed, expected 14"
  done
}

section_cancel() {
  start_server
  # A printer that takes 150 KB/s: each raw 4 x 13 in label is about 270 KB.
  start_printer tspl --rate 150000
  add_printer tspl quillon_tspl_203dpi "socket://127.0.0.1:$tspl_port"
  local id
  id=$(submit tspl "$work/docs/long.pdf" -o media=oe_4x13-label_4x13in)
  for _ in $(seq 150); do
    size=$(cat "$work/cap-tspl"/capture-*.part 2>/dev/null | wc -c)
    [ "$size" -gt 400000 ] && break
    sleep 0.2
  done
  app cancel -d tspl -j "$id" >/dev/null || fail "cancel"
  [ "$(wait_job tspl "$id" 60)" = canceled ] || fail "the job was not canceled"
  wait_captures tspl 1
  out=$("$check" "$(capture tspl 1)" --language tspl) || fail "a canceled job left a partial label: $out"
  formats=$(echo "$out" | awk '{print $2}')
  [ "$formats" -ge 1 ] && [ "$formats" -lt 30 ] || fail "$formats labels of 30 after the cancel"
}

section_offline() {
  start_server
  # A port with nobody listening: the printer is off.
  start_printer probe
  kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null || true
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$probe_port"
  local id
  id=$(submit zpl "$work/docs/label.png")
  sleep 6
  state=$(job_state zpl "$id")
  case "$state" in pending|processing) ;; *) fail "job $state while the printer is off";; esac
  # The server keeps answering meanwhile.
  local start end
  start=$(date +%s%N)
  ipptool -q "ipp://127.0.0.1:$port/ipp/print/zpl" get-printer-attributes.test || fail "Get-Printer-Attributes"
  app printers >/dev/null || fail "printers"
  end=$(date +%s%N)
  [ $(((end - start) / 1000000)) -lt 3000 ] || fail "the server took $(((end - start) / 1000000)) ms to answer"
  # The printer comes on: the job prints.
  rm -rf "$work/cap-zpl"
  start_printer zpl --port "$probe_port"
  [ "$(wait_job zpl "$id" 60)" = completed ] || fail "the job did not print once the printer was on"
  wait_captures zpl 1
  check_capture "$(capture zpl 1)" --labels 1 --rects "$label_rects"
}

section_restart() {
  start_server
  start_printer zpl
  start_printer tspl
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
  add_printer tspl quillon_tspl_203dpi "socket://127.0.0.1:$tspl_port"
  app modify -d zpl -o printer-darkness-configured=80 -o print-speed-default=15240 \
    -o quillon-print-mode-default=dither-16x16 >/dev/null
  app modify -d tspl -o quillon-zlib-bitmap-default=true >/dev/null
  # Media defaults by Set-Printer-Attributes (PAPPL 1.3.1's "modify -o media=..."
  # puts media-default in the wrong attribute group).
  cat > "$work/media.test" <<'TEST'
{
  NAME "Set media defaults"
  OPERATION Set-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  GROUP printer-attributes-tag
  ATTR collection media-col-default {
    MEMBER collection media-size {
      MEMBER integer x-dimension $width
      MEMBER integer y-dimension $length
    }
    MEMBER keyword media-size-name $media
    MEMBER keyword media-tracking $tracking
    MEMBER keyword media-source main-roll
  }
  STATUS successful-ok
}
TEST
  ipptool -t -d width=7620 -d length=5080 -d media=oe_3x2-label_3x2in -d tracking=gap \
    "ipp://127.0.0.1:$port/ipp/print/zpl" "$work/media.test" >/dev/null || fail "set zpl media"
  ipptool -t -d width=10160 -d length=15240 -d media=oe_4x6-label_4x6in -d tracking=continuous \
    "ipp://127.0.0.1:$port/ipp/print/tspl" "$work/media.test" >/dev/null || fail "set tspl media"
  stop_server
  start_server
  [ "$(app printers | sort | tr '\n' ' ')" = "tspl zpl " ] || fail "printers after restart: $(app printers)"
  cat > "$work/attrs.test" <<'TEST'
{
  NAME "Settings kept"
  OPERATION Get-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  STATUS successful-ok
  EXPECT printer-darkness-configured WITH-VALUE 80
  EXPECT quillon-print-mode-default WITH-VALUE dither-16x16
  EXPECT media-default WITH-VALUE oe_3x2-label_3x2in
  # (PAPPL 1.3.1 reports the speed default as printer-speed-default.)
  EXPECT printer-speed-default WITH-VALUE 15240
}
TEST
  ipptool -tv "ipp://127.0.0.1:$port/ipp/print/zpl" "$work/attrs.test" > "$work/attrs.out" ||
    { grep -E "EXPECTED|GOT|FAIL" "$work/attrs.out"; fail "zpl settings lost"; }
  local id
  id=$(submit zpl "$work/docs/label.png")
  wait_job zpl "$id" >/dev/null
  wait_captures zpl 1
  check_capture "$(capture zpl 1)" --darkness 24 --speed 6 --graphic 609x406
  id=$(submit tspl "$work/docs/label.pwg")
  wait_job tspl "$id" >/dev/null
  wait_captures tspl 1
  check_capture "$(capture tspl 1)" --compression zlib
  grep -aq "GAP 0.000,0.000" "$(capture tspl 1)" || fail "tspl: continuous media lost"
  grep -aq '\^MNY\^XA' "$(capture zpl 1)" || fail "zpl: labels with gaps lost"
}

section_web() {
  command -v chromium >/dev/null || { echo "chromium is not installed"; exit 77; }
  start_server
  start_printer zpl
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
  local id
  id=$(submit zpl "$work/docs/label.png")
  wait_job zpl "$id" >/dev/null
  # dom PATH: the page as headless chromium builds it.
  dom() {
    local profile
    profile=$(mktemp -d "$work/chromium.XXXXXX")
    chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
      --disable-background-networking --disable-component-update --disable-sync \
      --user-data-dir="$profile" --dump-dom "http://127.0.0.1:$port$1" 2>/dev/null
  }
  dom / | grep -q 'href="/zpl/last-label"' || fail "no Last Label link on the home page"
  dom /zpl/printing | grep -q 'name="quillon-print-mode"' || fail "no print mode on the printing defaults page"
  dom /zpl/printing | grep -q 'name="print-darkness"' || fail "no darkness on the printing defaults page"
  dom /zpl/printing | grep -q 'name="print-speed"' || fail "no speed on the printing defaults page"
  dom /zpl/media > "$work/media.html"
  for field in size tracking top-offset left-offset custom-width; do
    grep -q "name=\"ready0-$field\"" "$work/media.html" || fail "no $field on the media page"
  done
  dom /zpl/last-label | grep -q 'id="last-label"' || fail "no picture on the last label page"
  # The picture is a PNG of the whole 4 x 6 in label.
  curl -s "http://127.0.0.1:$port/zpl/last-label.png" -o "$work/last.png"
  [ "$(head -c 8 "$work/last.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "the picture is no PNG"
  [ "$(od -An -tu1 -j16 -N8 "$work/last.png" | tr -s ' ')" = " 0 0 3 48 0 0 4 192" ] || fail "picture size"
  # Every page the home and printer pages link to answers (no avahi-daemon here).
  local pages
  pages=$(for start in / /zpl/; do curl -s "http://127.0.0.1:$port$start"; done |
    grep -o 'href="[^"#]*"' | sed 's/^href="//; s/"$//; s|^http://127.0.0.1:[0-9]*||' | grep '^/' | sort -u)
  [ "$(echo "$pages" | wc -l)" -ge 8 ] || fail "too few pages linked: $pages"
  for page in $pages; do
    code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port$page")
    case "$code" in 200|301|302|303) ;; *) fail "$page answered $code";; esac
  done
  kill -0 "$server_pid" || fail "the server died on a web page"
  # Without avahi-daemon, the Add Printer page works and adds a printer.
  dom /addprinter | grep -q 'name="printer_name"' || fail "no Add Printer form"
  kill -0 "$server_pid" || fail "the server died on the Add Printer page"
  local jar=$work/cookies form
  form=$(curl -s -c "$jar" -b "$jar" "http://127.0.0.1:$port/addprinter")
  session=$(echo "$form" | grep -o 'name="session" value="[^"]*"' | sed 's/.*value="//; s/"$//')
  curl -s -c "$jar" -b "$jar" -o /dev/null "http://127.0.0.1:$port/addprinter" \
    --data-urlencode "session=$session" --data-urlencode "printer_name=web" \
    --data-urlencode "device_uri=other" --data-urlencode "other_uri=socket://127.0.0.1:$zpl_port" \
    --data-urlencode "driver_name=quillon_tspl_203dpi"
  app printers | grep -qx web || fail "the Add Printer form did not add the printer"
}

section_ipptool() {
  command -v ipptool >/dev/null || { echo "ipptool is not installed"; exit 77; }
  start_server
  start_printer zpl
  start_printer tspl
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
  add_printer tspl quillon_tspl_203dpi "socket://127.0.0.1:$tspl_port"
  # The standard files and the documents they print, side by side.
  local t=$work/ipptool
  mkdir -p "$t"
  cp /usr/share/cups/ipptool/ipp-1.1.test /usr/share/cups/ipptool/ipp-2.0.test \
    /usr/share/cups/ipptool/ipp-everywhere.test "$t/"
  for name in color gray; do cp "$work/docs/label.jpg" "$t/$name.jpg"; done
  for name in document-a4 document-letter; do cp "$work/docs/labels3.pdf" "$t/$name.pdf"; done
  cp "$work/docs/label.pdf" "$t/testfile.pdf"
  local status=0
  for printer in zpl tspl; do
    for file in ipp-1.1.test ipp-2.0.test ipp-everywhere.test; do
      (cd "$t" && ipptool -t -I -f testfile.pdf -d filetype=application/pdf \
        "ipp://127.0.0.1:$port/ipp/print/$printer" "$file") > "$work/$printer-$file.out" 2>&1 || true
      grep -E '\[(PASS|FAIL|SKIP)\]' "$work/$printer-$file.out" | sed 's/^ *//' > "$work/$printer-$file.results"
      echo "$printer $file: $(grep -c PASS "$work/$printer-$file.results") pass," \
        "$(grep -c FAIL "$work/$printer-$file.results") fail, $(grep -c SKIP "$work/$printer-$file.results") skip"
      # Every failure must be one listed as PAPPL 1.3.1's own.
      while read -r test_name; do
        grep -qxF "$file: $test_name" "$srcdir/ipptool-known-failures.txt" ||
          { echo "unexpected failure: $file: $test_name"; grep -A12 -F "$test_name" "$work/$printer-$file.out" | head -30; status=1; }
      done < <(grep '\[FAIL\]' "$work/$printer-$file.results" | sed 's/ *\[FAIL\] *$//')
    done
  done
  return $status
}

make_docs 2>/dev/null
"section_$section"
echo "PASS: $section"
