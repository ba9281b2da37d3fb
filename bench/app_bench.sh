#!/usr/bin/env bash
# Benchmark of quillon-printer-app against LPrint (Debian's lprint, the PAPPL
# application for ZPL printers), both run as nobody with private directories
# and printing to loopback socket printers (capture-printer, which notes when
# the last byte of each job arrives):
#  - submit to last byte: from the client connecting to the server with a
#    Print-Job (ipp-submit notes the moment) to the job's last byte at the
#    printer, for a 4 x 6 in label as PWG raster, PNG, JPEG and PDF, in
#    paired runs (each round sends the document to every printer in turn, so
#    a busy moment of the machine falls on all of them), median of RUNS (9);
#    the ratio is the application's ZPL median over LPrint's. In brackets,
#    the same counted from the start of the client program (about 10-15 ms
#    of loading libcups before it connects, alike for every server: the
#    figure earlier versions of this benchmark gave, with ipptool). The
#    client then waits, asleep, for the printer's capture: nothing else runs
#    on the machine while a job prints (a script polling for the capture, or
#    the client exiting, took a core from a server that uses two);
#  - for PDF, Ghostscript alone rendering the page at 203 dpi, in the same
#    rounds (the ratio is then the application's over it);
#  - bytes per label sent for the same picture;
#  - a carrier's ZPL label (../shared/zpl-labels/ups.zpl, when there) passed
#    through, drawn for the TSPL printer and for a 300 dpi ZPL printer set
#    to ZPL made for 203 dpi, beside the PNG label on the same printers;
#  - peak memory (VmHWM) of the idle server and after a 4 x 13 in job.
#
#   bench/app_bench.sh BUILD_DIR      (as root: installs lprint when missing)
#   RUNS=9 FORMATS="pwg png jpg pdf" bench/app_bench.sh BUILD_DIR   (the defaults)
#
# Prints a Markdown table. Not part of the test suite: figures, not verdicts.
set -euo pipefail
build=$(cd "$1" && pwd)
app=$build/src/app/quillon-printer-app
printer_bin=$build/tests/bin/capture-printer
submit_bin=$build/tests/bin/ipp-submit
[ -x "$app" ] && [ -x "$printer_bin" ] && [ -x "$submit_bin" ] ||
  { echo "build quillon-printer-app, capture-printer and ipp-submit first" >&2; exit 2; }
if ! command -v lprint >/dev/null; then
  [ "$(id -u)" -eq 0 ] || { echo "lprint is not installed (apt-get install lprint)" >&2; exit 2; }
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends lprint >/dev/null
fi

work=$(mktemp -d /tmp/quillon-bench.XXXXXX)
chmod 755 "$work"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null; rm -rf "$work"' EXIT
as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)

# The picture: a 4 x 6 in shipping label (text, boxes, a barcode-like field).
cat > "$work/ship.ps" <<'PS'
%!PS
<< /PageSize [288 432] >> setpagedevice
/Helvetica-Bold findfont 16 scalefont setfont
0 setgray 2 setlinewidth
10 10 268 412 rectstroke
10 300 moveto 278 300 lineto stroke  10 200 moveto 278 200 lineto stroke
20 400 moveto (FROM: QUILLON WAREHOUSE 7) show
20 380 moveto (12 HARBOUR ROAD, DOCK 4) show
/Helvetica-Bold findfont 22 scalefont setfont
20 270 moveto (SHIP TO: A. CUSTOMER) show
20 245 moveto (221B EXAMPLE STREET) show
20 220 moveto (SPRINGFIELD 12345) show
/x 30 def
1 1 60 { pop x 60 x cvi 7 mod 1 add 0.9 mul 120 rectfill /x x x cvi 5 mod 1 add 0.9 mul add 1.8 add def } for
/Helvetica findfont 12 scalefont setfont
60 40 moveto (1Z 999 AA1 01 2345 6784) show
showpage
PS
gs=(gs -q -dSAFER -dBATCH -dNOPAUSE -r203)
"${gs[@]}" -dDEVICEWIDTHPOINTS=288 -dDEVICEHEIGHTPOINTS=432 -dFIXEDMEDIA -sDEVICE=pwgraster -dcupsColorSpace=18 \
  -dcupsBitsPerColor=8 -sOutputFile="$work/ship.pwg" "$work/ship.ps" 2>/dev/null
"${gs[@]}" -dDEVICEWIDTHPOINTS=288 -dDEVICEHEIGHTPOINTS=432 -dFIXEDMEDIA -sDEVICE=pnggray \
  -sOutputFile="$work/ship.png" "$work/ship.ps" 2>/dev/null
