#!/usr/bin/env bash
# Raw TCP ports end to end: the real server (as nobody), printers given a
# raw port with "modify -o quillon-raw-port-default=PORT", raw clients
# (raw_client.py) writing to them as a warehouse system does, socket
# printers (capture-printer) and the simulated printer (quillon-printer-sim)
# receiving the jobs.
#
#   raw_port_e2e.sh SECTION APP CAPTURE_PRINTER PRINTER_SIM SOURCE_DIR
#
# Sections: print (byte for byte, both languages, ZPL drawn for a TSPL
# printer, TSPL to a ZPL printer refused, ten clients at once, the silent timeout, bad input, the setting's
# refusals), crowd (idle connections held by one client), web (the
# Printing Defaults page), status (host queries
# answered from the kept status, a job waiting while out of labels),
# restart (the setting and the port after a restart), remote (listen-hostname
# from a network namespace: root only, else skipped with 77).
set -euo pipefail
section=$1 app=$2 printer_bin=$3 sim=$4 srcdir=$5
client=$srcdir/raw_client.py
if [ "$section" = remote ]; then
  [ "$(id -u)" -eq 0 ] || { echo "needs root (network namespace)"; exit 77; }
  command -v ip >/dev/null || { echo "ip is not installed"; exit 77; }
  # The remote client: a free documentation range (never this machine's own).
  net=""
  for candidate in 203.0.113 198.51.100; do
    ip -4 addr | grep -q " inet $candidate\." || { net=$candidate; break; }
  done
  [ -n "$net" ] || { echo "both documentation ranges are in use here"; exit 77; }
  ns=qraw$$ host_if=qrh$$ peer_if=qrp$$
  e2e_cleanup_hook() {
    ip netns del "$ns" 2>/dev/null || true
    ip link del "$host_if" 2>/dev/null || true
  }
fi
source "$srcdir/e2e_lib.sh"

# A TCP port no socket uses, below the kernel's ephemeral ports (which the
# status queries' connections take).
free_port() {
  local candidate
  while :; do
    candidate=$((10000 + RANDOM % 20000))
    [ "$candidate" != "$port" ] && ! ss -Htan "( sport = :$candidate )" | grep -q . && { echo "$candidate"; return; }
  done
}
# set_raw_port PRINTER PORT: the printer setting, as an administrator gives it.
set_raw_port() { app modify -d "$1" -o quillon-raw-port-default="$2" >/dev/null; }
# wait_listening PORT: until the server listens on it (the ports follow the setting at once).
wait_listening() {
  for _ in $(seq 50); do ss -Htln "( sport = :$1 )" | grep -q . && return 0; sleep 0.1; done
  fail "nothing listens on raw port $1"
}
# send PORT FILE [raw_client options]
send() { local to=$1 file=$2; shift 2; python3 "$client" 127.0.0.1 "$to" --file "$file" "$@"; }
# last_job PRINTER: the id of the printer's newest job.
last_job() { app jobs -d "$1" | awk '{ print $1 }' | sort -n | tail -n 1; }
# wait_jobs PRINTER COUNT: until the printer has COUNT jobs.
wait_jobs() {
  for _ in $(seq 100); do [ "$(app jobs -d "$1" | wc -l)" -ge "$2" ] && return 0; sleep 0.1; done
  fail "$1: expected $2 jobs, have: $(app jobs -d "$1")"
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
  DISPLAY job-name
  DISPLAY job-originating-user-name
}
TEST
  ipptool -t -v -d job="$2" "ipp://127.0.0.1:$port/ipp/print/$1" "$work/job.test" > "$work/job.out" 2>&1 || true
  grep -q -- "$3" "$work/job.out"
}
# PAPPL keeps a printer's device open while more of its jobs are queued, so
# several jobs may share one capture: the captures are read as one stream.
# all_print_data NAME: every capture of the printer, in order, without the
# status queries a job sends first.
all_print_data() {
  local f
  for f in $(ls "$work/cap-$1"/capture-*.bin 2>/dev/null | sort); do perl -0777 -pe 's/\A(?:~HS|\e!\?)+//' "$f"; done
}
# wait_print_bytes NAME BYTES: until the captures hold BYTES of print data.
wait_print_bytes() {
  for _ in $(seq 150); do [ "$(all_print_data "$1" | wc -c)" -ge "$2" ] && return 0; sleep 0.2; done
  fail "$1: expected $2 bytes printed, have $(all_print_data "$1" | wc -c)"
}
# print_data_of FILE: the capture without the status queries a job sends first.
print_data_of() { perl -0777 -pe 's/\A(?:~HS|\e!\?)+//' "$1"; }

