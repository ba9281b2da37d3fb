#!/usr/bin/env bash
# End-to-end tests of quillon-printer-app: the real server, run as a normal
# user with a private HOME, XDG_CONFIG_HOME, TMPDIR and spool directory,
# listening on a free loopback port, printing to socket printers
# (capture-printer) whose captures label-check reads with the preview reader.
#
#   app_e2e.sh SECTION APP CAPTURE_PRINTER LABEL_CHECK SOURCE_DIR [PRINTER_SIM]
#
# Sections: formats images settings concurrency cancel offline restart web ipptool
# raster printers churn hostile hostile_images pdf_limits recreate stopwait
# (stopwait needs PRINTER_SIM).
# Exit status 77 means "skipped" (a tool the section needs is missing).
set -euo pipefail
section=$1 app=$2 printer_bin=$3 check=$4 srcdir=$5 sim=${6:-}
# (The server, printers and job helpers.)
source "$srcdir/e2e_lib.sh"

# renderers: the pids of the server's PDF renderer children (pdftoppm).
renderers() { [ -n "$server_pid" ] && pgrep -P "$server_pid" -x pdftoppm || true; }
# wait_renderer: waits until the server runs a renderer; prints its pid.
wait_renderer() {
  for _ in $(seq 100); do
    local pid
    pid=$(renderers | head -n 1)
    [ -n "$pid" ] && { echo "$pid"; return 0; }
    sleep 0.1
  done
  return 1
}
# gone_within MS PID...: waits until none of the processes exists; prints the ms taken.
gone_within() {
  local limit=$1 start
  shift
  start=$(date +%s%N)
  while :; do
    local alive=0
    for pid in "$@"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    local ms=$((($(date +%s%N) - start) / 1000000))
    [ $alive -eq 0 ] && { echo "$ms"; return 0; }
    [ "$ms" -gt "$limit" ] && { echo "$ms"; return 1; }
    sleep 0.02
  done
}
# job_says PRINTER ID WORDS: the job's state reasons or message holds WORDS.
job_says() {
  cat > "$work/job.test" <<'TEST'
{
  OPERATION Get-Job-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR integer job-id $job
  STATUS successful-ok
  DISPLAY job-state-reasons
  DISPLAY job-state-message
}
TEST
  ipptool -t -v -d job="$2" "ipp://127.0.0.1:$port/ipp/print/$1" "$work/job.test" > "$work/job.out" 2>&1 || true
  grep -q -- "$3" "$work/job.out"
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
  job_has_reason zpl "$id" document-unprintable-error || fail "no document-unprintable-error for a 300 dpi page"
  # A TSPL document is no format of a ZPL printer: refused, or the job aborts
  # and nothing reaches the printer.
  if id=$(submit zpl "$work/docs/label.tspl" 2>/dev/null); then
    state=$(wait_job zpl "$id")
    [ "$state" = aborted ] || fail "a TSPL document on a ZPL printer ended $state"
  fi
  # Nothing of it is on its way either: every connection accepted, none but
  # the raw job's, finished or still open, holds print data.
  wait_accepted zpl
  [ "$(print_data zpl | wc -l)" -eq 1 ] || fail "a TSPL document reached a ZPL printer: $(print_data zpl)"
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
  picture tall.pdf pdfwrite 144 288 203
  picture wide.pdf pdfwrite 288 144 203
  picture big.pdf pdfwrite 576 864 203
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
  # then 51 dots wide; fine.jpg is the label at its own size. PDF pages of
  # the same sizes land the same way (big.pdf filled: at half size, placed).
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
    # PDF pages alike: placed at their own size, or fitted by the renderer.
    "tall.pdf auto $centred 220,220,290,290"
    "tall.pdf auto-fit $centred 220,220,290,290"
    "tall.pdf fit $fitted 118,17,230,130"
    "tall.pdf fill $whole 0,0,0,0"
    "tall.pdf none $centred 220,220,290,290"
    "wide.pdf auto $centred 220,930,290,1000"
    "wide.pdf none $centred 220,930,290,1000"
    "wide.pdf fit $fitted 118,1088,230,1201"
    "big.pdf auto $whole 12,12,45,45"
    "big.pdf auto-fit $whole 12,12,45,45"
    "big.pdf fill $whole 12,12,45,45"
  )
  for row in "${cases[@]}"; do
    set -- $row
    print_one zpl "$work/docs/$1" -o print-scaling="$2"
    echo "$1 print-scaling=$2"
    check_capture "$captured" --labels 1 --graphic 812x1218 --extent "$3" --solid-box "$4"
  done
  # orientation-requested as asked: a tall image laid landscape is turned
  # counter-clockwise (812 x 406 dots, centred), its top-left square then at
  # the bottom left.
  print_one zpl "$work/docs/tall.png" -o orientation-requested=4 -o print-scaling=none
  check_capture "$captured" --labels 1 --extent 0,406,812,812 --solid-box 15,725,90,800

  # Headers claiming 60000 x 60000 pixels: refused before decoding, nothing
  # printed, and the printer prints the next job.
  local before id
  for doc in huge.png huge.jpg; do
    before=$(cat "$work/cap-zpl"/capture-*.bin 2>/dev/null | perl -0777 -ne 's/(?:~HS|\r|\n)+//g; print length')
    id=$(submit zpl "$work/docs/$doc") || fail "submit $doc"
    [ "$(wait_job zpl "$id" 20)" = aborted ] || fail "$doc: the job did not abort"
    job_has_reason zpl "$id" document-unprintable-error || fail "$doc: no document-unprintable-error"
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
  cat > "$work/completed-jobs.test" <<'TEST'
{
  NAME "Completed jobs"
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword which-jobs $which
  ATTR keyword requested-attributes job-id
  STATUS successful-ok
}
TEST
  # 20 jobs at once, 10 per printer: the spooled formats, and raster that
  # arrives while the printer prints another job.
  local docs=(label.png label.jpg label.pdf labels3.pdf label.pwg) i=0 expected=0
  for printer in zpl tspl; do
    for n in $(seq 10); do
      doc=${docs[$((n % 5))]}
      submit "$printer" "$work/docs/$doc" > "$work/job-$printer-$n" &
      pids+=($!)
    done
  done
  wait "${pids[@]:2}" || fail "a submission failed"
  burst_done job 10 14
  # 20 PWG raster jobs at once, which PAPPL alone refuses while the printer
  # prints another: all print, and Get-Printer-Attributes answers meanwhile.
  local subs=() answered=0
  for printer in zpl tspl; do
    for n in $(seq 10); do
      submit "$printer" "$work/docs/label.pwg" > "$work/pwg-$printer-$n" &
      subs+=($!)
    done
  done
  running() { local p; for p in "${subs[@]}"; do kill -0 "$p" 2>/dev/null && return 0; done; return 1; }
  while running; do
    ipptool -q "ipp://127.0.0.1:$port/ipp/print/zpl" get-printer-attributes.test ||
      fail "Get-Printer-Attributes failed during the PWG jobs"
    answered=$((answered + 1))
  done
  wait "${subs[@]}" || fail "a PWG submission failed"
  echo "Get-Printer-Attributes answered $answered times during the PWG jobs"
  burst_done pwg 20 10
}