"${gs[@]}" -dDEVICEWIDTHPOINTS=288 -dDEVICEHEIGHTPOINTS=432 -dFIXEDMEDIA -sDEVICE=jpeggray -dJPEGQ=90 \
  -sOutputFile="$work/ship.jpg" "$work/ship.ps" 2>/dev/null
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$work/ship.pdf" "$work/ship.ps" 2>/dev/null
"${gs[@]}" -dDEVICEWIDTHPOINTS=288 -dDEVICEHEIGHTPOINTS=936 -dFIXEDMEDIA -sDEVICE=pwgraster -dcupsColorSpace=18 \
  -dcupsBitsPerColor=8 -sOutputFile="$work/long.pwg" -c "0.5 setgray 0 0 288 936 rectfill showpage" 2>/dev/null
chmod a+r "$work"/*

cat > "$work/print.test" <<'TEST'
{
  NAME "Print"
  OPERATION Print-Job
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name bench
  ATTR mimeMediaType document-format $filetype
  GROUP job-attributes-tag
  ATTR keyword media $media
  FILE $filename
  STATUS successful-ok
  STATUS successful-ok-ignored-or-substituted-attributes
}
TEST

# start_printer NAME: a capture printer; its port in $work/cap-NAME.port.
start_printer() {
  mkdir -p "$work/cap-$1"
  "$printer_bin" "$work/cap-$1" "$work/cap-$1.port" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/cap-$1.port" ] && break; sleep 0.1; done
}

# start_server NAME PROGRAM PORT: the server as nobody with its own HOME/TMPDIR.
start_server() {
  local name=$1 program=$2 port=$3 dir=$work/$1
  mkdir -p "$dir"/{home,config,tmp,spool}
  [ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$dir"
  "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" TMPDIR="$dir/tmp" \
    "$program" server -o server-port="$port" -o listen-hostname=127.0.0.1 -o spool-directory="$dir/spool" \
    -o log-file="$dir/server.log" -o log-level=warn &
  pids+=($!)
  eval "${name}_pid=$!"
  for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.2; done
}
as_server() {  # as_server NAME PROGRAM ARGS...: a sub-command talking to that server
  local dir=$work/$1 program=$2
  shift 2
  "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" TMPDIR="$dir/tmp" \
    "$program" "$@"
}
peak_kb() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }

# one_job CAPTURE URI FILE TYPE MEDIA: milliseconds from submit to last
# byte, and in brackets from the client program's start ("aborted" when
# nothing arrives); the bytes sent go to $work/bytes.
one_job() {
  local cap=$work/cap-$1 launched start last status=0
  launched=$(date +%s%N)
  start=$("$submit_bin" "$2" "$3" "$4" "$5" "$cap") || status=$?
  case $status in
    0) ;;
    3) echo 0 > "$work/bytes"; echo aborted; return 0 ;;  # nothing arrived within 10 s
    *) echo "Print-Job failed on $2" >&2; return 1 ;;
  esac
  local newest
  newest=$(ls "$cap"/*.last | sort | tail -1)
  last=$(cat "$newest")
  perl -0777 -ne 's/\A(?:~HS|~HQES|\e!\?|\r|\n)+//; print length' "${newest%.last}.bin" > "$work/bytes"
  echo "$(((last - start) / 100000))" "$(((last - launched) / 100000))" >> "$work/times-$1"
  echo $(((last - start) / 1000000))
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
# tenths TENTHS: "12.3"
tenths() { awk -v t="$1" 'BEGIN {printf "%.1f", t / 10}'; }
# medians CAPTURE: "submit (start-up included)" medians of the runs noted since the last call.
medians() {
  local f=$work/times-$1
  [ -s "$f" ] || { echo "aborted"; return; }
  echo "$(tenths "$(median $(cut -d' ' -f1 "$f"))") ms ($(tenths "$(median $(cut -d' ' -f2 "$f"))"))"
  rm -f "$f"
}
# gs_alone: milliseconds Ghostscript takes alone to render the PDF page at 203 dpi (tenths).
gs_alone() {
  local start=$(date +%s%N)
  gs -q -dSAFER -dBATCH -dNOPAUSE -r203 -sDEVICE=pgmraw -sOutputFile="$work/gs-alone.pgm" "$work/ship.pdf" 2>/dev/null
  echo "$((($(date +%s%N) - start) / 100000))" >> "$work/times-gs"
}

app_port=$((20000 + RANDOM % 20000)); lprint_port=$((app_port + 1))
start_printer app-zpl; start_printer app-tspl; start_printer lprint
zpl_port=$(cat "$work/cap-app-zpl.port"); tspl_port=$(cat "$work/cap-app-tspl.port"); lp_port=$(cat "$work/cap-lprint.port")
start_server app "$app" "$app_port"
start_server lprint "$(command -v lprint)" "$lprint_port"
as_server app "$app" add -d zpl -m quillon_zpl_203dpi -v "socket://127.0.0.1:$zpl_port" >/dev/null
as_server app "$app" add -d tspl -m quillon_tspl_203dpi -v "socket://127.0.0.1:$tspl_port" >/dev/null
as_server lprint lprint add -d zpl -m zpl_4inch-203dpi-dt -v "socket://127.0.0.1:$lp_port" >/dev/null
sleep 3
idle_app=$(peak_kb "$app_pid"); idle_lprint=$(peak_kb "$lprint_pid")

runs=${RUNS:-9}
echo "| Job (4 x 6 in) | quillon-printer-app ZPL | quillon-printer-app TSPL (raw) | LPrint 1.1.0 ZPL | ZPL / LPrint | bytes per label ZPL / TSPL / LPrint |"
echo "|---|---|---|---|---|---|"
declare -A uri=([app-zpl]="ipp://127.0.0.1:$app_port/ipp/print/zpl" [app-tspl]="ipp://127.0.0.1:$app_port/ipp/print/tspl"
                [lprint]="ipp://127.0.0.1:$lprint_port/ipp/print/zpl")
declare -A type=([pwg]=image/pwg-raster [png]=image/png [jpg]=image/jpeg [pdf]=application/pdf)
# ratio A B: A / B of two "12.3 ms (...)" medians, or -.
ratio() {
  local a=${1%% *} b=${2%% *}
  [[ $a =~ ^[0-9.]+$ && $b =~ ^[0-9.]+$ ]] && awk -v a="$a" -v b="$b" 'BEGIN {printf "%.2f", a / b}' || echo -
}
for format in ${FORMATS:-pwg png jpg pdf}; do
  set -- "ship.$format" "${type[$format]}"
  declare -A bytes=()
  for _ in $(seq "$runs"); do
    for target in app-zpl app-tspl lprint; do
      one_job "$target" "${uri[$target]}" "$work/$1" "$2" oe_4x6-label_4x6in >/dev/null || true
      bytes[$target]=$(cat "$work/bytes")
    done
    [ "$format" != pdf ] || gs_alone
  done
  zpl=$(medians app-zpl); tspl=$(medians app-tspl); lp=$(medians lprint)
  echo "| $1 | $zpl | $tspl | $lp | $(ratio "$zpl" "$lp") | ${bytes[app-zpl]} / ${bytes[app-tspl]} / ${bytes[lprint]} |"
  if [ "$format" = pdf ]; then
    gs=$(tenths "$(median $(cat "$work/times-gs"))")
    echo "| ship.pdf: Ghostscript alone renders the page (203 dpi) | $gs ms | | | ZPL / Ghostscript alone: $(ratio "$zpl" "$gs") | |"
  fi
  unset bytes
done
# A carrier's ZPL label (UPS, made for 203 dpi) drawn by the interpreter:
# for the TSPL printer, and for a 300 dpi ZPL printer set to ZPL made for
# 203 dpi; beside it, the PNG label on the same printers, and the ZPL passed
# through to the 203 dpi ZPL printer.
labels=$(cd "$(dirname "$0")/.." && pwd)/../shared/zpl-labels
[ -f "$labels/ups.zpl" ] || labels=$(cd "$(dirname "$0")/.." && pwd)/../../shared/zpl-labels
if [ -f "$labels/ups.zpl" ]; then
  cp "$labels/ups.zpl" "$work/ups.zpl"
  chmod a+r "$work/ups.zpl"
  start_printer app-zpl300
  as_server app "$app" add -d zpl300 -m quillon_zpl_300dpi -v "socket://127.0.0.1:$(cat "$work/cap-app-zpl300.port")" >/dev/null
  as_server app "$app" modify -d zpl300 -o quillon-zpl-made-for=203dpi >/dev/null
  uri[app-zpl300]="ipp://127.0.0.1:$app_port/ipp/print/zpl300"
  echo
  echo "| Job (4 x 6 in) | ZPL 203 dpi (passed through) | TSPL 203 dpi (drawn) | ZPL 300 dpi, made for 203 dpi (drawn) | bytes ZPL / TSPL / ZPL 300 |"
  echo "|---|---|---|---|---|"
  for doc in "ups.zpl application/x-zpl" "ship.png image/png"; do
    set -- $doc
    declare -A bytes=()
    for _ in $(seq "$runs"); do
      for target in app-zpl app-tspl app-zpl300; do
        one_job "$target" "${uri[$target]}" "$work/$1" "$2" oe_4x6-label_4x6in >/dev/null || true
        bytes[$target]=$(cat "$work/bytes")
      done
    done
    echo "| $1 | $(medians app-zpl) | $(medians app-tspl) | $(medians app-zpl300) | ${bytes[app-zpl]} / ${bytes[app-tspl]} / ${bytes[app-zpl300]} |"
    unset bytes
  done
fi
one_job app-zpl "${uri[app-zpl]}" "$work/long.pwg" image/pwg-raster oe_4x13-label_4x13in >/dev/null
one_job lprint "${uri[lprint]}" "$work/long.pwg" image/pwg-raster oe_4x13-label_4x13in >/dev/null || true
echo
echo "| Server | Peak memory idle (VmHWM) | Peak memory after a 4 x 13 in PWG job |"
echo "|---|---|---|"
echo "| quillon-printer-app | $idle_app KiB | $(peak_kb "$app_pid") KiB |"
echo "| LPrint 1.1.0 | $idle_lprint KiB | $(peak_kb "$lprint_pid") KiB |"