# The documents: a ZPL label with a graphic field, a TSPL label with BITMAP
# data that holds the bytes of a status query, noise, and a label cut short.
make_docs() {
  local d=$work/docs
  {
    printf '^XA^PW812^LL1218^FO50,50^A0N,40,40^FDRaw port label^FS\r\n'
    printf '^FO50,150^GFA,800,800,10,'
    head -c 400 /dev/zero | tr '\0' 'F'; head -c 400 /dev/zero | tr '\0' '0'
    printf '^FS\r\n^FO50,300^BY2^BCN,100,Y,N,N^FD12345678^FS^XZ\r\n'
  } > "$d/label.zpl"
  {
    printf 'SIZE 101.6 mm, 152.4 mm\r\nGAP 3 mm, 0 mm\r\nCLS\r\nBITMAP 10,10,4,2,0,'
    printf '\x1b!?\xff\x00\x1b!?'  # 8 bytes of bitmap: a query's bytes inside are print data
    printf '\r\nTEXT 50,50,"3",0,1,1,"Raw port label"\r\nPRINT 1,1\r\n'
  } > "$d/label.tspl"
  head -c 20000 /dev/urandom | tr -d '^~\033' > "$d/noise.bin"
  head -c 100 "$d/label.zpl" > "$d/cut.zpl"
  chmod -R a+rX "$d"
}

