#!/usr/bin/env bash
# End-to-end tests of ZPL on any label printer: the real server drawing ZPL
# documents for TSPL printers and for ZPL printers of another resolution
# (quillon-zpl-made-for), socket printers capturing what it sends, read back
# by zpl-print-check (the preview reader against the interpreter's pictures)
# and by zbarimg (the barcodes).
#
#   zpl_any_e2e.sh SECTION APP CAPTURE_PRINTER ZPL_PRINT_CHECK SOURCE_DIR LABELS_DIR
#
# Sections: zpl_tspl zpl_made_for zpl_serial zpl_hostile.
# Exit status 77 means "skipped" (a tool or the carrier labels are missing).
set -euo pipefail
section=$1 app=$2 printer_bin=$3 check=$4 srcdir=$5 labels=${6:-}
source "$srcdir/e2e_lib.sh"

[ -n "$labels" ] && [ -f "$labels/ups.zpl" ] || { echo "no carrier labels in '$labels'"; exit 77; }
command -v zbarimg >/dev/null || { echo "zbarimg is not installed"; exit 77; }
command -v ipptool >/dev/null || { echo "ipptool is not installed"; exit 77; }

# The carrier labels of the table: each with one barcode a reader reads from
# the label's reference picture (not drawn by this project).
carriers="ups fedex usps postnl"
for name in $carriers; do cp "$labels/$name.zpl" "$work/docs/"; done
chmod -R a+rX "$work/docs"

# reference_codes NAME: the barcodes zbarimg reads from the reference
# picture, letters and digits only (the reference leaves out the control
# characters some codes hold).
reference_codes() { { zbarimg -q --raw "$labels/$1.png" 2>/dev/null || true; } | tr -cd 'A-Za-z0-9\n' | sort; }
# codes_read PNG...: the barcodes zbarimg reads from pictures.
codes_read() { { zbarimg -q --raw "$@" 2>/dev/null || true; } | sort; }
# missing_codes NAME PNG...: the reference's codes not read from the pictures.
missing_codes() {
  local name=$1 read code
  shift
  read=$({ zbarimg -q --raw "$@" 2>/dev/null || true; } | tr -cd 'A-Za-z0-9')
  for code in $(reference_codes "$name"); do
    [[ "$read" == *"$code"* ]] || echo "$code"
  done
}
# impressions PRINTER ID: the job's job-impressions-completed.
impressions() {
  cat > "$work/imp.test" <<'TEST'
{
  OPERATION Get-Job-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR integer job-id $job
  ATTR keyword requested-attributes job-impressions-completed
  STATUS successful-ok
  DISPLAY job-impressions-completed
}
TEST
  ipptool -t -v -d job="$2" "ipp://127.0.0.1:$port/ipp/print/$1" "$work/imp.test" 2>/dev/null |
    sed -n 's/.*job-impressions-completed (integer) = \([0-9]*\).*/\1/p' | head -n 1
}
# job_text PRINTER ID: the job's state reasons and message.
job_text() {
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
  ipptool -t -v -d job="$2" "ipp://127.0.0.1:$port/ipp/print/$1" "$work/job.test" 2>&1 || true
}
# size_of DPI [INCHES_LONG]: the 4 x 6 in (or 4 x INCHES_LONG) label in dots at DPI.
size_of() { echo "$((10160 * $1 / 2540))x$((${2:-6} * 2540 * $1 / 2540))"; }

