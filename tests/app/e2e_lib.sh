# Shared by the printer application's end-to-end scripts (sourced): a
# private work directory, the server run as nobody with a private HOME,
# XDG_CONFIG_HOME, TMPDIR and spool directory, socket printers
# (capture-printer), and job helpers. The caller sets app, printer_bin,
# check and srcdir first; it may define e2e_cleanup_hook, run at exit.

work=$(mktemp -d /tmp/quillon-app-e2e.XXXXXX)
chmod 755 "$work"
mkdir -p "$work"/{home,config,tmp,spool,docs}
pids=()
server_pid=""
cleanup() {
  local status=$?
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # (Before the wait: the caller's own children, such as cupsd, end there.)
  if declare -F e2e_cleanup_hook >/dev/null; then e2e_cleanup_hook || true; fi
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
# A command the next servers run under (valgrind ...), when a section sets it.
server_wrapper=()
# The server's spool option; a caller that tests the default spool empties it.
spool_option=(-o spool-directory="$work/spool")
# Starts the server on a free port (retrying another port when it is taken).
start_server() {
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    port=$((20000 + RANDOM % 40000))
    # A plain command in the background: $! is the server itself (or, when
    # QUILLON_E2E_GDB is set, gdb running it, for a backtrace in the log).
    local debugger=()
    [ -n "${QUILLON_E2E_GDB:-}" ] && debugger=(gdb -batch -ex run -ex "thread apply all bt 12" --args)
    [ ${#server_wrapper[@]} -gt 0 ] && debugger=("${server_wrapper[@]}")
    "${as_user[@]}" "${user_env[@]}" "${debugger[@]}" "$app" server -o server-port="$port" -o listen-hostname=127.0.0.1 \
      "${spool_option[@]}" -o log-file="$work/server.log" -o log-level=debug "$@" &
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
    # A server that died ends the wait: its jobs can no longer end.
    if [ -n "$server_pid" ] && ! kill -0 "$server_pid" 2>/dev/null; then echo "server-died"; return 0; fi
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
# wait_accepted NAME: waits until the printer has accepted every connection
# the kernel holds for its port (each accepted one still open is a .part file).
wait_accepted() {
  local port_of="${1}_port" held open
  for _ in $(seq 50); do
    held=$(ss -Htn state established state close-wait "( sport = :${!port_of} )" | wc -l)
    open=$(ls "$work/cap-$1" | grep -c '\.part$' || true)
    [ "$held" -le "$open" ] && return 0
    sleep 0.2
  done
  fail "$1: $held connections held, only $open accepted"
}
# print_data NAME: the captures, finished or still open, that hold more than status queries.
print_data() {
  local f
  for f in "$work/cap-$1"/capture-*.bin "$work/cap-$1"/capture-*.part; do
    [ -e "$f" ] || continue
    [ "$(perl -0777 -pe 's/~HS|\e!\?|\r|\n//g' "$f" | wc -c)" -eq 0 ] || echo "$f"
  done
}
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

# job_has_reason PRINTER ID REASON: the job's state reasons hold REASON.
job_has_reason() {
  cat > "$work/reason.test" <<'TEST'
{
  NAME "Reason of the job"
  OPERATION Get-Job-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR integer job-id $job
  STATUS successful-ok
  EXPECT job-state-reasons WITH-VALUE $reason
}
TEST
  ipptool -q -d job="$2" -d reason="$3" "ipp://127.0.0.1:$port/ipp/print/$1" "$work/reason.test"
}