# burst_done PREFIX JOBS LABELS: the ten jobs of each printer in the files
# PREFIX-PRINTER-N completed, the printer lists JOBS completed jobs with
# none twice, and received LABELS labels (its captures are then cleared).
burst_done() {
  local prefix=$1 jobs=$2 labels=$3 printer n state ids out f
  for printer in zpl tspl; do
    for n in $(seq 10); do
      state=$(wait_job "$printer" "$(cat "$work/$prefix-$printer-$n")" 120)
      [ "$state" = completed ] || fail "$printer $prefix job $n ended $state"
    done
    # Each job ended once: a job that two threads ran would be listed twice.
    ids=$(ipptool -tv "ipp://127.0.0.1:$port/ipp/print/$printer" -d which=completed "$work/completed-jobs.test" |
          sed -n 's/^ *job-id (integer) = //p' | sort -n)
    [ "$(echo "$ids" | wc -l)" -eq "$jobs" ] && [ -z "$(echo "$ids" | uniq -d)" ] ||
      fail "$printer: completed jobs listed as" $ids
    # PAPPL keeps the connection open while jobs are queued: count labels, not connections.
    for _ in $(seq 150); do ls "$work/cap-$printer" | grep -q '\.part$' || break; sleep 0.2; done
    local total=0
    for f in "$work/cap-$printer"/capture-*.bin; do
      out=$("$check" "$f" --language "$printer") || fail "$f: $out"
      total=$((total + $(echo "$out" | sed -E 's/.* ([0-9]+) labels printed.*/\1/')))
    done
    [ "$total" -eq "$labels" ] || fail "$printer: $total labels printed, expected $labels"
    rm -f "$work/cap-$printer"/capture-*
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
  # The picture is a PNG of the whole 4 x 6 in label (812 x 1218 dots at 203
  # dpi) as it leaves the printer (turned by 180 degrees), showing the test
  # label's rectangles.
  curl -s "http://127.0.0.1:$port/zpl/last-label.png" -o "$work/last.png"
  [ "$(head -c 8 "$work/last.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "the picture is no PNG"
  "$check" "$work/last.png" --size 812x1218 --turned 1 --rects "$label_rects" || fail "the Last Label picture"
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
  # PAPPL counts printer-up-time in whole seconds from the printer's start:
  # the standard files expect it above 0.
  cat > "$work/uptime.test" <<'TEST'
{
  NAME "Up for a second"
  OPERATION Get-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword requested-attributes printer-up-time
  STATUS successful-ok
  EXPECT printer-up-time WITH-VALUE >0
}
TEST
  for printer in zpl tspl; do
    for _ in $(seq 30); do
      ipptool -q "ipp://127.0.0.1:$port/ipp/print/$printer" "$work/uptime.test" && break
      sleep 0.2
    done
  done
  # The allowed failures: "file | test | EXPECTED line" of the known list.
  grep -v '^#' "$srcdir/ipptool-known-failures.txt" | awk -F' [|] ' 'NF >= 4 { print $1 " | " $2 " | " $3 }' \
    > "$work/allowed.txt"
  local status=0
  for printer in zpl tspl; do
    for file in ipp-1.1.test ipp-2.0.test ipp-everywhere.test; do
      local ipptool_status=0
      (cd "$t" && ipptool -t -I -f testfile.pdf -d filetype=application/pdf \
        "ipp://127.0.0.1:$port/ipp/print/$printer" "$file") > "$work/$printer-$file.out" 2>&1 || ipptool_status=$?
      kill -0 "$server_pid" 2>/dev/null || fail "the server died during $printer $file"
      grep -E '\[(PASS|FAIL|SKIP)\]' "$work/$printer-$file.out" | sed 's/^ *//' > "$work/$printer-$file.results"
      # ipptool fails when a test fails; failing with no failed test (no
      # connection, a file it could not run) is a failure of its own.
      if [ "$ipptool_status" -ne 0 ] && ! grep -q '\[FAIL\]' "$work/$printer-$file.results"; then
        echo "ipptool ended with status $ipptool_status and no failed test: $printer $file"
        tail -n 20 "$work/$printer-$file.out"
        status=1
      fi
      echo "$printer $file: $(grep -c PASS "$work/$printer-$file.results") pass," \
        "$(grep -c FAIL "$work/$printer-$file.results") fail, $(grep -c SKIP "$work/$printer-$file.results") skip"
      # Each failed test's "EXPECTED:" lines as "file | test | line"; a failed
      # test without one stands as "file | test | (no EXPECTED line)".
      awk -v file="$file" '
        /\[(PASS|FAIL|SKIP|[0-9]+)\] *$/ {
          if (failed && !expected) print file " | " test " | (no EXPECTED line)"
          test = $0; sub(/^ */, "", test); sub(/ *\[[A-Z0-9]+\] *$/, "", test)
          failed = ($0 ~ /\[FAIL\] *$/); expected = 0; next
        }
        failed && /^ *EXPECTED:/ { line = $0; sub(/^ */, "", line); print file " | " test " | " line; expected = 1 }
        END { if (failed && !expected) print file " | " test " | (no EXPECTED line)" }
      ' "$work/$printer-$file.out" > "$work/$printer-$file.expected"
      while read -r failure; do
        grep -qxF "$failure" "$work/allowed.txt" || { echo "unexpected failure: $failure"; status=1; }
      done < "$work/$printer-$file.expected"
      [ -z "$(grep -E '\[(PASS|FAIL|SKIP)\]' "$work/$printer-$file.results" | head -1)" ] &&
        { echo "$file: ipptool ran no test"; status=1; }
    done
  done
  kill -0 "$server_pid" || fail "the server died during the ipptool tests"
  return $status
}

# Documents a renderer must be kept from: each labelled application/pdf.
make_hostile_docs() {
  local d=$work/docs
  printf '%%!PS\n{} loop\n' > "$d/postscript.pdf"
  # PostScript behind a PDF header line: a program, which pdftoppm does not run.
  printf '%%!PS\n%%%%PDF-1.4 (a program, not a PDF)\n{} loop\n' > "$d/program.pdf"
  # Real PDFs: a 4 x 6 in page drawing a form that draws the next form ten
  # times, twelve deep (10^11 squares: it renders for ever), and a page of
  # 200 x 200 in (40600 x 40600 dots at 203 dpi: 1.6 GB of gray).
  python3 - "$d" <<'PY2'
import sys
d = sys.argv[1]
def pdf(path, page, more):
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page] + more
    out, offsets = b"%PDF-1.4\n", []
    for n, obj in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % n + obj + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1) + b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    open(path, "wb").write(out)