# Each carrier label to a TSPL printer at 203 and 300 dpi, on 4 x 8 in
# labels as the reference pictures are drawn: every captured
# BITMAP equals the interpreter's picture at the printer's resolution, and
# the reference picture's barcodes read back from what was printed.
section_zpl_tspl() {
  start_server
  local dpi name out
  for dpi in 203 300; do
    start_printer "tspl$dpi"
    add_printer "tspl$dpi" "quillon_tspl_${dpi}dpi" "socket://127.0.0.1:$(eval echo \$tspl${dpi}_port)"
    for name in $carriers; do
      print_one "tspl$dpi" "$work/docs/$name.zpl" -o media=oe_4x8-label_4x8in -o media-source=main-roll
      out=$("$check" "$captured" "$work/docs/$name.zpl" --dpi "$dpi" --size "$(size_of "$dpi" 8)" \
        --png "$work/$name-$dpi") || fail "$name at $dpi dpi: $out"
      echo "$name at $dpi dpi: $out" | head -n 1
      grep -q '^SIZE ' "$captured" || fail "$name at $dpi dpi: no TSPL label"
      # Every code the reference shows is read from the print.
      missing_codes "$name" "$work/$name-$dpi"-*.png > "$work/missing"
      [ ! -s "$work/missing" ] || fail "$name at $dpi dpi: barcodes not read: $(tr '\n' ' ' < "$work/missing")"
    done
  done
  # Without media in the job, the printer's loaded media (4 x 6 in).
  print_one tspl203 "$work/docs/fedex.zpl"
  out=$("$check" "$captured" "$work/docs/fedex.zpl" --dpi 203 --size "$(size_of 203)") || fail "fedex on 4 x 6 in: $out"
  # A one-label document counts one label.
  local id
  id=$(submit tspl203 "$work/docs/ups.zpl")
  [ "$(wait_job tspl203 "$id")" = completed ] || fail "ups to tspl203 did not complete"
  [ "$(impressions tspl203 "$id")" = 1 ] || fail "one UPS label counted $(impressions tspl203 "$id") impressions"
  # application/vnd.zebra-zpl is ZPL too.
  id=$(submit tspl203 "$work/docs/ups.zpl" -o document-format=application/vnd.zebra-zpl)
  [ "$(wait_job tspl203 "$id")" = completed ] || fail "vnd.zebra-zpl to a TSPL printer: $(job_text tspl203 "$id")"
  # ZPL sent as application/octet-stream is recognised and drawn too.
  id=$(submit tspl203 "$work/docs/fedex.zpl" -o document-format=application/octet-stream)
  [ "$(wait_job tspl203 "$id")" = completed ] || fail "ZPL as octet-stream to a TSPL printer: $(job_text tspl203 "$id")"
}

