#!/usr/bin/env bash
# What a new user meets first, end to end through the real server run as
# another user (nobody when run as root): a configuration folder that does
# not exist yet, a mistyped setting, the label counts of raw documents, and
# a picture drawn at the label's own size.
#
#   first_use_e2e.sh SECTION APP CAPTURE_PRINTER LABEL_CHECK SOURCE_DIR PRINTER_SIM
#
# Sections: state modify counts picture. Exit status 77 means "skipped".
set -euo pipefail
section=$1 app=$2 printer_bin=$3 check=$4 srcdir=$5 sim=${6:-}
# (The server, printers and job helpers.)
source "$srcdir/e2e_lib.sh"

check_capture() { "$check" "$@" || fail "capture $1 does not hold what was expected"; }
# job_attr PRINTER ID EXPECT-LINE: Get-Job-Attributes holds what the line expects.
job_attr() {
  {
    echo '{ NAME "Job attributes" OPERATION Get-Job-Attributes'
    echo '  GROUP operation-attributes-tag ATTR charset attributes-charset utf-8'
    echo '  ATTR naturalLanguage attributes-natural-language en ATTR uri printer-uri $uri'
    echo "  ATTR integer job-id $2 STATUS successful-ok"
    echo "  $3"
    echo '}'
  } > "$work/job-attr.test"
  ipptool -tv "ipp://127.0.0.1:$port/ipp/print/$1" "$work/job-attr.test" > "$work/job-attr.out" 2>&1
}
# printer_attr PRINTER EXPECT-LINE: Get-Printer-Attributes holds what the line expects.
printer_attr() {
  {
    echo '{ NAME "Printer attributes" OPERATION Get-Printer-Attributes'
    echo '  GROUP operation-attributes-tag ATTR charset attributes-charset utf-8'
    echo '  ATTR naturalLanguage attributes-natural-language en ATTR uri printer-uri $uri'
    echo '  STATUS successful-ok'
    echo "  $2"
    echo '}'
  } > "$work/printer-attr.test"
  ipptool -q "ipp://127.0.0.1:$port/ipp/print/$1" "$work/printer-attr.test"
}

# start_sim STATE: a simulated ZPL printer in that state (sim.state, sim.capture, sim.port).
start_sim() {
  [ -x "$sim" ] || { echo "no simulated printer"; exit 77; }
  echo "$1" > "$work/sim.state"
  chmod a+r "$work/sim.state"
  "${as_user[@]}" "${user_env[@]}" "$sim" --language zpl --state "$work/sim.state" --capture "$work/sim.capture" \
    --port-file "$work/sim.port" --log "$work/sim.log" &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/sim.port" ] && break; sleep 0.1; done
}
sim_labels() { grep -ao '\^XZ' "$work/sim.capture" 2>/dev/null | wc -l; }

# (Under AddressSanitizer, PAPPL's own leaks are suppressed.)
lsan="LSAN_OPTIONS=suppressions=$work/lsan.supp:print_suppressions=0"
# server_refused ENV...: the server, run with these variables, ends at once
# with a failure status and a message naming the state folder (in $work/refused.out).
server_refused() {
  local status=0
  "${as_user[@]}" env -i PATH=/usr/bin:/bin TMPDIR="$work/tmp" "$lsan" "$@" timeout 20 "$app" server \
    -o server-port=0 -o listen-hostname=127.0.0.1 -o log-level=debug -o log-file="$work/refused.log" \
    > "$work/refused.out" 2>&1 || status=$?
  [ "$status" -ne 0 ] && [ "$status" -ne 124 ]
}

