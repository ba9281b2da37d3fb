#!/bin/bash
# cupsd_e2e.sh SERVERBIN ZPL_PPD TSPL_PPD HELPER PREVIEW LABEL_PDF LABELS3_PDF WORKDIR
#
# Prints through a real scheduler: starts a private cupsd (own configuration,
# spool and ServerBin, listening on 127.0.0.1 only) and a capturing listener
# per queue behind socket:// devices, submits jobs with lp, and checks that
# every job completes and every capture is a complete, well-formed label
# stream with one label per page. Also sends rasters the filters cannot use,
# and prints through a PPD that lost the filters' options, and checks that
# those queues keep printing; and cancels a long job on a queue whose
# printer reads slowly, whose capture must hold only whole labels, and
# whose next job must print intact. Stops everything it started.
set -uo pipefail

serverbin=$1 zpl_ppd=$2 tspl_ppd=$3 helper=$4 preview=$5 label_pdf=$6 labels3_pdf=$7 work=$8

if [ "$(id -u)" != 0 ]; then
  echo "SKIP: cupsd must be started as root"
  exit 77
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
die() { echo "FATAL: $*"; exit 1; }

# --- processes we start, and their cleanup ----------------------------------

started=()
stop_pid() {
  local pid=$1
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
cleanup() {
  local status=$?
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do stop_pid "${started[i]}"; done
  [ -n "${sockdir:-}" ] && rm -rf "$sockdir"
  if [ "$status" != 0 ] && [ -f "$work/log/error_log" ]; then
    echo "--- last lines of cupsd's error_log ---"
    grep -v '^d' "$work/log/error_log" | tail -n 60
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A watchdog ends the run, cleanup included, well before ctest's timeout.
(
  trap 'kill "$nap" 2>/dev/null; exit 0' TERM
  sleep 420 & nap=$!
  wait "$nap" && echo "FATAL: the test ran out of time" && kill -TERM $$
) &
started+=($!)

# --- a private scheduler ----------------------------------------------------

rm -rf "$work"
install -d -m 0755 "$work" "$work/conf" "$work/log" "$work/cap" "$work/cache" "$work/state"
install -d -m 0710 -g lp "$work/spool"
install -d -m 1770 -g lp "$work/spool/tmp"
# The scheduler listens on a local socket only: no port to find, nothing
# to race for. Its own short directory keeps the path within socket limits.
sockdir=$(mktemp -d /tmp/quillon-cupsd-XXXXXX) || die "no socket directory"
chmod 0755 "$sockdir"
export CUPS_SERVER=$sockdir/cupsd.sock

cat > "$work/conf/cups-files.conf" <<CONF
ServerRoot $work/conf
ServerBin $serverbin
RequestRoot $work/spool
TempDir $work/spool/tmp
CacheDir $work/cache
StateDir $work/state
AccessLog $work/log/access_log
ErrorLog $work/log/error_log
PageLog $work/log/page_log
User lp
Group lp
SystemGroup root
FileDevice No
CONF

# Filters run as lp; sanitizer builds report through standard error into
# error_log, and their non-zero exit aborts the job.
cat > "$work/conf/cupsd.conf" <<CONF
Listen $CUPS_SERVER
LogLevel debug
MaxLogSize 0
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
ErrorPolicy abort-job
PreserveJobHistory Yes
MaxJobs 0
SetEnv ASAN_OPTIONS detect_leaks=1:abort_on_error=0
SetEnv UBSAN_OPTIONS print_stacktrace=1:halt_on_error=1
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

cupsd -f -c "$work/conf/cupsd.conf" -s "$work/conf/cups-files.conf" &
started+=($!)
scheduler_up() { timeout 5 lpstat -r 2>/dev/null | grep -q 'scheduler is running'; }
for _ in $(seq 100); do
  scheduler_up && break
  kill -0 "${started[-1]}" 2>/dev/null || die "cupsd exited at start"
  sleep 0.2
done
scheduler_up || die "cupsd does not answer on $CUPS_SERVER"

# --- queues, each with a listener that captures what the printer gets ------

# The slow queues' printers read 64 KB a second: each label of the long job
# takes seconds, so a cancel finds the filter inside a label.
declare -A rate_of=([zplslow]=65536 [tsplslow]=65536)

# A ZPL PPD that lost the filter's options and their Default keywords.
bare_ppd=$work/bare.ppd
sed '/^\*OpenUI \*\(Darkness\|PrintSpeed\|Horizontal\|Vertical\|PrintMode\)\//,/^\*CloseUI/d' \
  "$zpl_ppd" > "$bare_ppd"
grep -q 'DefaultDarkness\|DefaultPrintSpeed' "$bare_ppd" && die "bare PPD still has defaults"

declare -A ppd_of=([zpl]=$zpl_ppd [tspl]=$tspl_ppd [zplbad]=$zpl_ppd [tsplbad]=$tspl_ppd [bare]=$bare_ppd
                   [zplslow]=$zpl_ppd [tsplslow]=$tspl_ppd)
queues=(zpl tspl zplbad tsplbad bare zplslow tsplslow)
# The queues that get rasters the filters refuse abort such a job and go on;
# every other queue keeps CUPS's default policy, under which a job that fails
# stops the queue, so that the check below sees any failure of theirs.
declare -A policy_of=([zplbad]=abort-job [tsplbad]=abort-job)
for q in "${queues[@]}"; do
  install -d -m 0755 "$work/cap/$q"
  "$helper" capture "$work/cap/$q" "$work/cap/$q.port" ${rate_of[$q]:-} &
  started+=($!)
  for _ in $(seq 50); do [ -s "$work/cap/$q.port" ] && break; sleep 0.1; done
  [ -s "$work/cap/$q.port" ] || die "listener for $q did not start"
  timeout 30 lpadmin -p "$q" -E -v "socket://127.0.0.1:$(cat "$work/cap/$q.port")" -P "${ppd_of[$q]}" \
    -o printer-error-policy="${policy_of[$q]:-stop-printer}" 2> "$work/lpadmin.err" || die "lpadmin $q failed: $(cat "$work/lpadmin.err")"
done

# --- jobs -------------------------------------------------------------------

declare -A pages_of=([$label_pdf]=1 [$labels3_pdf]=3)
printing=()          # "id queue labels" of every job meant to print
declare -A expected  # queue -> label counts of its printing jobs, in order

# submit QUEUE FILE [lp options...]: records the job as one that must print.
submit() {
  local q=$1 file=$2 id
  shift 2
  id=$(timeout 30 lp -d "$q" "$@" "$file" | sed -n 's/^request id is [^ ]*-\([0-9]*\) .*/\1/p')
  [ -n "$id" ] || die "lp -d $q $file was refused"
  printing+=("$id $q ${pages_of[$file]:-0}")
  expected[$q]+="${pages_of[$file]:-0} "
}

# submit_unusable QUEUE FILE: a raster our filters cannot read as gray.
unusable=()
submit_unusable() {
  local id
  id=$(timeout 30 lp -d "$1" -o document-format=application/vnd.cups-raster "$2" |
    sed -n 's/^request id is [^ ]*-\([0-9]*\) .*/\1/p')
  [ -n "$id" ] || die "lp -d $1 $2 was refused"
  unusable+=("$id $1 $(basename "$2" .ras)")
}

# wait_for_jobs: until no job is pending (3) or processing (5) any more, at
# most 150 s. A job that ends otherwise than completed (9), such as stopped
# (6) by a failing filter or aborted (8), fails the checks below.
wait_for_jobs() {
  local deadline=$((SECONDS + 150))
  while [ $SECONDS -lt $deadline ]; do
    if timeout 20 "$helper" jobs > "$work/jobs.txt" &&
      ! awk '$3 == 3 || $3 == 5 { found = 1 } END { exit !found }' "$work/jobs.txt"; then
      return 0
    fi
    sleep 0.5
  done
  fail "jobs still not ended after 150 s:"; cat "$work/jobs.txt"
  return 1
}

job_state() { awk -v id="$1" '$1 == id { print $3 }' "$work/jobs.txt"; }

# A long job on each slow queue, cancelled once its first bytes have reached
# the printer; then an ordinary job on the same queue.
"$helper" raster long "$work/long.ras" || die "no long raster"
declare -A cancelled  # queue -> id of its cancelled job
for q in zplslow tsplslow; do
  id=$(timeout 30 lp -d "$q" -o document-format=application/vnd.cups-raster "$work/long.ras" |
    sed -n 's/^request id is [^ ]*-\([0-9]*\) .*/\1/p')
  [ -n "$id" ] || die "lp -d $q long.ras was refused"
  cancelled[$q]=$id
done
for q in zplslow tsplslow; do
  for _ in $(seq 600); do
    [ -s "$work/cap/$q/capture-001.part" ] || [ -s "$work/cap/$q/capture-001.bin" ] && break
    sleep 0.1
  done
  [ -s "$work/cap/$q/capture-001.part" ] || fail "$q: the long job was not being printed when cancelled"
  timeout 30 cancel "${cancelled[$q]}" || fail "cancel ${cancelled[$q]} on $q failed"
  submit "$q" "$label_pdf"
done

# One PDF and one three-page PDF per printer, one after the other.
for q in zpl tspl; do
  submit "$q" "$label_pdf"
  submit "$q" "$labels3_pdf"
done
wait_for_jobs

# Twenty jobs at once across both printers.
for i in $(seq 20); do
  q=zpl; [ $((i % 2)) = 0 ] && q=tspl
  file=$label_pdf; [ $((i % 3)) = 0 ] && file=$labels3_pdf
  submit "$q" "$file"
done

# Rasters the filters cannot use, then an ordinary job on the same queue.
"$helper" raster rgb16 "$work/rgb16.ras" || die "no rgb16 raster"
"$helper" raster noise "$work/noise.ras" || die "no noise raster"
for q in zplbad tsplbad; do
  submit_unusable "$q" "$work/rgb16.ras"
  submit_unusable "$q" "$work/noise.ras"
  submit "$q" "$label_pdf"
done

# A queue whose PPD lost the filter's options: built-in settings, still printing.
submit bare "$label_pdf"
submit bare "$labels3_pdf"
wait_for_jobs

# --- checks -----------------------------------------------------------------

for job in "${printing[@]}"; do
  read -r id q _ <<< "$job"
  state=$(job_state "$id")
  [ "$state" = 9 ] || fail "job $id on $q ended in state ${state:-unknown}, not completed (9)"
done
for q in "${!cancelled[@]}"; do
  state=$(job_state "${cancelled[$q]}")
  [ "$state" = 7 ] || fail "cancelled job ${cancelled[$q]} on $q ended in state ${state:-unknown}, not canceled (7)"
done
# A job that prints nothing is no success: the filter fails and cupsd
# stops the job (6); the 16-bit RGB page still prints (checked below).
for job in "${unusable[@]}"; do
  read -r id q kind <<< "$job"
  state=$(job_state "$id")
  echo "unusable raster job $id ($kind) on $q ended in state $state"
  case "$kind" in
    noise) [ "$state" = 6 ] || fail "job $id of no raster data on $q ended in state $state, not stopped (6)";;
    rgb16) [ "$state" = 9 ] || fail "job $id of a 16-bit RGB page on $q ended in state $state, not completed (9)";;
  esac