# A 203 dpi label on 300 and 600 dpi ZPL printers and a 300 dpi TSPL
# printer with quillon-zpl-made-for=203dpi: 4 in wide within 1 % of the
# label drawn at 203 dpi, its barcodes read; the setting kept across a
# restart; back at "printer", ZPL passes through byte for byte.
section_zpl_made_for() {
  start_server
  start_printer native
  add_printer native quillon_tspl_203dpi "socket://127.0.0.1:$native_port"
  print_one native "$work/docs/ups.zpl"
  local native_ink
  native_ink=$("$check" "$captured" "$work/docs/ups.zpl" --dpi 203 --size "$(size_of 203)" | sed -n 's/^ink \([0-9.]*\)x.*/\1/p')
  local row name driver dpi out ink
  for row in zpl300:quillon_zpl_300dpi:300 zpl600:quillon_zpl_600dpi:600 tspl300:quillon_tspl_300dpi:300; do
    IFS=: read -r name driver dpi <<< "$row"
    start_printer "$name"
    add_printer "$name" "$driver" "socket://127.0.0.1:$(eval echo \$${name}_port)"
    app modify -d "$name" -o quillon-zpl-made-for=203dpi >/dev/null || fail "$name: cannot set quillon-zpl-made-for"
    print_one "$name" "$work/docs/ups.zpl"
    out=$("$check" "$captured" "$work/docs/ups.zpl" --dpi "$dpi" --size "$(size_of "$dpi")" --made-for 203 \
      --png "$work/ups-$name") || fail "ups made for 203 dpi on $name: $out"
    ink=$(echo "$out" | sed -n 's/^ink \([0-9.]*\)x.*/\1/p')
    echo "ups made for 203 dpi on $name: ink $ink in wide (at 203 dpi: $native_ink in)"
    awk -v a="$ink" -v b="$native_ink" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(b > 3.5 && d <= b / 100) }' ||
      fail "$name: the label is $ink in wide, at 203 dpi $native_ink in"
    missing_codes ups "$work/ups-$name"-*.png > "$work/missing"
    [ ! -s "$work/missing" ] || fail "$name: barcodes not read: $(tr '\n' ' ' < "$work/missing")"
  done
  # A graphic field (64 x 64 dots made for 203 dpi) scaled too: 0.315 in square.
  perl -e 'print "^XA^FO100,100^GFA,512,512,8,", "F" x 1024, "^FS^XZ"' > "$work/docs/graphic.zpl"
  chmod a+r "$work/docs/graphic.zpl"
  print_one tspl300 "$work/docs/graphic.zpl"
  out=$("$check" "$captured" "$work/docs/graphic.zpl" --dpi 300 --size "$(size_of 300)" --made-for 203) ||
    fail "a graphic made for 203 dpi: $out"
  echo "$out" | awk '/^ink/ { split($2, s, "x"); w = s[1] - 64 / 203; if (w < 0) w = -w; exit !(w <= 0.0032) }' ||
    fail "the graphic made for 203 dpi is not 64/203 in wide at 300 dpi: $out"
  # Kept across a restart, shown to IPP clients.
  stop_server
  start_server
  cat > "$work/made-for.test" <<'TEST'
{
  OPERATION Get-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword requested-attributes quillon-zpl-made-for-default,quillon-zpl-made-for-supported
  STATUS successful-ok
  EXPECT quillon-zpl-made-for-default WITH-VALUE 203dpi
  EXPECT quillon-zpl-made-for-supported WITH-ALL-VALUES "/^(printer|203dpi|300dpi|600dpi)$/"
}
TEST
  ipptool -q "ipp://127.0.0.1:$port/ipp/print/zpl300" "$work/made-for.test" || fail "the setting did not survive a restart"
  # The printer's web page offers it.
  curl -s "http://127.0.0.1:$port/zpl300/printing" | grep -q 'name="quillon-zpl-made-for"' ||
    fail "no quillon-zpl-made-for on the printing defaults page"
  # As the printer: passed through as it came.
  app modify -d zpl300 -o quillon-zpl-made-for=printer >/dev/null || fail "cannot set the setting back"
  print_one zpl300 "$work/docs/ups.zpl"
  cmp -s "$captured" "$work/docs/ups.zpl" || fail "with the default, the ZPL was not passed through byte for byte"
  # The Last Label of a passed-through label is the interpreter's picture
  # of it at the printer's resolution on its media.
  curl -s "http://127.0.0.1:$port/zpl300/last-label.png" -o "$work/last.png"
  out=$("$check" "$work/last.png" "$work/docs/ups.zpl" --dpi 300 --size "$(size_of 300)") ||
    fail "the Last Label picture: $out"
  curl -s "http://127.0.0.1:$port/zpl300/last-label" | grep -q 'malformed' && fail "the Last Label page says malformed"
  return 0
}