section_print() {
  start_printer zpl
  start_printer tspl
  start_server -o raw-port-timeout=2
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
  add_printer tspl quillon_tspl_203dpi "socket://127.0.0.1:$tspl_port"
  local zraw traw busy id
  zraw=$(free_port)
  set_raw_port zpl "$zraw"
  traw=$(free_port)
  set_raw_port tspl "$traw"
  wait_listening "$zraw"
  wait_listening "$traw"

  # ZPL to the ZPL printer, TSPL to the TSPL printer: byte for byte, as jobs
  # owned by "raw", named after the client's address.
  send "$zraw" "$work/docs/label.zpl" || fail "sending ZPL"
  wait_jobs zpl 1
  id=$(last_job zpl)
  [ "$(wait_job zpl "$id")" = completed ] || fail "the raw ZPL job did not complete"
  job_says zpl "$id" "raw from 127.0.0.1" || fail "job name: $(cat "$work/job.out")"
  job_says zpl "$id" "job-originating-user-name.*raw" || fail "job owner: $(cat "$work/job.out")"
  wait_captures zpl 1
  print_data_of "$(capture zpl 1)" | cmp - "$work/docs/label.zpl" || fail "ZPL not passed through byte for byte"
  send "$traw" "$work/docs/label.tspl" || fail "sending TSPL"
  wait_jobs tspl 1
  [ "$(wait_job tspl "$(last_job tspl)")" = completed ] || fail "the raw TSPL job did not complete"
  wait_captures tspl 1
  print_data_of "$(capture tspl 1)" | cmp - "$work/docs/label.tspl" || fail "TSPL not passed through byte for byte"

  # ZPL to a TSPL printer's port: drawn by the ZPL interpreter, printed as
  # one TSPL label.
  send "$traw" "$work/docs/label.zpl" || fail "sending ZPL to the TSPL printer"
  wait_jobs tspl 2
  [ "$(wait_job tspl "$(last_job tspl)")" = completed ] || fail "ZPL to the TSPL printer's port did not print"
  wait_captures tspl 2
  [ "$(print_data_of "$(capture tspl 2)" | grep -ac "^PRINT ")" -eq 1 ] && print_data_of "$(capture tspl 2)" | grep -aq "^BITMAP " ||
    fail "ZPL to the TSPL printer: not one TSPL label with a BITMAP"

  # TSPL to a ZPL printer, noise, a label cut short, a stream over the limit:
  # each ends its job with the reason, nothing reaches the printer.
  local -a bad=("$zraw $work/docs/label.tspl document-unprintable-error TSPL was sent to a ZPL printer"
                "$zraw $work/docs/noise.bin document-format-error neither ZPL nor TSPL"
                "$zraw $work/docs/cut.zpl document-format-error in the middle of a label")
  local row to file reason words printer count
  for row in "${bad[@]}"; do
    read -r to file reason words <<< "$row"
    printer=zpl; [ "$to" = "$traw" ] && printer=tspl
    count=$(app jobs -d "$printer" | wc -l)
    send "$to" "$file" || fail "sending $file"
    wait_jobs "$printer" $((count + 1))
    id=$(last_job "$printer")
    [ "$(wait_job "$printer" "$id")" = aborted ] || fail "$file to $printer did not end aborted"
    job_has_reason "$printer" "$id" "$reason" || fail "$file to $printer: no $reason"
    job_says "$printer" "$id" "$words" || fail "$file to $printer: $(cat "$work/job.out")"
  done
  head -c $((100 * 1024 * 1024)) /dev/zero | tr '\0' 'A' | sed '1s/^/^XA/' > "$work/big.zpl"
  count=$(app jobs -d zpl | wc -l)
  send "$zraw" "$work/big.zpl" || true  # (the server ends the connection at the limit)
  wait_jobs zpl $((count + 1))
  id=$(last_job zpl)
  [ "$(wait_job zpl "$id")" = aborted ] || fail "100 MB did not end aborted"
  job_has_reason zpl "$id" aborted-by-system || fail "100 MB: no aborted-by-system"
  job_says zpl "$id" "larger than 64 MB" || fail "100 MB: $(cat "$work/job.out")"
  rm -f "$work/big.zpl"
  [ "$(ls "$work/cap-zpl" | grep -c '\.bin$')" -eq 1 ] || fail "a refused document reached the ZPL printer"
  [ "$(ls "$work/cap-tspl" | grep -c '\.bin$')" -eq 2 ] || fail "a refused document reached the TSPL printer"

  # Ten clients at once: ten jobs, each label whole (eleven labels in all).
  count=$(app jobs -d zpl | wc -l)
  send "$zraw" "$work/docs/label.zpl" --parallel 10 || fail "ten clients"
  wait_jobs zpl $((count + 10))
  local label_bytes
  label_bytes=$(stat -c %s "$work/docs/label.zpl")
  wait_print_bytes zpl $((11 * label_bytes))
  all_print_data zpl | cmp - <(for n in $(seq 11); do cat "$work/docs/label.zpl"; done) ||
    fail "the ten clients' labels are not eleven whole labels"

  # A client that stays silent: its job ends after raw-port-timeout (2 s), printed.
  local start elapsed
  start=$(date +%s%N)
  send "$zraw" "$work/docs/label.zpl" --hold 8 &
  local holder=$!
  wait_print_bytes zpl $((12 * label_bytes))
  elapsed=$((($(date +%s%N) - start) / 1000000))
  [ "$elapsed" -ge 1900 ] && [ "$elapsed" -lt 7000 ] || fail "the silent connection ended after $elapsed ms"
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  echo "silent connection printed after $elapsed ms"

  # The setting's refusals, with the reason: another printer's port, the
  # server's own port, a port something else holds, not a port.
  local out
  out=$(app modify -d tspl -o quillon-raw-port-default="$zraw" 2>&1) && fail "two printers given one port"
  grep -q "already the raw port of printer \"zpl\"" <<< "$out" || fail "shared port refused without the reason: $out"
  out=$(app modify -d tspl -o quillon-raw-port-default="$port" 2>&1) && fail "the server's port accepted"
  grep -q "server's own port" <<< "$out" || fail "the server's port refused without the reason: $out"
  python3 -c 'import socket,sys,time; s=socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); time.sleep(30)' \
    "$(free_port)" & busy=$!
  sleep 0.5
  local taken
  taken=$(ss -Htlnp | grep "pid=$busy," | awk '{ print $4 }' | sed 's/.*://')
  out=$(app modify -d tspl -o quillon-raw-port-default="$taken" 2>&1) && fail "a port in use accepted"
  grep -q "cannot be listened on" <<< "$out" || fail "a port in use refused without the reason: $out"
  kill "$busy"; wait "$busy" 2>/dev/null || true
  out=$(app modify -d tspl -o quillon-raw-port-default=70000 2>&1) && fail "port 70000 accepted"
  # Still the TSPL printer's port, which prints.
  send "$traw" "$work/docs/label.tspl" || fail "TSPL after the refusals"
  wait_print_bytes tspl $((2 * $(stat -c %s "$work/docs/label.tspl")))
  # Port 0 closes it.
  set_raw_port tspl 0
  for _ in $(seq 50); do ss -Htln "( sport = :$traw )" | grep -q . || break; sleep 0.1; done
  ! ss -Htln "( sport = :$traw )" | grep -q . || fail "port 0 left the raw port open"
}