done
# Every queue still takes jobs: lpstat must answer, and say so.
for q in "${queues[@]}"; do
  if ! timeout 10 lpstat -p "$q" > "$work/lpstat.txt" 2>&1; then
    fail "lpstat -p $q did not answer: $(cat "$work/lpstat.txt")"
  elif ! grep -q "^printer $q is idle.  enabled since" "$work/lpstat.txt"; then
    fail "queue $q is not idle and enabled: $(cat "$work/lpstat.txt")"
  fi
done

# check_capture FILE LABELS: a complete, well-formed stream of LABELS labels.
check_capture() {
  local file=$1 labels=$2 summary
  # One summary line per label on standard output, problems on standard
  # error; the label bitmaps go next to the capture for a look afterwards.
  if ! summary=$("$preview" --bitmap --pbm --out "${file%.bin}" "$file" 2>"${file%.bin}.problems"); then
    fail "$file is not well-formed:"; head -n 20 "${file%.bin}.problems"
    return
  fi
  printf '%s\n' "$summary" > "${file%.bin}.summary"
  local got
  got=$(printf '%s\n' "$summary" | grep -c .)
  [ "$got" = "$labels" ] || fail "$file holds $got labels, $labels expected"
}

for q in zpl tspl bare; do
  read -r -a counts <<< "${expected[$q]}"
  mapfile -t captures < <(ls "$work/cap/$q"/capture-*.bin 2>/dev/null)
  [ "${#captures[@]}" = "${#counts[@]}" ] ||
    fail "$q: ${#captures[@]} complete captures for ${#counts[@]} jobs"
  for i in "${!captures[@]}"; do check_capture "${captures[i]}" "${counts[i]:-0}"; done