# ^PQ3 with a serial field: three labels, three serial numbers, three impressions.
section_zpl_serial() {
  start_server
  start_printer tspl
  add_printer tspl quillon_tspl_203dpi "socket://127.0.0.1:$tspl_port"
  printf '^XA^PQ3^BY2^FO60,60^BCN,120,Y,N^SN00041,1,Y^FS^FO60,300^A0N,40,40^FDSerial labels^FS^XZ\n' > "$work/docs/serial.zpl"
  chmod a+r "$work/docs/serial.zpl"
  print_one tspl "$work/docs/serial.zpl"
  local out id
  out=$("$check" "$captured" "$work/docs/serial.zpl" --dpi 203 --size "$(size_of 203)" --png "$work/serial") ||
    fail "serial labels: $out"
  echo "$out" | grep -q '^labels 3 printed 3$' || fail "serial labels: $out"
  [ "$(codes_read "$work"/serial-*.png | tr '\n' ' ')" = "00041 00042 00043 " ] ||
    fail "serial numbers read: $(codes_read "$work"/serial-*.png | tr '\n' ' ')"
  id=$(app jobs -d tspl | awk '{ print $1 }' | sort -n | tail -n 1)
  [ "$(impressions tspl "$id")" = 3 ] || fail "three serial labels counted $(impressions tspl "$id")"
  # A label wider and longer than the media is cut to it, and the job says so.
  printf '^XA^PW1200^LL2400^FO0,0^GB1200,2400,40^FS^XZ\n' > "$work/docs/wide.zpl"
  chmod a+r "$work/docs/wide.zpl"
  print_one tspl "$work/docs/wide.zpl"
  out=$("$check" "$captured" "$work/docs/wide.zpl" --dpi 203 --size "$(size_of 203)") || fail "a wide label: $out"
  id=$(app jobs -d tspl | awk '{ print $1 }' | sort -n | tail -n 1)
  job_text tspl "$id" | grep -q 'larger than the media' || fail "a wide label was cut without saying so"
  # A dithering print mode leaves a drawn label's dots as they are.
  app modify -d tspl -o quillon-print-mode=dither-8x8 >/dev/null || fail "cannot set the print mode"
  print_one tspl "$work/docs/serial.zpl"
  out=$("$check" "$captured" "$work/docs/serial.zpl" --dpi 203 --size "$(size_of 203)") || fail "dither-8x8: $out"
  # ^PQ2 without serial fields: one label format printed twice.
  printf '^XA^PQ2^FO60,60^GB300,200,8^FS^XZ\n' > "$work/docs/two.zpl"
  chmod a+r "$work/docs/two.zpl"
  print_one tspl "$work/docs/two.zpl"
  out=$("$check" "$captured" "$work/docs/two.zpl" --dpi 203 --size "$(size_of 203)") || fail "^PQ2: $out"
  echo "$out" | grep -q '^labels 1 printed 2$' || fail "^PQ2: $out"
}