# One client holding more idle connections than the server takes (1,024):
# another client still prints (the server's default silent timeout, 30 s).
section_crowd() {
  start_printer zpl
  # (PAPPL's own raw listener, which prints nothing, stays off.)
  start_server -o server-options=raw-socket
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
  sleep 0.5
  ! ss -Htlnp | grep "pid=$server_pid," | grep -q ":9100 " || fail "PAPPL's raw listener is on 9100"
  local zraw busy label_bytes
  zraw=$(free_port)
  set_raw_port zpl "$zraw"
  wait_listening "$zraw"
  label_bytes=$(stat -c %s "$work/docs/label.zpl")
  python3 - "$zraw" > "$work/held.txt" 2>&1 <<'PY' &
import resource, socket, sys, time
hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
resource.setrlimit(resource.RLIMIT_NOFILE, (min(4096, hard), hard))
held = []
for _ in range(1100):
    try:
        held.append(socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=5))
    except OSError:
        pass
print(len(held), flush=True)
time.sleep(10)
PY
  busy=$!
  pids+=($busy)
  for _ in $(seq 100); do [ -s "$work/held.txt" ] && break; sleep 0.1; done
  # (Another client: another loopback address.)
  send "$zraw" "$work/docs/label.zpl" --source 127.0.0.2 || fail "another client was refused"
  wait_print_bytes zpl "$label_bytes"
  echo "one client opened $(cat "$work/held.txt") connections; another printed"
  grep -q "127.0.0.1 holds 1024 connections; its longest silent one ended" "$work/server.log" ||
    fail "the other client's connection did not take the place of an idle one"
  kill "$busy" 2>/dev/null || true
  wait "$busy" 2>/dev/null || true
}

# The printer's Printing Defaults page: the raw port field (headless
# chromium), a port of another printer refused, a free one taken.
section_web() {
  command -v chromium >/dev/null || { echo "chromium is not installed"; exit 77; }
  start_printer zpl
  start_server
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
  add_printer other quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
  local taken wanted profile jar=$work/cookies page session
  taken=$(free_port)
  set_raw_port other "$taken"
  profile=$(mktemp -d "$work/chromium.XXXXXX")
  chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" \
    --dump-dom "http://127.0.0.1:$port/zpl/printing" 2>/dev/null > "$work/printing.html"
  grep -q 'type="number" name="quillon-raw-port" min="0" max="65535" value="0"' "$work/printing.html" ||
    fail "no raw port field on the Printing Defaults page"
  # post_port PORT: the form sent with that port; prints the page's banner.
  post_port() {
    page=$(curl -s -c "$jar" -b "$jar" "http://127.0.0.1:$port/zpl/printing")
    session=$(grep -o 'name="session" value="[^"]*"' <<< "$page" | sed 's/.*value="//; s/"$//')
    curl -s -c "$jar" -b "$jar" "http://127.0.0.1:$port/zpl/printing" --data-urlencode "session=$session" \
      --data-urlencode "quillon-raw-port=$1" | grep -o '<div class="banner">[^<]*' | sed 's/.*>//'
  }
  [ "$(post_port "$taken")" = "Bad printer defaults." ] || fail "another printer's port taken from the web page"
  grep -q "Port $taken is already the raw port of printer .*other" "$work/server.log" || fail "no reason in the log"
  wanted=$(free_port)
  [ "$(post_port "$wanted")" = "Changes saved." ] || fail "a free port refused on the web page"
  wait_listening "$wanted"
  send "$wanted" "$work/docs/label.zpl" || fail "sending to the port set on the web page"
  wait_captures zpl 1
}