done
# The queues that got unusable rasters: the last job printed one good label.
for q in zplbad tsplbad; do
  last=$(ls "$work/cap/$q"/capture-*.bin 2>/dev/null | tail -n 1)
  if [ -n "$last" ]; then check_capture "$last" 1; else fail "$q: no capture of its last job"; fi
done
# The 16-bit RGB page (the queue's first job, 400 x 300 pixels of 6 bytes,
# every byte 0x80) is read as 8-bit gray samples: the ZPL filter takes
# cupsWidth samples a row (400 dots), the TSPL filter cupsBytesPerLine (2400
# dots). Gray 0x80 is darker than the default threshold (155): every dot black.
declare -A rgb16_row_bytes=([zplbad]=50 [tsplbad]=300)
for q in zplbad tsplbad; do
  first=$work/cap/$q/capture-001.bin
  [ -f "$first" ] || { fail "$q: no capture of the 16-bit RGB job"; continue; }
  check_capture "$first" 1
  grep -q "graphic ${rgb16_row_bytes[$q]} bytes x 300 rows" "${first%.bin}.summary" ||
    fail "$q: the 16-bit RGB label is not ${rgb16_row_bytes[$q]} bytes x 300 rows: $(cat "${first%.bin}.summary")"
  # The bare graphic as PBM (1 = black): every data byte 0xff.
  white=$(tail -c $((rgb16_row_bytes[$q] * 300)) "${first%.bin}-1.pbm" | tr -d '\377' | wc -c)
  [ "$white" = 0 ] || fail "$q: the 16-bit RGB label has $white bytes with white dots, all black expected"