# Hostile ZPL to a TSPL printer: each job ends (with a reason when nothing
# could be printed) within seconds, and the server still answers.
section_zpl_hostile() {
  start_server
  start_printer tspl
  add_printer tspl quillon_tspl_203dpi "socket://127.0.0.1:$tspl_port"
  local d=$work/docs
  printf '^FO10,10^FDno label here^FS' > "$d/nolabel.zpl"
  printf '^XA^PW99999^LL99999^FO-99999,99999^GB99999,99999,99999^FS^FO0,0^A0N,32000,32000^FDW^FS^XZ' > "$d/huge.zpl"
  printf '^XA^DFR:A.ZPL^FS^XFR:A.ZPL^FS^XZ^XA^XFR:A.ZPL^FS^XZ' > "$d/cycle.zpl"
  printf '^XA^FO10,10^GFA,99999999,99999999,99999,FFFF^FS^XZ' > "$d/graphic.zpl"
  head -c 200000 /dev/urandom | sed 's/^/^XA/' > "$d/noise.zpl"
  perl -e 'print "^XA"; print "^FO" x 3000000; print "^XZ"' > "$d/commands.zpl"  # 9 MB: refused
  printf '^XA~HS~HQES^FO10,10^A0N,40,40^FDhost queries^FS^XZ' > "$d/queries.zpl"
  chmod a+r "$d"/*.zpl
  local name id state start
  for name in nolabel huge cycle graphic noise commands queries; do
    start=$(date +%s)
    id=$(submit tspl "$d/$name.zpl" -o document-format=application/x-zpl) || fail "$name: not accepted"
    state=$(wait_job tspl "$id" 30)
    case "$state" in completed|aborted) ;; *) fail "$name: ended $state";; esac
    [ $(($(date +%s) - start)) -le 20 ] || fail "$name: took over 20 s"
    echo "$name: $state"
    app printers | grep -qx tspl || fail "the server does not answer after $name"
  done
  # A stream of 250,000 black labels (7.5 MB) passed through to a ZPL printer: its
  # Last Label page is drawn within seconds (the last label alone).
  start_printer zpl
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
  perl -e 'print "^XA^FO0,0^GB812,1218,812^FS^XZ" x 250000; print "^XA^FO50,50^A0N,60,60^FDlast one^FS^XZ"' > "$d/many.zpl"
  chmod a+r "$d/many.zpl"
  id=$(submit zpl "$d/many.zpl")
  [ "$(wait_job zpl "$id" 60)" = completed ] || fail "250,000 labels to a ZPL printer did not complete"
  start=$(date +%s%N)
  curl -s -m 60 "http://127.0.0.1:$port/zpl/last-label" -o "$work/many.html"
  local ms=$((($(date +%s%N) - start) / 1000000))
  echo "Last Label of 250,000 labels: $ms ms"
  [ "$ms" -le 5000 ] || fail "the Last Label page of 250,000 labels took $ms ms"
  grep -q 'drawn alone' "$work/many.html" || fail "the Last Label page does not say the label was drawn alone"
  # 3 MB of commands in one label passed through: described, not drawn.
  perl -e 'print "^XA"; print "^FO" x 1000000; print "^XZ"' > "$d/one-large.zpl"
  chmod a+r "$d/one-large.zpl"
  id=$(submit zpl "$d/one-large.zpl")
  [ "$(wait_job zpl "$id" 60)" = completed ] || fail "a 3 MB label to a ZPL printer did not complete"
  curl -s -m 60 "http://127.0.0.1:$port/zpl/last-label" | grep -q 'not drawn: over 2 MB' ||
    fail "the Last Label of a 3 MB label is not described"
  # A long drawn job to a slow printer (300 KB/s, 124 KB a label) canceled
  # mid-way: canceled within seconds, only whole labels sent.
  start_printer slow --rate 300000
  add_printer slow quillon_tspl_203dpi "socket://127.0.0.1:$slow_port"
  perl -e 'print "^XA^FO0,0^GB812,1218,812^FS^XZ" x 100' > "$d/hundred.zpl"
  chmod a+r "$d/hundred.zpl"
  id=$(submit slow "$d/hundred.zpl")
  for _ in $(seq 100); do
    [ "$(cat "$work/cap-slow"/capture-*.part 2>/dev/null | wc -c)" -gt 300000 ] && break
    sleep 0.1
  done
  start=$(date +%s)
  app cancel -d slow -j "$id" >/dev/null || fail "cancel"
  [ "$(wait_job slow "$id" 20)" = canceled ] || fail "the drawn job was not canceled"
  echo "canceled in $(($(date +%s) - start)) s"
  wait_captures slow 1
  local sizes prints
  sizes=$(grep -a -c '^SIZE ' "$(capture slow 1)" || true)
  prints=$(grep -a -c '^PRINT ' "$(capture slow 1)" || true)
  [ "$sizes" = "$prints" ] && [ "$prints" -ge 1 ] && [ "$prints" -lt 100 ] ||
    fail "after the cancel: $sizes labels begun, $prints printed"
  job_text tspl 6 | grep -q 'larger than 8 MB' || fail "a 9 MB document was not refused with its reason"
  job_text tspl 1 > "$work/nolabel.out"
  grep -q "document-format-error" "$work/nolabel.out" || fail "a document without a label ends without its reason: $(cat "$work/nolabel.out")"
  # Host queries are never sent to the TSPL printer.
  wait_captures tspl 1
  for f in "$work/cap-tspl"/capture-*.bin; do
    ! grep -q -a -e '~HS' -e '~HQ' "$f" || fail "a host query was sent to the TSPL printer"
  done
}

"section_$section"
echo "PASS: $section"