# Host queries on the port, answered from the status the server keeps, and
# a job that waits while the printer is out of labels.
section_status() {
  local language
  for language in zpl tspl; do
    : > "$work/$language.state"
    echo ready > "$work/$language.state"
    "$sim" --language "$language" --state "$work/$language.state" --capture "$work/$language.cap" \
      --port-file "$work/$language.simport" &
    pids+=($!)
    for _ in $(seq 50); do [ -s "$work/$language.simport" ] && break; sleep 0.1; done
  done
  start_server
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$(cat "$work/zpl.simport")"
  add_printer tspl quillon_tspl_203dpi "socket://127.0.0.1:$(cat "$work/tspl.simport")"
  local zraw traw answer
  zraw=$(free_port); set_raw_port zpl "$zraw"
  traw=$(free_port); set_raw_port tspl "$traw"
  wait_listening "$zraw"; wait_listening "$traw"
  set_state() { echo "$2" > "$work/$1.state.new" && mv "$work/$1.state.new" "$work/$1.state"; }
  # wait_status PRINTER WORDS: the server's kept status says WORDS (the
  # sentence "status -d" shows, read from the printer's status.txt).
  wait_status() {
    for _ in $(seq 60); do curl -s "http://127.0.0.1:$port/$1/status.txt" | grep -q "$2" && return 0; sleep 0.2; done
    fail "$1: status never said $2: $(curl -s "http://127.0.0.1:$port/$1/status.txt")"
  }
  wait_status zpl "^Ready"
  answer=$(python3 "$client" 127.0.0.1 "$zraw" --query '~HS' --answer-bytes 82 | tr '\002\003' '<>' | tr -d '\r')
  echo "~HS: $answer"
  [ "$(grep -c '^<.*>$' <<< "$answer")" -eq 3 ] || fail "~HS: not three framed lines: $answer"
  grep -q '^<030,0,0,1218,' <<< "$answer" || fail "~HS ready: $answer"
  set_state zpl paper-out
  wait_status zpl "Out of labels"
  answer=$(python3 "$client" 127.0.0.1 "$zraw" --query '~HS' --answer-bytes 82 | tr '\002\003' '<>' | tr -d '\r')
  grep -q '^<030,1,0,' <<< "$answer" || fail "~HS out of labels: $answer"
  answer=$(python3 "$client" 127.0.0.1 "$zraw" --query '~HQES')
  grep -q 'ERRORS: *1 00000000 00000001' <<< "$answer" || fail "~HQES out of labels: $answer"
  answer=$(python3 "$client" 127.0.0.1 "$zraw" --query '~HI' | tr '\002\003' '<>' | tr -d '\r')
  grep -q '^<quillon_zpl_203dpi,V1.0,8,8192KB>' <<< "$answer" || fail "~HI: $answer"
  # A label sent meanwhile, after a query on the same connection, waits and
  # prints when the labels are back; the query is not print data.
  python3 "$client" 127.0.0.1 "$zraw" --query '~HS' --answer-bytes 82 --file "$work/docs/label.zpl" >/dev/null
  wait_jobs zpl 1
  local id
  id=$(last_job zpl)
  sleep 2
  [ "$(job_state zpl "$id")" = processing ] || [ "$(job_state zpl "$id")" = pending ] ||
    fail "the job did not wait for the labels: $(job_state zpl "$id")"
  grep -q 'Raw port label' "$work/zpl.cap" 2>/dev/null && fail "the label was sent while out of labels"
  set_state zpl ready
  [ "$(wait_job zpl "$id")" = completed ] || fail "the waiting job did not complete"
  grep -c 'Raw port label' "$work/zpl.cap" | grep -qx 1 || fail "the label did not print once"
  # TSPL: <ESC>!? answers the status byte.
  set_state tspl head-open
  wait_status tspl "Print head open"
  answer=$(python3 "$client" 127.0.0.1 "$traw" --query '\x1b!?' --answer-bytes 1 | od -An -tx1 | tr -d ' \n')
  [ "$answer" = 01 ] || fail "<ESC>!? head open: $answer"
  set_state tspl ready
  wait_status tspl "^Ready"
  answer=$(python3 "$client" 127.0.0.1 "$traw" --query '\x1b!?' --answer-bytes 1 | od -An -tx1 | tr -d ' \n')
  [ "$answer" = 00 ] || fail "<ESC>!? ready: $answer"
}

