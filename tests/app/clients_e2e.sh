#!/usr/bin/env bash
# Real clients' requests against quillon-printer-app: each job must print one
# whole label at full size, checked on what the printer received with the
# preview reader (label-check): the label's size in dots, and the black dots
# of a framed test page reaching across at least 90 % of its width and height.
#
#   clients_e2e.sh SECTION APP CAPTURE_PRINTER LABEL_CHECK SOURCE_DIR
#
# Sections:
#   cups    a private cupsd (root only) with "lpadmin -m everywhere" queues
#           for a ZPL and a TSPL printer of the application; lp with no
#           options, -o media= with every offered size, -n 3, a landscape page.
#   replay  the requests of macOS/iOS, Windows, Android (Mopria) and ChromeOS,
#           as ipptool files (SOURCE_DIR/clients/*.test), sent directly.
# Exit status 77 means "skipped".
set -euo pipefail
section=$1 app=$2 printer_bin=$3 check=$4 srcdir=$5

if [ "$section" = cups ] && [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: cupsd must be started as root"
  exit 77
fi
command -v ipptool >/dev/null || { echo "SKIP: ipptool is not installed"; exit 77; }

# The work directory, the server run as nobody, socket printers (shared with
# app_e2e.sh); cupsd, when a section starts one, is stopped at exit too.
cupsd_pid=""
e2e_cleanup_hook() { [ -z "$cupsd_pid" ] || { kill "$cupsd_pid" 2>/dev/null; wait "$cupsd_pid" 2>/dev/null; }; }
source "$srcdir/e2e_lib.sh"
fail() {
  echo "FAIL: $*"
  [ -f "$work/cups/log/error_log" ] &&
    { echo "--- last lines of cupsd's error_log ---"; grep -v '^d' "$work/cups/log/error_log" | tail -n 30; }
  exit 1
}

# next_capture NAME: waits for the printer's next finished connection and
# sets $captured to its path.
declare -A seen=()
captured=""
next_capture() {
  local n=$((${seen[$1]:-0} + 1))
  for _ in $(seq 300); do
    captured=$(ls "$work/cap-$1"/capture-*.bin 2>/dev/null | sort | sed -n "${n}p" || true)
    [ -n "$captured" ] && { seen[$1]=$n; return 0; }
    sleep 0.1
  done
  fail "$1: no capture $n"
}

# dots SIZE_IN_POINTS [up]: the size in dots at 203 dpi, to the nearest dot
# (a size half way between two dots rounded down, or up when asked).
dots() { awk -v p="$1" -v up="${2:-}" 'BEGIN { d = p * 203 / 72; n = int(d + 0.5);
  if (n - d == 0.5 && up == "") n--; printf "%d", n }'; }

# whole_label CAPTURE WIDTH_PT LENGTH_PT [label-check options]: one label of
# that size whose black dots span at least 90 % of it.
whole_label() {
  local file=$1 width=$2 length=$3
  shift 3
  "$check" "$file" --labels 1 --graphic "$(dots "$width")x$(dots "$length")" --span 0.9 "$@" >/dev/null ||
    "$check" "$file" --labels 1 --graphic "$(dots "$width" up)x$(dots "$length" up)" --span 0.9 "$@" ||
    fail "$file is no whole ${width}x${length} pt label"
}

# framed NAME WIDTH_PT LENGTH_PT: the framed test page as NAME.pdf.
framed() {
  gs -q -dSAFER -dBATCH -dNOPAUSE -dDEVICEWIDTHPOINTS="$2" -dDEVICEHEIGHTPOINTS="$3" -dFIXEDMEDIA \
    -sDEVICE=pdfwrite -sOutputFile="$work/docs/$1.pdf" "$srcdir/clients/frame.ps"
}

# The framed 4 x 6 in page in every format clients send, and as a landscape page.
make_docs() {
  local gs=(gs -q -dSAFER -dBATCH -dNOPAUSE -dDEVICEWIDTHPOINTS=288 -dDEVICEHEIGHTPOINTS=432 -dFIXEDMEDIA -r203)
  local ps=$srcdir/clients/frame.ps d=$work/docs
  framed label 288 432
  framed landscape 432 288
  "${gs[@]}" -sDEVICE=pnggray -sOutputFile="$d/label.png" "$ps"
  "${gs[@]}" -sDEVICE=jpeggray -dJPEGQ=90 -sOutputFile="$d/label.jpg" "$ps"
  "${gs[@]}" -sDEVICE=pwgraster -dcupsColorSpace=18 -dcupsBitsPerColor=8 -sOutputFile="$d/label.pwg" "$ps"
  "${gs[@]}" -sDEVICE=pwgraster -dcupsColorSpace=3 -dcupsBitsPerColor=1 -sOutputFile="$d/label-black.pwg" "$ps"
  "${gs[@]}" -sDEVICE=urf -dcupsColorSpace=18 -dcupsBitsPerColor=8 -sOutputFile="$d/label.urf" "$ps"
  chmod -R a+rX "$d"
}

# The printer's named sizes (media-supported without the custom range).
named_sizes() {
  ipptool -tv "ipp://127.0.0.1:$port/ipp/print/$1" get-printer-attributes.test |
    sed -n 's/^ *media-supported (.*) = //p' | tr ',' '\n' | grep -v '^roll_\|^custom_'
}

# points NAME: a self-describing size name's width and length in points.
points() {
  local size=${1##*_}
  awk -v s="$size" 'BEGIN {
    unit = substr(s, length(s) - 1); s = substr(s, 1, length(s) - 2); split(s, d, "x")
    f = unit == "in" ? 72 : 72 / 25.4; printf "%s %s\n", d[1] * f, d[2] * f }'
}

section_cups() {
  local sock
  sock=$work/cupsd.sock
  install -d -m 0755 "$work/cups" "$work/cups/conf" "$work/cups/log" "$work/cups/cache" "$work/cups/state"
  install -d -m 0710 -g lp "$work/cups/spool"
  install -d -m 1770 -g lp "$work/cups/spool/tmp"
  cat > "$work/cups/conf/cups-files.conf" <<CONF
ServerRoot $work/cups/conf
ServerBin $(cups-config --serverbin 2>/dev/null || echo /usr/lib/cups)
RequestRoot $work/cups/spool
TempDir $work/cups/spool/tmp
CacheDir $work/cups/cache
StateDir $work/cups/state
AccessLog $work/cups/log/access_log
ErrorLog $work/cups/log/error_log
PageLog $work/cups/log/page_log
User lp
Group lp
SystemGroup root
FileDevice No
CONF
  cat > "$work/cups/conf/cupsd.conf" <<CONF
Listen $sock
LogLevel debug
MaxLogSize 0
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
ErrorPolicy abort-job
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  cupsd -f -c "$work/cups/conf/cupsd.conf" -s "$work/cups/conf/cups-files.conf" &
  cupsd_pid=$!
  export CUPS_SERVER=$sock
  for _ in $(seq 100); do timeout 5 lpstat -r 2>/dev/null | grep -q 'is running' && break; sleep 0.1; done

  start_server
  local printer q
  for printer in zpl tspl; do
    start_printer "$printer"
    local printer_port=${printer}_port
    app add -d "$printer" -m "quillon_${printer}_203dpi" -v "socket://127.0.0.1:${!printer_port}" >/dev/null ||
      fail "cannot add $printer"
    timeout 60 lpadmin -p "$printer" -E -m everywhere -v "ipp://127.0.0.1:$port/ipp/print/$printer" ||
      fail "lpadmin -m everywhere for $printer"
  done
  for _ in $(seq 50); do [ -s "$work/cups/conf/ppd/tspl.ppd" ] && break; sleep 0.1; done
  # The generated PPD's default size is one it lists, also in the PPD of
  # cups-filters' own generator ("driverless"), where installed.
  default_listed() {
    local default
    default=$(sed -n 's/^\*DefaultPageSize: //p' "$1")
    grep -q "^\*PageSize $default[:/]" "$1" || fail "$1: the default size $default is none of its sizes"
  }
  for q in zpl tspl; do
    default_listed "$work/cups/conf/ppd/$q.ppd"
    if command -v driverless >/dev/null; then
      timeout 30 driverless "ipp://127.0.0.1:$port/ipp/print/$q" > "$work/$q-driverless.ppd" 2>/dev/null ||
        fail "driverless $q"
      default_listed "$work/$q-driverless.ppd"
    fi
  done

  # lp_job QUEUE WIDTH_PT LENGTH_PT LABELS FILE [lp options]: prints through
  # CUPS and records the whole label its capture must hold. All jobs are
  # queued at once; each queue prints its jobs in order.
  local -A expected=()
  lp_job() {
    local q=$1 width=$2 length=$3 labels=$4 file=$5
    shift 5
    timeout 30 lp -d "$q" "$@" "$file" >/dev/null || fail "lp -d $q $* $file refused"
    expected[$q]+="$width,$length,$labels,$(basename "$file")${*:+ $*};"
  }
  for q in zpl tspl; do
    # With no options: the default label, whole, in each format.
    for doc in label.pdf label.png label.jpg; do lp_job "$q" 288 432 1 "$work/docs/$doc"; done
    # A landscape page is turned onto the label.
    lp_job "$q" 288 432 1 "$work/docs/landscape.pdf"
    # Three copies: three labels.
    lp_job "$q" 288 432 3 "$work/docs/label.pdf" -n 3
  done
  # Every offered size by name, a page of that size, on one printer or the other.
  local n=0 size width length
  while read -r size; do
    read -r width length < <(points "$size")
    framed "size-$n" "$width" "$length"
    q=zpl; [ $((n % 2)) = 1 ] && q=tspl
    lp_job "$q" "$width" "$length" 1 "$work/docs/size-$n.pdf" -o media="$size"
    n=$((n + 1))
  done < <(named_sizes zpl)
  [ "$n" -ge 10 ] || fail "only $n named sizes"
  local job labels what
  for q in zpl tspl; do
    while IFS=, read -r width length labels what; do
      next_capture "$q"
      whole_label "$captured" "$width" "$length" --printed "$labels" || fail "$q: $what"
    done < <(tr ';' '\n' <<< "${expected[$q]}" | grep .)
  done
  echo "printed $n sizes through CUPS"
}

section_replay() {
  start_server
  local printer
  for printer in zpl tspl; do
    start_printer "$printer"
    local printer_port=${printer}_port
    app add -d "$printer" -m "quillon_${printer}_203dpi" -v "socket://127.0.0.1:${!printer_port}" >/dev/null ||
      fail "cannot add $printer"
  done
  # Each client's request file with the document it sends (and its format
  # where the file leaves it open): every one a whole 4 x 6 in label.
  local requests=(
    "macos-urf.test label.urf"
    "ios-urf.test label.urf"
    "windows-pwg.test label.pwg"
    "windows-pwg.test label-black.pwg"
    "mopria-pdf.test label.pdf"
    "mopria-pdf.test landscape.pdf"
    "chromeos.test label.pwg image/pwg-raster"
    "chromeos.test label.pdf application/pdf"
  )
  local row file doc format out
  for printer in zpl tspl; do
    for row in "${requests[@]}"; do
      read -r file doc format <<< "$row"
      out=$(cd "$srcdir/clients" && ipptool -t -d document="$work/docs/$doc" -d format="${format:-}" \
        "ipp://127.0.0.1:$port/ipp/print/$printer" "$file") ||
        fail "$printer: $file with $doc: $(echo "$out" | grep -E 'FAIL|EXPECTED|GOT|status-code' | head -8)"
      next_capture "$printer"
      whole_label "$captured" 288 432 --printed 1 || fail "$printer: $file with $doc"
    done
  done
  kill -0 "$server_pid" || fail "the server died"
}

make_docs 2>/dev/null
"section_$section"
echo "PASS: $section"