# A configuration folder that does not exist yet ($XDG_CONFIG_HOME under a
# folder that does not exist either) and the default spool folder: both are
# made, the state is written, and printers and a job waiting for paper
# survive a restart.
section_state() {
  local config=$work/fresh/.config
  user_env=(env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$config" TMPDIR="$work/tmp"
            LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0")
  spool_option=()
  # The commands that need no server work whatever the environment.
  local environment
  for environment in "XDG_CONFIG_HOME=$config" "HOME=$work/no-such-home" "XDG_CONFIG_HOME=$work/lsan.supp" \
                     "NO_HOME_AT_ALL=1"; do
    "${as_user[@]}" env -i PATH=/usr/bin:/bin TMPDIR="$work/tmp" "$lsan" "$environment" "$app" drivers \
      > "$work/drivers.out" 2>&1 || fail "drivers with $environment: $(cat "$work/drivers.out")"
    grep -q '^quillon_zpl_203dpi ' "$work/drivers.out" || fail "drivers with $environment: $(cat "$work/drivers.out")"
  done

  start_sim paper-out
  start_server
  [ "$(stat -c %a "$config")" = 700 ] || fail "the configuration folder is $(stat -c %a "$config" 2>&1), not 700"
  [ -d "$config/quillon-printer-app.d" ] || fail "no spool folder in $config: $(ls -la "$config")"
  add_printer p1 quillon_zpl_203dpi "socket://127.0.0.1:$(cat "$work/sim.port")"
  local state=$config/quillon-printer-app.state
  for _ in $(seq 40); do grep -qs 'Printer .*name="p1"' "$state" && break; sleep 0.1; done
  grep -qs 'Printer .*name="p1"' "$state" || fail "no state with p1 written in $config: $(ls -la "$config")"
  [ "$(stat -c %a "$state")" = 600 ] || fail "the state file is $(stat -c %a "$state"), not 600"

  # A job waiting for paper at shutdown prints once after the restart.
  for _ in $(seq 100); do app status -d p1 2>/dev/null | grep -qi paper && break; sleep 0.1; done
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r203 -g406x203 -sOutputFile="$work/docs/box.png" \
    -c "0 setgray 20 20 100 40 rectfill showpage"
  chmod a+r "$work/docs/box.png"
  submit p1 "$work/docs/box.png" >/dev/null || fail "submit to p1"
  for _ in $(seq 100); do grep -q "Waiting for the printer" "$work/server.log" && break; sleep 0.1; done
  grep -q "Waiting for the printer" "$work/server.log" || fail "the job does not wait for paper"
  stop_server
  [ "$(sim_labels)" -eq 0 ] || fail "labels were sent to a printer without paper"
  echo ready > "$work/sim.state.new" && mv "$work/sim.state.new" "$work/sim.state"
  start_server
  [ "$(app printers)" = p1 ] || fail "printers after the restart: $(app printers)"
  for _ in $(seq 150); do [ "$(sim_labels)" -ge 1 ] && break; sleep 0.2; done
  sleep 1
  [ "$(sim_labels)" -eq 1 ] || fail "$(sim_labels) labels after the restart, expected 1"

  # A state folder that becomes unwritable: an error in the log and on the
  # web pages, not silence; gone again once the state is saved.
  chmod 0500 "$config"
  app modify -d p1 -o printer-darkness-configured=40 || fail "modify p1"
  for _ in $(seq 50); do grep -q "E .*quillon-printer-app.state" "$work/server.log" && break; sleep 0.1; done
  grep -q "E .*quillon-printer-app.state" "$work/server.log" || fail "no error in the log for an unwritable state"
  for _ in $(seq 30); do curl -s "http://127.0.0.1:$port/" | grep -q "not saved" && break; sleep 0.1; done
  curl -s "http://127.0.0.1:$port/" | grep -q "not saved" || fail "the web page does not say the state is not saved"
  curl -s "http://127.0.0.1:$port/state" | grep -q "Permission denied" || fail "the state page does not say why"
  if command -v chromium >/dev/null; then
    local page profile dom
    profile=$(mktemp -d "$work/chromium.XXXXXX")
    for page in / /p1/; do
      dom=$(chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$profile" --dump-dom "http://127.0.0.1:$port$page" 2>/dev/null)
      grep -q 'href="/state">Settings not saved</a>' <<< "$dom" || fail "the page $page shows no 'Settings not saved' link"
    done
  else
    echo "chromium is not installed: the web pages are read with curl only"
  fi
  chmod 0700 "$config"
  app modify -d p1 -o printer-darkness-configured=60 || fail "modify p1"
  for _ in $(seq 50); do grep -q "printer-darkness-configured 60" "$state" && break; sleep 0.1; done
  grep -q "printer-darkness-configured 60" "$state" || fail "the state is not saved once its folder is writable again"
  for _ in $(seq 30); do curl -s "http://127.0.0.1:$port/" | grep -q "not saved" || break; sleep 0.1; done
  curl -s "http://127.0.0.1:$port/" | grep -q "not saved" && fail "the web page still says the state is not saved"
  stop_server

  # A state folder the server cannot use: it refuses to start, naming it.
  mkdir -p "$work/locked"
  chown 0:0 "$work/locked" 2>/dev/null || true
  chmod 0555 "$work/locked"
  local where
  for where in "$work/locked" "$work/locked/.config" "$work/lsan.supp"; do
    server_refused HOME="$work/home" XDG_CONFIG_HOME="$where" ||
      fail "the server started with XDG_CONFIG_HOME=$where: $(cat "$work/refused.out")"
    grep -q "$where" "$work/refused.out" || fail "the refusal does not name $where: $(cat "$work/refused.out")"
  done
  # (A spool folder of its own given: the state folder alone is refused.)
  local status=0
  "${as_user[@]}" env -i PATH=/usr/bin:/bin TMPDIR="$work/tmp" "$lsan" HOME="$work/home" XDG_CONFIG_HOME="$work/locked" \
    timeout 20 "$app" server -o server-port=0 -o listen-hostname=127.0.0.1 -o spool-directory="$work/spool" \
    > "$work/refused.out" 2>&1 || status=$?
  { [ "$status" -ne 0 ] && [ "$status" -ne 124 ]; } ||
    fail "the server started with an unwritable state folder: $(cat "$work/refused.out")"
  grep -q "$work/locked" "$work/refused.out" || fail "the refusal does not name $work/locked: $(cat "$work/refused.out")"
}

# A setting the printer does not have, or a value it does not support, is
# refused (exit 1, the name in the message) and nothing is changed.
section_modify() {
  start_server
  start_printer zpl
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
  app modify -d zpl -o printer-darkness-configured=80 -o quillon-print-mode-default=dither-16x16 ||
    fail "valid settings refused"
  local expect option status
  while IFS=' ' read -r expect option; do
    status=0
    app modify -d zpl -o "$option" > "$work/modify.out" 2>&1 || status=$?
    [ "$status" -eq "$expect" ] || fail "modify -o $option: exit $status, expected $expect: $(cat "$work/modify.out")"
    [ "$expect" -eq 0 ] || grep -q -- "${option%%=*}" "$work/modify.out" ||
      fail "modify -o $option: the message does not name it: $(cat "$work/modify.out")"
  done <<'TABLE'
1 quillon-no-such-setting-default=1
1 quillon-print-mode-default=no-such-mode
1 quillon-zlib-bitmap-default=true
1 printer-darkness-configured=150
1 printer-darkness-configured=dark
1 media-tracking=sideways
1 print-speed-default=99999999
1 orientation-requested-default=upside
1 label-mode-configured=no-such-mode
1 media=no_such_media
0 printer-organization='Back office'
0 media-tracking=gap
0 orientation-requested-default=landscape
TABLE
  # Refused together with a valid one: nothing of the command is applied.
  app modify -d zpl -o printer-darkness-configured=20 -o quillon-no-such-setting-default=1 > "$work/modify.out" 2>&1 &&
    fail "a command with an unknown setting succeeded"
  printer_attr zpl "EXPECT printer-darkness-configured WITH-VALUE 80" || fail "the darkness changed"
  printer_attr zpl "EXPECT quillon-print-mode-default WITH-VALUE dither-16x16" || fail "the print mode changed"
}

# job-impressions-completed of raw documents: the labels they print (ZPL:
# formats that print times their ^PQ quantity; TSPL: PRINT sets x copies).
section_counts() {
  start_server
  start_printer zpl
  start_printer tspl
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
  add_printer tspl quillon_tspl_203dpi "socket://127.0.0.1:$tspl_port"
  local d=$work/docs
  printf '^XA^FO50,50^GB200,100,100^FS^XZ\r\n' > "$d/one.zpl"
  # A setup format (prints nothing), a label, a label of 3.
  printf '^XA^MNY^PW812^XZ\r\n^XA^FO50,50^GB200,100,100^FS^XZ\r\n^XA^FO50,50^FDAB^FS^PQ3,0,1,Y^XZ\r\n' > "$d/four.zpl"
  printf 'SIZE 50 mm,30 mm\r\nGAP 2 mm,0\r\nCLS\r\nBAR 10,10,100,100\r\nPRINT 1\r\n' > "$d/one.tspl"
  printf 'SIZE 50 mm,30 mm\r\nCLS\r\nBAR 10,10,100,100\r\nPRINT 2,3\r\nCLS\r\nTEXT 10,10,"1",0,1,1,"PRINT 9"\r\nPRINT 1\r\n' \
    > "$d/seven.tspl"
  local labels=${QUILLON_ZPL_LABELS_DIR:-$srcdir/../../../shared/zpl-labels}
  local cases=("zpl one.zpl 1 1" "zpl one.zpl 2 2" "zpl four.zpl 1 4" "zpl four.zpl 2 8"
               "tspl one.tspl 1 1" "tspl seven.tspl 1 7" "tspl seven.tspl 3 21")
  if [ -s "$labels/ups.zpl" ]; then
    cp "$labels/ups.zpl" "$labels/usps.zpl" "$d/"
    cases+=("zpl ups.zpl 1 1" "zpl usps.zpl 1 1")
  else
    echo "no carrier labels in $labels: ups.zpl not printed"
  fi
  chmod -R a+rX "$d"
  local row printer doc copies expect id state
  for row in "${cases[@]}"; do
    read -r printer doc copies expect <<< "$row"
    id=$(submit "$printer" "$d/$doc" -o copies="$copies") || fail "$printer: submit $doc"
    state=$(wait_job "$printer" "$id")
    [ "$state" = completed ] || fail "$printer: $doc ended $state"
    job_attr "$printer" "$id" "EXPECT job-impressions-completed WITH-VALUE $expect" ||
      fail "$printer: $doc, $copies copies: $(grep -E 'GOT|EXPECTED' "$work/job-attr.out" | head -3), expected $expect"
  done
}

# A picture whose size in dots is the label's (within half a dot) prints
# dot for dot: every row and column of it, none resampled.
section_picture() {
  start_server
  local d=$work/docs row printer driver dpi size
  for row in "zpl quillon_zpl_203dpi 203 480x320" "tspl quillon_tspl_203dpi 203 480x320" \
             "zpl300 quillon_zpl_300dpi 300 709x472"; do
    read -r printer driver dpi size <<< "$row"
    start_printer "$printer"
    local port_of="${printer}_port"
    add_printer "$printer" "$driver" "socket://127.0.0.1:${!port_of}"
    # One-dot rows and columns, alternating, a frame on the picture's edge,
    # and the resolution in its pHYs (pixels per metre).
    python3 - "$d/$printer.png" "${size%x*}" "${size#*x}" "$dpi" <<'PY'
import struct, sys, zlib
path, w, h, dpi = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
def black(x, y):
    return x in (0, w - 1) or y in (0, h - 1) or (x < w // 2 and y % 2 == 0) or (x >= w // 2 and x % 2 == 0)
rows = b"".join(b"\x00" + bytes(0 if black(x, y) else 255 for x in range(w)) for y in range(h))
ppm = round(dpi / 0.0254)
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0))
            + chunk(b"pHYs", struct.pack(">IIB", ppm, ppm, 1)) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))
PY
    chmod a+r "$d/$printer.png"
    print_one "$printer" "$d/$printer.png" -o media=custom_60x40mm_60x40mm -o media-source=main-roll
    check_capture "$captured" --labels 1 --graphic "$size" --dots "$d/$printer.png"
  done
}

"section_$section"