def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
forms = []
for level in range(12):
    last = level == 11
    resources = b"" if last else b" /Resources << /XObject << /X %d 0 R >> >>" % (6 + level)
    forms.append(stream(b"/Type /XObject /Subtype /Form /BBox [0 0 288 432]" + resources,
                        b"0 0 1 1 re f" if last else b"/X Do " * 10))
pdf(d + "/forever.pdf", b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 288 432] /Contents 4 0 R"
    b" /Resources << /XObject << /X 5 0 R >> >> >>", [stream(b"", b"/X Do")] + forms)
pdf(d + "/hungry.pdf", b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 14400 14400] /Contents 4 0 R >>",
    [stream(b"", b"0 g 0 0 72 72 re f")])
PY2
  chmod a+r "$d"/*.pdf
}

section_hostile() {
  command -v python3 >/dev/null || { echo "python3 is missing"; exit 77; }
  make_hostile_docs
  start_server -o pdf-page-seconds=6 -o pdf-memory-mb=160
  start_printer zpl
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
  # Document, job state, words in its reasons or message, labels printed.
  local rows=(
    "postscript.pdf aborted document-format-error 0"
    "program.pdf aborted document-format-error 0"
    "forever.pdf aborted pdf-page-seconds 0"
    "hungry.pdf aborted pdf-memory-mb 0"
    "label.pdf completed job-completed-successfully 1"
  )
  local printed=0
  for row in "${rows[@]}"; do
    read -r doc want words labels <<< "$row"
    local id start state
    start=$(date +%s%N)
    id=$(submit zpl "$work/docs/$doc" -o document-format=application/pdf) || fail "submit $doc"
    state=$(wait_job zpl "$id" 60)
    echo "$doc: $state after $((($(date +%s%N) - start) / 1000000)) ms"
    [ "$state" = "$want" ] || fail "$doc ended $state, expected $want"
    job_says zpl "$id" "$words" || { cat "$work/job.out"; fail "$doc: no '$words'"; }
    [ -z "$(renderers)" ] || fail "$doc left a renderer: $(renderers)"
    printed=$((printed + labels))
    [ "$labels" -gt 0 ] && wait_captures zpl "$printed"
    app printers > /dev/null || fail "the server does not answer after $doc"
  done
  sleep 0.5
  [ "$(ls "$work/cap-zpl" | grep -c '\.bin$' || true)" -eq "$printed" ] || fail "a refused document printed"
  # A document that renders for ever holds the server's one conversion slot
  # (-o conversions=1; the default page limit, so it renders until canceled):
  # another printer's image waits for it, can be canceled while it waits,
  # and prints once the slot is free. The server restarts with its printers.
  stop_server
  start_server -o conversions=1
  start_printer other
  add_printer other quillon_zpl_203dpi "socket://127.0.0.1:$other_port"
  local id pid ms waiting
  id=$(submit zpl "$work/docs/forever.pdf" -o document-format=application/pdf)
  pid=$(wait_renderer) || fail "no renderer started"
  waiting=$(submit other "$work/docs/label.png") || fail "submit to the other printer"
  sleep 1
  [ "$(job_state other "$waiting")" = processing ] || fail "the image did not wait for the slot"
  app cancel -d other -j "$waiting" > /dev/null || fail "cancel the waiting image"
  [ "$(wait_job other "$waiting" 5)" = canceled ] || fail "the waiting image was not canceled"
  waiting=$(submit other "$work/docs/label.png") || fail "submit to the other printer"
  sleep 1
  # (The canceled job's connection may be there, holding a status query at most.)
  ! cat "$work/cap-other"/capture-* 2>/dev/null | grep -aq '\^XA' || fail "the image printed without the slot"
  # The renderer canceled: it is gone at once, and the image prints.
  app cancel -d zpl -j "$id" > /dev/null || fail "cancel"
  ms=$(gone_within 2000 "$pid") || fail "the renderer ran $ms ms after the cancel"
  echo "renderer gone $ms ms after the cancel"
  [ "$(wait_job zpl "$id" 10)" = canceled ] || fail "the job was not canceled"
  [ "$(wait_job other "$waiting" 10)" = completed ] || fail "the image did not print once the slot was free"
  # The server stops while a renderer runs: both gone within 5 s.
  id=$(submit zpl "$work/docs/forever.pdf" -o document-format=application/pdf)
  pid=$(wait_renderer) || fail "no renderer started"
  kill -TERM "$server_pid"
  ms=$(gone_within 5000 "$server_pid" "$pid") || fail "server or renderer alive $ms ms after SIGTERM"
  echo "server and renderer gone $ms ms after SIGTERM"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

# sent_bytes NAME: what the printer received, status queries left out.
sent_bytes() {
  { cat "$work/cap-$1"/capture-*.bin 2>/dev/null || true; } | perl -0777 -ne 's/(?:~HS|\r|\n)+//g; print length'
}

# JPEGs that cost a decoder far more than their size, made from real ones
# with jpegtran's scan scripts: the 4 x 6 in label at 600 dpi made
# progressive, its last scan (the 63rd coefficient alone: a few bytes) then
# repeated until there are 30,000 scans (1.2 MB, 20 s of decoding); a 4 x 30
# in page at 600 dpi, progressive (its coefficients, which a progressive
# decoder keeps whole until the last scan, take 82 MB) and baseline (decoded
# row by row); the 4 x 6 in label at 203 dpi cut short, baseline and
# progressive; and an interlaced PNG of 5000 x 4000 pixels (decoded whole
# before its first row: 20 million pixels), whose data holds the first rows.
make_hostile_images() {
  local d=$work/docs gs=(gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=jpeggray -r600 -dFIXEDMEDIA -dJPEGQ=90)
  "${gs[@]}" -dDEVICEWIDTHPOINTS=288 -dDEVICEHEIGHTPOINTS=432 -sOutputFile="$work/fine.jpg" "$srcdir/../cups/label.ps"
  echo "0: 0-0, 0, 0; 0: 1-62, 0, 0; 0: 63-63, 0, 0;" > "$work/scans.txt"
  jpegtran -scans "$work/scans.txt" -outfile "$work/fine-progressive.jpg" "$work/fine.jpg"
  python3 - "$work/fine-progressive.jpg" "$d/many-scans.jpg" 30000 <<'PY3'
import sys
# The JPEG with its last scan (the SOS segment and its entropy-coded data)
# there count times in all.
data = open(sys.argv[1], "rb").read()
count = int(sys.argv[3])
at, last = 2, None
while data[at + 1] != 0xD9:  # each segment up to the end of the image
    end = at + 2 + int.from_bytes(data[at + 2:at + 4], "big")
    if data[at + 1] == 0xDA:  # a scan's data runs to the next marker (no stuffed 0, no restart)
        while not (data[end] == 0xFF and data[end + 1] != 0 and not 0xD0 <= data[end + 1] <= 0xD7):
            end += 1
        last = (at, end)
    at = end
start, end = last
open(sys.argv[2], "wb").write(data[:end] + data[start:end] * (count - 1) + data[end:])
PY3
  "${gs[@]}" -dDEVICEWIDTHPOINTS=288 -dDEVICEHEIGHTPOINTS=2160 -sOutputFile="$d/long.jpg" \
    -c "0 setgray 36 36 72 72 rectfill showpage"
  jpegtran -progressive -outfile "$d/long-progressive.jpg" "$d/long.jpg"
  jpegtran -progressive -outfile "$work/label-progressive.jpg" "$d/label.jpg"
  local jpeg
  for jpeg in label label-progressive; do
    local from=$d/$jpeg.jpg
    [ -f "$from" ] || from=$work/$jpeg.jpg
    head -c $(($(stat -c %s "$from") * 96 / 100)) "$from" > "$d/cut-$jpeg.jpg"
  done
  python3 - "$d/interlaced.png" <<'PY3'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
rows = zlib.compress(b"\x00" * (1 + 625) * 100, 9)
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 5000, 4000, 1, 0, 0, 0, 1))
                              + chunk(b"IDAT", rows) + chunk(b"IEND", b""))
PY3
  chmod -R a+rX "$d"
}

# Hostile images on a 203 dpi label printer: each ends within 10 s, refused
# with its reason (work beyond the server's bounds: unprintable; a file cut
# short: a format error) and nothing of it sent, and a PNG submitted right
# behind it to the same printer prints. The same long page, baseline, prints.
section_hostile_images() {
  command -v python3 >/dev/null || { echo "python3 is missing"; exit 77; }
  command -v jpegtran >/dev/null || { echo "jpegtran (libjpeg-turbo-progs) is missing"; exit 77; }
  make_hostile_images
  start_server
  start_printer zpl
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
  # Document, job state, a reason it has, words of its reason or message.
  local rows=(
    "many-scans.jpg aborted document-unprintable-error scans"
    "long-progressive.jpg aborted document-unprintable-error baseline"
    "long.jpg completed job-completed-successfully completed"
    "cut-label.jpg aborted document-format-error Premature"
    "cut-label-progressive.jpg aborted document-format-error Premature"
    "interlaced.png aborted document-unprintable-error interlacing"
  )
  local captures=0
  for row in "${rows[@]}"; do
    local doc want reason words id behind="" start state before
    read -r doc want reason words <<< "$row"
    before=$(sent_bytes zpl)
    start=$(date +%s%N)
    id=$(submit zpl "$work/docs/$doc") || fail "submit $doc"
    if [ "$want" != completed ]; then
      behind=$(submit zpl "$work/docs/label.png") || fail "submit the PNG behind $doc"
    fi
    state=$(wait_job zpl "$id" 10)
    echo "$doc: $state after $((($(date +%s%N) - start) / 1000000)) ms"
    [ "$state" = "$want" ] || fail "$doc ended $state within 10 s, expected $want"
    job_has_reason zpl "$id" "$reason" || fail "$doc: no $reason"
    job_says zpl "$id" "$words" || { cat "$work/job.out"; fail "$doc: no '$words'"; }
    captures=$((captures + 1))
    if [ -z "$behind" ]; then
      wait_captures zpl "$captures"
      check_capture "$(capture zpl "$captures")" --labels 1
      continue
    fi
    [ "$(wait_job zpl "$behind" 10)" = completed ] || fail "the PNG behind $doc did not print"
    # (Both jobs may have gone over one connection: PAPPL keeps the device
    # open for a printer's next job.)
    wait_captures zpl "$captures"
    check_capture "$(capture zpl "$captures")" --labels 1 --rects "$label_rects"
    # Everything the printer received since, but the status queries, is the PNG's label.
    local label
    label=$(perl -0777 -ne 's/(?:~HS|\r|\n)+//g; print length' "$(capture zpl "$captures")")
    [ $(($(sent_bytes zpl) - before)) -eq "$label" ] ||
      fail "$doc: $(($(sent_bytes zpl) - before - label)) bytes reached the printer"
  done
}

# noise_pdf FILE PAGES: PAGES pages of 4 x 6 in, each the same 1-bit picture
# of random dots, one a dot at 203 dpi (a label of 165 KB: it does not compress).
noise_pdf() {
  python3 - "$1" "$2" <<'PY3'
import random, sys
path, pages = sys.argv[1], int(sys.argv[2])
noise = random.Random(1).randbytes(102 * 1218)
def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % (5 + n) for n in range(pages)) + b"] /Count %d >>" % pages,
        stream(b"/Type /XObject /Subtype /Image /Width 812 /Height 1218 /ColorSpace /DeviceGray /BitsPerComponent 1",
               noise),
        stream(b"", b"288 0 0 432 0 0 cm /N Do")]
objs += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 288 432] /Contents 4 0 R"
         b" /Resources << /XObject << /N 3 0 R >> >> >>"] * pages
out, offsets = b"%PDF-1.4\n", []
for n, obj in enumerate(objs, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % n + obj + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1) + b"".join(b"%010d 00000 n \n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(path, "wb").write(out)
PY3
  chmod a+r "$1"
}

# pdf-job-seconds bounds the renderer's own time, not the printer's: with a
# limit of 2 s, a 60-page PDF (0.8 s of rendering, 9.9 MB of labels) to a
# printer that reads 1.5 MB/s (at least 4 s for the job once the sockets'
# buffers are full) prints whole; a PDF that renders for ever is stopped
# at the limit, unprintable under the server's bounds, not a format error.
section_pdf_limits() {
  command -v python3 >/dev/null || { echo "python3 is missing"; exit 77; }
  make_hostile_docs
  noise_pdf "$work/docs/noise.pdf" 60
  start_server -o pdf-job-seconds=2
  start_printer slow --rate 1500000
  add_printer slow quillon_zpl_203dpi "socket://127.0.0.1:$slow_port"
  local id state start
  start=$(date +%s%N)
  id=$(submit slow "$work/docs/noise.pdf") || fail "submit noise.pdf"
  state=$(wait_job slow "$id" 60)
  echo "noise.pdf to a slow printer: $state after $((($(date +%s%N) - start) / 1000000)) ms"
  [ "$state" = completed ] || { job_says slow "$id" x; cat "$work/job.out"; fail "noise.pdf ended $state"; }
  wait_captures slow 1
  check_capture "$(capture slow 1)" --labels 60
  start=$(date +%s%N)
  id=$(submit slow "$work/docs/forever.pdf" -o document-format=application/pdf) || fail "submit forever.pdf"
  state=$(wait_job slow "$id" 15)
  echo "forever.pdf: $state after $((($(date +%s%N) - start) / 1000000)) ms"
  [ "$state" = aborted ] || fail "forever.pdf ended $state"
  job_says slow "$id" pdf-job-seconds || { cat "$work/job.out"; fail "forever.pdf: no pdf-job-seconds"; }
  job_has_reason slow "$id" document-unprintable-error || fail "forever.pdf: no document-unprintable-error"
  ! job_has_reason slow "$id" document-format-error 2>/dev/null || fail "forever.pdf: a limit reported as a format error"
  [ -z "$(renderers)" ] || fail "forever.pdf left a renderer: $(renderers)"
}

# delete_printer ID: IPP Delete-Printer. (The "delete" sub-command cannot:
# PAPPL 1.3.1 reports printer-id 0 for every printer it creates, so the
# test counts the ids, given from 1 in order of creation.)
delete_printer() {
  cat > "$work/delete.test" <<'TEST'
{
  OPERATION Delete-Printer
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri system-uri $uri
  ATTR integer printer-id $id
  STATUS successful-ok
}
TEST
  ipptool -t -d id="$1" "ipp://127.0.0.1:$port/ipp/system" "$work/delete.test"
}

section_recreate() {
  start_server
  start_printer zpl
  # The same name ten times over: each new printer's job prints once.
  local docs=(label.png label.pdf)
  for n in $(seq 10); do
    add_printer again quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
    local id state
    id=$(submit again "$work/docs/${docs[$((n % 2))]}") || fail "submit $n"
    state=$(wait_job again "$id" 60)
    [ "$state" = completed ] || fail "printer $n: job $id ended $state"
    wait_captures zpl "$n"
    check_capture "$(capture zpl "$n")" --labels 1 --rects "$label_rects"
    delete_printer "$n" > "$work/delete.out" 2>&1 || { cat "$work/delete.out"; fail "delete printer $n"; }
  done
  sleep 0.5
  [ "$(ls "$work/cap-zpl" | grep -c '\.bin$')" -eq 10 ] || fail "$(ls "$work/cap-zpl" | grep -c '\.bin$') captures for 10 jobs"
}

section_stopwait() {
  [ -x "$sim" ] || { echo "no simulated printer"; exit 77; }
  # A simulated ZPL printer that is out of paper.
  local state_file=$work/sim.state capture_file=$work/sim.capture
  echo paper-out > "$state_file"
  chmod a+r "$state_file"
  "${as_user[@]}" "${user_env[@]}" "$sim" --language zpl --state "$state_file" --capture "$capture_file" \
    --port-file "$work/sim.port" --log "$work/sim.log" &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/sim.port" ] && break; sleep 0.1; done
  start_server
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$(cat "$work/sim.port")"
  for _ in $(seq 100); do app status -d zpl 2>/dev/null | grep -qi paper && break; sleep 0.1; done
  local id ms
  id=$(submit zpl "$work/docs/label.pdf" -o copies=2 -o media=oe_3x2-label_3x2in)
  for _ in $(seq 100); do grep -q "Waiting for the printer" "$work/server.log" && break; sleep 0.1; done
  grep -q "Waiting for the printer" "$work/server.log" || fail "the job does not wait for paper"
  kill -TERM "$server_pid"
  ms=$(gone_within 5000 "$server_pid") || fail "the server ran $ms ms after SIGTERM"
  echo "server gone $ms ms after SIGTERM while a job waited for paper"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
  labels() { grep -ao '\^XZ' "$capture_file" 2>/dev/null | wc -l; }
  [ "$(labels)" -eq 0 ] || fail "labels were sent to a printer without paper"
  # Paper back, the server again: the job prints once, with its own
  # settings (2 copies of a 3 x 2 in label, 609 x 406 dots).
  echo ready > "$state_file.new" && mv "$state_file.new" "$state_file"
  start_server
  for _ in $(seq 150); do [ "$(labels)" -ge 1 ] && break; sleep 0.2; done
  sleep 1
  [ "$(labels)" -eq 1 ] || fail "$(labels) labels after the restart, expected 1"
  "$check" "$capture_file" --language zpl --labels 1 --printed 2 --graphic 609x406 ||
    fail "the job printed again without its settings"
  app jobs -d zpl > "$work/jobs.txt"
  grep -q completed "$work/jobs.txt" || { cat "$work/jobs.txt"; fail "no completed job after the restart"; }

  # Two printers that cannot be reached (nothing listens on their ports): a
  # spooled PDF job on one, a streamed PWG raster job on the other, each in
  # PAPPL's retries to open its device (every 5 s) when SIGTERM comes.
  local name
  for name in pdf pwg; do
    start_printer "probe$name"
    kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null || true
    add_printer "off$name" quillon_zpl_203dpi "socket://127.0.0.1:$(cat "$work/cap-probe$name.port")"
  done
  # (The raster client waits for its answer until the job ends.)
  run_user "$app" submit -d offpwg "$work/docs/label.pwg" > "$work/offpwg.out" 2>&1 &
  local streaming=$!
  submit offpdf "$work/docs/label.pdf" -o media=oe_3x2-label_3x2in >/dev/null || fail "submit to offpdf"
  for name in pdf pwg; do
    local waiting="\[Printer off$name\] Unable to open device"
    for _ in $(seq 100); do grep -q "$waiting" "$work/server.log" && break; sleep 0.1; done
    grep -q "$waiting" "$work/server.log" || fail "off$name: the job is not waiting for its device"
  done
  kill -TERM "$server_pid"
  ms=$(gone_within 15000 "$server_pid") || fail "the server ran $ms ms after SIGTERM, jobs waiting for their devices"
  echo "server gone $ms ms after SIGTERM while jobs waited for unreachable printers"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
  wait "$streaming" 2>/dev/null || true
  [ "$(ls "$work/spool/quillon-kept-jobs" | grep -c '\.job$')" -eq 2 ] ||
    fail "kept jobs: $(ls "$work/spool/quillon-kept-jobs")"
  grep -q "Received the streamed raster" "$work/server.log" || fail "the raster job was not streamed"
  # The printers answer on those ports, the server again: each job prints
  # once, with its own settings.
  for name in pdf pwg; do
    start_printer "off$name" --port "$(cat "$work/cap-probe$name.port")"
  done
  start_server
  local printed
  for name in pdf pwg; do
    for _ in $(seq 150); do app jobs -d "off$name" | grep -q completed && break; sleep 0.2; done
    app jobs -d "off$name" | grep -q completed || fail "off$name: no job completed after the restart"
  done
  sleep 1
  for name in pdf pwg; do
    printed=$(print_data "off$name" | grep -c . || true)
    [ "$printed" -eq 1 ] || fail "off$name: $printed jobs printed, expected 1"
  done
  check_capture "$(print_data offpdf)" --language zpl --labels 1 --graphic 609x406
  check_capture "$(print_data offpwg)" --language zpl --labels 1 --rects "$label_rects"

  # The "shutdown" command (IPP Shutdown-System) stops the server as SIGTERM
  # does: offpdf's printer gone again, a job waiting for it is kept.
  local offpdf_printer=${pids[-2]} opened
  kill "$offpdf_printer"; wait "$offpdf_printer" 2>/dev/null || true
  opened=$(grep -c "\[Printer offpdf\] Unable to open device" "$work/server.log" || true)
  submit offpdf "$work/docs/label.pdf" >/dev/null || fail "submit to offpdf"
  for _ in $(seq 100); do
    [ "$(grep -c "\[Printer offpdf\] Unable to open device" "$work/server.log")" -gt "$opened" ] && break
    sleep 0.1
  done
  # (Its exit status is not judged: in the sanitizer build, LeakSanitizer
  # fails it for PAPPL's own leaks; the server going away is what counts.)
  app shutdown > "$work/shutdown.out" 2>&1 || true
  ms=$(gone_within 15000 "$server_pid") ||
    fail "the server ran $ms ms after the shutdown command, a job waiting for its device: $(head -c 2000 "$work/shutdown.out")"
  echo "server gone $ms ms after the shutdown command while a job waited for an unreachable printer"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
  [ "$(ls "$work/spool/quillon-kept-jobs" | grep -c '\.job$')" -eq 1 ] ||
    fail "kept jobs after the shutdown command: $(ls "$work/spool/quillon-kept-jobs")"
}

# printer_attr PRINTER TEST-LINES...: Get-Printer-Attributes with the EXPECT lines given.
printer_attr() {
  local printer=$1
  shift
  {
    echo '{ NAME "Printer attributes" OPERATION Get-Printer-Attributes'
    echo '  GROUP operation-attributes-tag ATTR charset attributes-charset utf-8'
    echo '  ATTR naturalLanguage attributes-natural-language en ATTR uri printer-uri $uri'
    echo '  STATUS successful-ok'
    printf '  %s\n' "$@"
    echo '}'
  } > "$work/attr.test"
  ipptool -q "ipp://127.0.0.1:$port/ipp/print/$printer" "$work/attr.test"
}

# start_sim NAME LANGUAGE DPI: a simulated printer answering ~HI / ~!T; sets NAME_port.
start_sim() {
  local name=$1 language=$2 dpi=$3 sim
  sim=$(dirname "$printer_bin")/quillon-printer-sim
  [ -x "$sim" ] || fail "no $sim"
  : > "$work/$name.state"
  "$sim" --language "$language" --dpi "$dpi" --state "$work/$name.state" --capture "$work/$name.cap" \
    --port-file "$work/$name.port" &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/$name.port" ] && break; sleep 0.1; done
  printf -v "${name}_port" '%s' "$(cat "$work/$name.port")"
}

# Every driver (language, resolution): a 4 x 6 in PDF filled black prints a
# 4 x 6 in label in the printer's dots, black edge to edge; label modes, black
# marks and the media type reach the label; a 2 in head offers no 4 x 6 in
# label; printers added with "auto" get the resolution they answer.
section_printers() {
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=288 -dDEVICEHEIGHTPOINTS=432 -dFIXEDMEDIA \
    -sOutputFile="$work/docs/black.pdf" -c "0 setgray 0 0 288 432 rectfill showpage"
  chmod a+r "$work/docs/black.pdf"
  start_server
  local -A dots=([203]=812x1218 [300]=1200x1800 [600]=2400x3600)
  for row in zpl:203 zpl:300 zpl:600 tspl:203 tspl:300; do
    local language=${row%:*} dpi=${row#*:}
    local name=$language$dpi port_var=${language}${dpi}_port
    start_printer "$name"
    add_printer "$name" "quillon_${language}_${dpi}dpi" "socket://127.0.0.1:${!port_var}"
    print_one "$name" "$work/docs/black.pdf"
    local size=()
    [ "$language" = zpl ] && size=(--label "${dots[$dpi]}")  # ^PW, ^LL (TSPL states millimetres)
    check_capture "$captured" --language "$language" --labels 1 --graphic "${dots[$dpi]}" --solid "${size[@]}"
  done
  # Label mode and media type as printer settings, black marks from the job's media-col.
  app modify -d zpl300 -o label-mode-configured=peel-off -o quillon-media-type=thermal-transfer >/dev/null ||
    fail "cannot set the label mode of zpl300"
  app modify -d tspl300 -o label-mode-configured=cutter-delayed -o quillon-media-type=direct-thermal >/dev/null ||
    fail "cannot set the label mode of tspl300"
  print_one zpl300 "$work/docs/black.pdf" -o media=oe_4x6-label_4x6in -o media-tracking=mark
  check_capture "$captured" --labels 1 --command "^MNM" --command "^MMP" --command "^MTT" --graphic 1200x1800
  print_one tspl300 "$work/docs/black.pdf" -o media=oe_4x6-label_4x6in -o media-tracking=mark
  check_capture "$captured" --labels 1 --command "BLINE 0.120,0.000" --command "SET CUTTER BATCH" \
    --command "SET RIBBON OFF" --graphic 1200x1800
  # A 2 in head: 2 in sizes and a custom range up to 2.38 in, no 4 x 6 in label.
  add_printer narrow quillon_zpl_203dpi_2in "socket://127.0.0.1:$zpl203_port"
  printer_attr narrow 'EXPECT media-supported WITH-VALUE "oe_2x1-label_2x1in"' \
    'EXPECT media-supported WITH-VALUE "roll_max_2.38x39in"' \
    'EXPECT media-supported WITHOUT-VALUE "oe_4x6-label_4x6in"' \
    'EXPECT media-default WITH-VALUE "oe_2x1-label_2x1in"' || fail "the 2 in printer's media"
  # "auto": the printer is asked; ~HI tells ZPL's dots per mm, ~!T a TSPL
  # model name; one that answers nothing gets the ZPL 203 dpi driver. (PAPPL
  # first waits 10 s for an SNMP device ID that no test printer gives: the
  # printers are added side by side.)
  # The web form's "auto" too (a ZPL printer of 300 dpi).
  local adding=() rows=(zpl:300 zpl:600 tspl:300 silent:203 web:300)
  local jar=$work/cookies session
  session=$(curl -s -c "$jar" -b "$jar" "http://127.0.0.1:$port/addprinter" |
    grep -o 'name="session" value="[^"]*"' | sed 's/.*value="//; s/"$//')
  for row in "${rows[@]}"; do
    local language=${row%:*} dpi=${row#*:} uri
    if [ "$language" = silent ]; then
      uri="socket://127.0.0.1:$tspl203_port"  # a capture printer: answers nothing
    else
      local port_var=auto${language}${dpi}_port
      start_sim "auto$language$dpi" "${language/web/zpl}" "$dpi"
      uri="socket://127.0.0.1:${!port_var}"
    fi
    if [ "$language" = web ]; then
      curl -s -c "$jar" -b "$jar" -o /dev/null "http://127.0.0.1:$port/addprinter" \
        --data-urlencode "session=$session" --data-urlencode "printer_name=autoweb300" \
        --data-urlencode "device_uri=other" --data-urlencode "other_uri=$uri" --data-urlencode "driver_name=auto" &
    else
      add_printer "auto$language$dpi" auto "$uri" &
    fi
    adding+=($!)
  done
  for pid in "${adding[@]}"; do wait "$pid" || fail "a printer was not added with auto"; done
  for row in "${rows[@]}"; do
    local language=${row%:*} dpi=${row#*:} driver
    language=${language/silent/zpl}
    driver=quillon_${language/web/zpl}_${dpi}dpi
    printer_attr "auto${row%:*}$dpi" "EXPECT printer-resolution-default WITH-VALUE ${dpi}dpi" ||
      fail "auto${row%:*}$dpi: not added at $dpi dpi"
    grep -q "auto${row%:*}$dpi: .*: driver $driver" "$work/server.log" || fail "auto${row%:*}$dpi: no log line of $driver"
  done
  grep -q "autosilent203: the printer answered neither ~HI nor ~!T" "$work/server.log" || fail "silent: no log line"
  # The device ID chooses the driver ("drivers -o device-id=...": PAPPL's own
  # use of it; quoted, as the option list splits at spaces).
  app drivers -o 'device-id="MFG:Zebra Technologies;CMD:ZPL;MDL:ZTC ZT610-600dpi ZPL;"' | grep -qx "quillon_zpl_600dpi .*" ||
    fail "drivers -o device-id did not choose the 600 dpi driver"
}

# PWG raster the printer must not print as sent: 1-bit pages smaller than
# the label (PAPPL pads them), and a document cut off mid-page.
section_raster() {
  start_server
  start_printer zpl
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
  local d=$work/docs gs1=(gs -q -dSAFER -dBATCH -dNOPAUSE -r203 -sDEVICE=pwgraster -dcupsColorSpace=3
    -dcupsBitsPerColor=1 -dFIXEDMEDIA)
  # 2 x 1 in on the 4 x 6 in label: white, and black (406 x 203 of 812 x 1218 dots).
  "${gs1[@]}" -dDEVICEWIDTHPOINTS=144 -dDEVICEHEIGHTPOINTS=72 -sOutputFile="$d/white-2x1.pwg" -c showpage
  "${gs1[@]}" -dDEVICEWIDTHPOINTS=144 -dDEVICEHEIGHTPOINTS=72 -sOutputFile="$d/black-2x1.pwg" \
    -c "0 setgray 0 0 144 72 rectfill showpage"
  # The 8-bit and 1-bit labels cut off in the middle of their page's rows
  # (after the 4-byte sync word and the 1796-byte page header).
  local bits
  for bits in 8bit 1bit; do
    local whole=$d/label.pwg
    [ $bits = 1bit ] && whole=$d/label-1bit.pwg
    head -c $((1800 + ($(stat -c %s "$whole") - 1800) / 2)) "$whole" > "$d/cut-$bits.pwg"
  done
  chmod a+r "$d"/*.pwg
  # document|job state|job reason|what the printer receives (label-check)
  local rows=(
    "white-2x1.pwg|completed|job-completed-successfully|--labels 1 --graphic 812x1218 --ink 0,0"
    "black-2x1.pwg|completed|job-completed-successfully|--labels 1 --graphic 812x1218 --ink 0.082,0.085"
    "cut-8bit.pwg|aborted|document-format-error|nothing"
    "cut-1bit.pwg|aborted|document-format-error|nothing"
    "label.pwg|completed|job-completed-successfully|--labels 1 --rects $label_rects"
  )
  local n=0 row doc expected reason checks id state
  for row in "${rows[@]}"; do
    IFS='|' read -r doc expected reason checks <<< "$row"
    id=$(submit zpl "$d/$doc") || fail "submit $doc"
    state=$(wait_job zpl "$id")
    [ "$state" = "$expected" ] || fail "$doc ended $state, expected $expected"
    job_has_reason zpl "$id" "$reason" || fail "$doc: no $reason"
    echo "$doc: $state ($reason)"
    [ "$checks" = nothing ] && continue
    n=$((n + 1))
    wait_captures zpl "$n"
    # shellcheck disable=SC2086
    check_capture "$(capture zpl "$n")" --language zpl $checks
  done
  # Nothing reached the printer but the labels checked above.
  [ "$(ls "$work/cap-zpl" | grep -c '\.bin$')" -eq "$n" ] || fail "the printer received more: $(ls "$work/cap-zpl")"

  # The same documents while the printer has another job (one waiting for
  # paper): each is accepted and queued, never refused as busy, and ends as
  # it did above once the paper is back.
  [ -x "$sim" ] || { echo "no simulated printer: raster for a busy printer not tested"; return 0; }
  local state_file=$work/sim.state capture_file=$work/sim.capture first ids=() printed=$n
  echo paper-out > "$state_file"
  chmod a+r "$state_file"
  "${as_user[@]}" "${user_env[@]}" "$sim" --language zpl --state "$state_file" --capture "$capture_file" \
    --port-file "$work/sim.port" &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/sim.port" ] && break; sleep 0.1; done
  add_printer busy quillon_zpl_203dpi "socket://127.0.0.1:$(cat "$work/sim.port")"
  for _ in $(seq 100); do app status -d busy 2>/dev/null | grep -qi paper && break; sleep 0.1; done
  first=$(submit busy "$d/label.png") || fail "submit the first job"
  for _ in $(seq 100); do [ "$(job_state busy "$first")" = processing ] && break; sleep 0.1; done
  [ "$(job_state busy "$first")" = processing ] || fail "the first job is not processing"
  for row in "${rows[@]}"; do
    IFS='|' read -r doc expected reason checks <<< "$row"
    id=$(submit busy "$d/$doc") || fail "$doc was refused while the printer was busy"
    ids+=("$id")
  done
  echo ready > "$state_file.new" && mv "$state_file.new" "$state_file"
  [ "$(wait_job busy "$first")" = completed ] || fail "the first job did not complete"
  n=0
  for row in "${rows[@]}"; do
    IFS='|' read -r doc expected reason checks <<< "$row"
    state=$(wait_job busy "${ids[$n]}")
    [ "$state" = "$expected" ] || fail "$doc (queued) ended $state, expected $expected"
    job_has_reason busy "${ids[$n]}" "$reason" || fail "$doc (queued): no $reason"
    echo "$doc queued: $state ($reason)"
    n=$((n + 1))
  done
  # The first label, then the queued labels in the order they were sent,
  # byte for byte what the same documents gave the idle printer.
  "$check" "$capture_file" --language zpl --labels $((printed + 1)) || fail "the busy printer's labels are not whole"
  for n in $(seq "$printed"); do cat "$(capture zpl "$n")"; done > "$work/streamed.bin"
  tail -c "$(stat -c %s "$work/streamed.bin")" "$capture_file" | cmp -s - "$work/streamed.bin" ||
    fail "the queued raster labels differ from the streamed ones, or came out of order"
}

# Printers added while others are deleted, over and over: every command
# ends, the server answers, and the last one added remains and prints.
section_churn() {
  start_server
  start_printer zpl
  local uri="socket://127.0.0.1:$zpl_port" i adding deleting
  # (PAPPL 1.3.1's "delete" sub-command finds no printer-id: Delete-Printer by id.)
  cat > "$work/delete.test" <<'TEST'
{
  NAME "Delete-Printer"
  OPERATION Delete-Printer
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri system-uri $uri
  ATTR integer printer-id $id
  ATTR name requesting-user-name nobody
  STATUS successful-ok
}
TEST
  add_printer p0 quillon_zpl_203dpi "$uri"
  for i in $(seq 1 12); do
    run_user timeout 30 "$app" add -d "p$i" -m quillon_zpl_203dpi -v "$uri" >/dev/null &
    adding=$!
    timeout 30 ipptool -q -d id="$i" "ipp://127.0.0.1:$port/ipp/system" "$work/delete.test" &
    deleting=$!
    wait "$adding" || fail "adding p$i did not end"
    wait "$deleting" || fail "deleting p$((i - 1)) did not end"
  done
  [ "$(app printers | awk '{ print $1 }' | tr '\n' ' ')" = "p12 " ] || fail "printers left: $(app printers)"
  local id
  id=$(submit p12 "$work/docs/label.png") || fail "submit to p12"
  [ "$(wait_job p12 "$id")" = completed ] || fail "the job on p12 did not complete"
  wait_captures zpl 1
  check_capture "$(capture zpl 1)" --labels 1
}

make_docs 2>/dev/null
"section_$section"
# The server is still there after the section's last test.
[ -z "$server_pid" ] || kill -0 "$server_pid" 2>/dev/null || fail "the server died during the $section section"
echo "PASS: $section"