# The setting and the port survive a restart, and so does a raw port job
# waiting for a printer out of labels: it prints once after the restart.
section_restart() {
  start_printer zpl
  echo ready > "$work/sim.state"
  "$sim" --language zpl --state "$work/sim.state" --capture "$work/sim.cap" --port-file "$work/sim.port" &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/sim.port" ] && break; sleep 0.1; done
  start_server
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
  add_printer waiting quillon_zpl_203dpi "socket://127.0.0.1:$(cat "$work/sim.port")"
  local zraw wraw id
  zraw=$(free_port)
  set_raw_port zpl "$zraw"
  wraw=$(free_port)
  set_raw_port waiting "$wraw"
  wait_listening "$zraw"
  wait_listening "$wraw"
  echo paper-out > "$work/sim.state.new" && mv "$work/sim.state.new" "$work/sim.state"
  for _ in $(seq 60); do curl -s "http://127.0.0.1:$port/waiting/status.txt" | grep -q "Out of labels" && break; sleep 0.2; done
  send "$wraw" "$work/docs/label.zpl" || fail "sending to the printer out of labels"
  wait_jobs waiting 1
  id=$(last_job waiting)
  for _ in $(seq 50); do job_says waiting "$id" "Waiting for the printer" && break; sleep 0.2; done
  job_says waiting "$id" "Waiting for the printer" || fail "the job does not wait: $(cat "$work/job.out")"
  sleep 3  # (the state is saved at most every 2 s)
  stop_server
  echo ready > "$work/sim.state.new" && mv "$work/sim.state.new" "$work/sim.state"
  grep -q 'Raw port label' "$work/sim.cap" 2>/dev/null && fail "the waiting label was sent before the restart"
  start_server
  app modify -d zpl -o printer-location=shelf >/dev/null  # (any change: the port stays)
  wait_listening "$zraw"
  wait_listening "$wraw"
  send "$zraw" "$work/docs/label.zpl" || fail "sending after the restart"
  wait_captures zpl 1
  print_data_of "$(capture zpl 1)" | cmp - "$work/docs/label.zpl" || fail "the label after the restart"
  for _ in $(seq 100); do [ "$(grep -c 'Raw port label' "$work/sim.cap" 2>/dev/null)" -ge 1 ] && break; sleep 0.1; done
  sleep 1
  [ "$(grep -c 'Raw port label' "$work/sim.cap" 2>/dev/null)" -eq 1 ] ||
    fail "the waiting job did not print once after the restart"
  app jobs -d waiting | grep -q raw || fail "the job after the restart is not raw's: $(app jobs -d waiting)"
}

# listen-hostname=127.0.0.1: the port is not reachable from another machine
# (a network namespace); with the server on every address, it is.
section_remote() {
  ip netns add "$ns"
  ip link add "$host_if" type veth peer name "$peer_if"
  ip link set "$peer_if" netns "$ns"
  ip addr add "$net.1/24" dev "$host_if"
  ip link set "$host_if" up
  ip netns exec "$ns" ip addr add "$net.2/24" dev "$peer_if"
  ip netns exec "$ns" ip link set "$peer_if" up
  start_printer zpl
  local zraw
  zraw=$(free_port)
  start_server
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
  set_raw_port zpl "$zraw"
  wait_listening "$zraw"
  ss -Htln "( sport = :$zraw )" | grep -q "127.0.0.1:$zraw" || fail "not on 127.0.0.1 only: $(ss -Htln)"
  ip netns exec "$ns" timeout 4 python3 "$client" "$net.1" "$zraw" --file "$work/docs/label.zpl" 2>/dev/null &&
    fail "the raw port was reachable from the network with listen-hostname=127.0.0.1"
  stop_server
  start_server -o listen-hostname='*'
  wait_listening "$zraw"
  ip netns exec "$ns" timeout 10 python3 "$client" "$net.1" "$zraw" --file "$work/docs/label.zpl" ||
    fail "the raw port was not reachable from the network on every address"
  wait_captures zpl 1
  print_data_of "$(capture zpl 1)" | cmp - "$work/docs/label.zpl" || fail "the remote label"
  app jobs -d zpl | grep -q "raw from $net.2" || app jobs -d zpl | grep -q raw ||
    fail "no job of the remote client: $(app jobs -d zpl)"
}

make_docs
"section_$section"
[ -z "$server_pid" ] || kill -0 "$server_pid" 2>/dev/null || fail "the server died during the $section section"
echo "PASS: $section"
