#!/usr/bin/env bash
# Which server the command line reaches, and a second server refused.
#
#   service_cli.sh SECTION APP SOURCE_DIR
#
# Sections:
#   user: a user's own server ($TMPDIR socket): with none, a sub-command
#     says so, fails and starts none; a second server on the same socket is
#     refused and the first keeps its socket.
#   root: the same for root's server, in private mount and network
#     namespaces whose /run is a fresh tmpfs (nothing reaches the machine's
#     /run): it answers on /run/quillon-printer-app/quillon-printer-app.sock,
#     which another user may not use; once it has ended, that user is told
#     that no server runs.
#   unit: systemd-analyze verify accepts the package's unit (its ExecStart
#     pointed at this build's program).
# Exit status 77: skipped (root, a namespace or systemd-analyze missing).
set -euo pipefail
section=$1 app=$2 srcdir=$3
# As root, a section runs in its own process namespace: nothing it starts
# (not even a server a faulty sub-command would start) outlives it. Its own
# /proc too, where the namespace's process ids are (LeakSanitizer reads it).
if [ "$section" = user ] && [ "$(id -u)" -eq 0 ] && [ -z "${QUILLON_IN_PIDNS:-}" ] &&
   unshare --pid --fork --mount-proc true 2>/dev/null; then
  QUILLON_IN_PIDNS=1 exec unshare --pid --fork --mount-proc bash "$0" "$@"
fi
if [ "$section" = root ]; then
  [ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root"; exit 77; }
  unshare --mount --net --pid --fork --mount-proc true 2>/dev/null || { echo "SKIP: no private namespaces"; exit 77; }
  exec unshare --mount --net --pid --fork --mount-proc bash "$0" root-inside "$app" "$srcdir"
fi

work=$(mktemp -d /tmp/quillon-service-cli.XXXXXX)
chmod 755 "$work"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [ -f "$work/server.log" ] && tail -n 20 "$work/server.log"
  exit 1
}
name=quillon-printer-app
service_socket=/run/$name/$name.sock

# The program where the user running it can reach it.
mkdir -p "$work"/{bin,home,tmp,spool}
cp "$app" "$work/bin/$name"
app=$work/bin/$name
cp "$srcdir/lsan.supp" "$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0"  # root's commands too
user_env=(env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/home" TMPDIR="$work/tmp"
          LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0")
as_nobody=()
[ "$(id -u)" -eq 0 ] && as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)

# expect_refusal TEXT COMMAND...: the command fails with TEXT on stderr.
# (Its output goes to a file: a server it started would hold a pipe open.)
expect_refusal() {
  local text=$1
  shift
  if "$@" >"$work/said" 2>&1; then fail "$* succeeded: $(cat "$work/said")"; fi
  grep -qF "$text" "$work/said" || fail "$* said: $(cat "$work/said")"
}

# The message for "no server": the service's when its unit is on this machine.
no_server_message() {
  if compgen -G "/lib/systemd/system/$name.service" >/dev/null ||
     compgen -G "/etc/systemd/system/$name.service" >/dev/null; then
    echo "the service is not running; start it with systemctl start $name"
  else
    echo 'no server is running; start one with "quillon-printer-app server"'
  fi
}

# check_server_checks RUN SOCKET: with no server, a sub-command fails and
# starts none; then a server, and a second one refused on its socket. RUN
# names an array: the command line that runs the program.
check_server_checks() {
  local -n run=$1
  local socket=$2 inode
  for command in printers "jobs -d any" "add -d p -m quillon_zpl_203dpi -v socket://127.0.0.1:9"; do
    # shellcheck disable=SC2086
    expect_refusal "$(no_server_message)" "${run[@]}" $command
  done
  [ -e "$socket" ] && fail "a sub-command started a server ($socket)"
  # A plain command in the background: $! is the server itself.
  "${run[@]}" server -o server-port=0 -o listen-hostname=127.0.0.1 -o spool-directory="$work/spool" \
    -o log-file="$work/server.log" -o log-level=debug &
  server_pid=$!
  for _ in $(seq 50); do
    "${run[@]}" printers >/dev/null 2>&1 && break
    kill -0 "$server_pid" 2>/dev/null || fail "the server ended"
    sleep 0.2
  done
  "${run[@]}" printers >/dev/null || fail "the server does not answer on $socket"
  inode=$(stat -c %i "$socket")
  expect_refusal "a server is already running on $socket" \
    "${run[@]}" server -o server-port=0 -o listen-hostname=127.0.0.1 -o spool-directory="$work/spool" \
    -o log-file="$work/second.log"
  [ "$(stat -c %i "$socket")" = "$inode" ] || fail "the second server replaced $socket"
  "${run[@]}" printers >/dev/null || fail "the first server lost its socket"
}

case $section in
  user)
    [ -n "${as_nobody[*]}" ] && chown -R 65534:65534 "$work"
    run_user=("${as_nobody[@]}" "${user_env[@]}" "$app")
    check_server_checks run_user "$work/tmp/$name$("${as_nobody[@]}" id -u).sock"
    ;;
  root-inside)
    mount --make-rprivate /
    mount -t tmpfs tmpfs /run
    ip link set lo up
    run_root=("${user_env[@]}" "$app")
    check_server_checks run_root "$service_socket"
    [ "$(stat -c '%U %a' "/run/$name")" = "root 750" ] || fail "/run/$name is $(stat -c '%U %a' "/run/$name")"
    chown 65534 "$work"
    expect_refusal "run the command with sudo" setpriv --reuid=65534 --regid=65534 --clear-groups \
      "${user_env[@]}" "$app" printers
    # Once the server has ended, its directory (and, killed, its socket
    # file) left behind: another user is told that no server runs.
    kill -KILL "$server_pid"
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
    [ -d "/run/$name" ] || fail "/run/$name went with the server"
    expect_refusal "$(no_server_message)" setpriv --reuid=65534 --regid=65534 --clear-groups \
      "${user_env[@]}" "$app" printers
    ;;
  unit)
    command -v systemd-analyze >/dev/null || { echo "SKIP: systemd-analyze is missing"; exit 77; }
    mkdir -p "$work/units"
    sed "s|^ExecStart=/usr/bin/$name |ExecStart=$app |" "$srcdir/../../debian/$name.service" \
      >"$work/units/$name.service"
    grep -q "^ExecStart=$app " "$work/units/$name.service" || fail "no ExecStart=/usr/bin/$name in the unit"
    # (--man=no: the manual page is not installed here; the package check
    # verifies the installed unit with it.)
    systemd-analyze verify --man=no "$work/units/$name.service" >"$work/verify.log" 2>&1 ||
      fail "systemd-analyze verify: $(cat "$work/verify.log")"
    [ -s "$work/verify.log" ] && fail "systemd-analyze verify remarks: $(cat "$work/verify.log")"
    ;;
  *) fail "unknown section $section" ;;
esac
echo "PASS: $section"