done
# The slow queues: the cancelled job left whole labels only, fewer than its
# six pages, and the job after it printed its one label.
for q in zplslow tsplslow; do
  first=$work/cap/$q/capture-001.bin
  if [ ! -f "$first" ]; then
    fail "$q: no complete capture of the cancelled job"
  elif ! summary=$("$preview" "$first" 2>"$work/cap/$q/cancelled.problems"); then
    fail "$q: the cancelled job's capture is not whole labels:"; head -n 5 "$work/cap/$q/cancelled.problems"
  else
    got=$(printf '%s\n' "$summary" | grep -c .)
    { [ "$got" -ge 1 ] && [ "$got" -lt 6 ]; } || fail "$q: the cancelled job left $got labels, 1 to 5 expected"
    echo "$q: the cancelled job left $got whole labels"
  fi
  if [ -f "$work/cap/$q/capture-002.bin" ]; then check_capture "$work/cap/$q/capture-002.bin" 1
  else fail "$q: no capture of the job after the cancelled one"; fi
done
ls "$work"/cap/*/capture-*.part >/dev/null 2>&1 && fail "incomplete captures: $(ls "$work"/cap/*/*.part)"

# Without its options in the PPD the ZPL filter falls back on its built-in
# speed 4 and darkness 7.
first_bare=$(ls "$work/cap/bare"/capture-*.bin 2>/dev/null | head -n 1)
grep -aq '\^PR4' "$first_bare" && grep -aq '~SD7' "$first_bare" ||
  fail "the bare queue's label does not carry the built-in speed and darkness"

# Sanitizer builds of the filters report through error_log.
grep -E 'Sanitizer|runtime error:' "$work/log/error_log" | head -n 20 | grep . &&
  fail "sanitizer reports in error_log"

echo "${#printing[@]} printing jobs, ${#unusable[@]} unusable rasters, $failures failures"
[ "$failures" = 0 ]
