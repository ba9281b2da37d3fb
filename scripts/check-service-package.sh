#!/usr/bin/env bash
# Installs the quillon-printer-app package into a throwaway copy of this
# machine and checks its service as far as it runs without systemd as
# process 1. The copy is an overlay of / in private mount, network and
# process namespaces: dpkg, the new user and the service's files stay in the
# overlay, the ports in the private network, and every process ends with the
# namespace. Checks:
#   - the unit passes systemd-analyze verify; the unit and udev rule are
#     installed, the service enabled, its user a system user in group lp;
#   - with no server running, root's command says so and starts none;
#   - the unit's ExecStart, run by hand as the unit's user with its
#     environment and directories (its log sent to a file: there is no
#     syslog here), listens on port 8631 of every IPv4 and IPv6 address and
#     on the service socket, which only root and that user may use;
#   - root's add, printers, submit (a ZPL label reaching a socket printer)
#     and jobs talk to it; a second server, the service's or root's, is
#     refused and the first keeps its socket;
#   - reinstalling (an upgrade) keeps the printer; remove keeps the state;
#     purge removes the state, spool and runtime files, and the user stays.
#
#   scripts/check-service-package.sh PACKAGE.deb
#
# Needs root, unshare and overlayfs: exit status 77 (skipped) without them.
set -euo pipefail

if [ "${1:-}" = --inside ]; then
  inside=1
  shift
fi
deb=$(readlink -f "$1")
root=$(cd "$(dirname "$0")/.." && pwd)

# --- outside: the namespaces ---------------------------------------------------
if [ -z "${inside:-}" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "SKIP: the service check needs root"; exit 77; }
  for tool in unshare chroot g++; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
  done
  work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-service.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  # The socket printer the label goes to, from this tree's tests.
  g++ -std=c++17 -O1 -pthread -o "$work/capture-printer" "$root/tests/app/capture_printer.cpp"
  probe=$work/probe
  mkdir -p "$probe"/{upper,work,root}
  if ! unshare --mount --fork sh -c "mount --make-rprivate / &&
         mount -t overlay overlay -o lowerdir=/,upperdir=$probe/upper,workdir=$probe/work $probe/root" 2>/dev/null; then
    echo "SKIP: no private mount namespace with an overlay of / here"
    exit 77
  fi
  unshare --mount --net --pid --fork "$0" --inside "$deb" "$work"
  exit
fi

# --- inside the namespaces: the throwaway root -------------------------------------
work=$2
new=$work/root
mkdir -p "$work"/{upper,ovl,root}
mount --make-rprivate /
ip link set lo up
mount -t overlay overlay -o lowerdir=/,upperdir="$work/upper",workdir="$work/ovl" "$new"
mount -t proc proc "$new/proc"
mount --rbind /dev "$new/dev"
mount --rbind /sys "$new/sys"
mount -t tmpfs tmpfs "$new/run"
mount -t tmpfs tmpfs "$new/tmp"
mkdir -p "$new/tmp/pkg"
cp "$deb" "$new/tmp/pkg/quillon-printer-app.deb"
cp "$work/capture-printer" "$new/tmp/pkg/"
# man-db's trigger would rebuild the manual index for nothing.
rm -f "$new/var/lib/man-db/auto-update"

chroot "$new" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive bash -s <<'CHECKS'
set -euo pipefail
fail() {
  echo "FAIL: $*" >&2
  [ -f /tmp/server.log ] && { echo "--- server log ---"; tail -n 30 /tmp/server.log; } >&2
  exit 1
}
app=quillon-printer-app
unit=/lib/systemd/system/$app.service
socket=/run/$app/$app.sock

echo "== dpkg -i"
dpkg -i /tmp/pkg/$app.deb >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg -i"; }
[ -f "$unit" ] || fail "no unit at $unit"
grep -q '0701' /lib/udev/rules.d/60-$app.rules || fail "no udev rule for USB printers"
[ -L /etc/systemd/system/multi-user.target.wants/$app.service ] || fail "the service is not enabled"
systemd-analyze verify "$unit" || fail "systemd-analyze verify $unit"

# The unit's settings, read from the unit as installed.
setting() { sed -n "s/^$1=//p" "$unit"; }
user=$(setting User) group=$(setting Group)
[ -n "$user" ] && [ "$user" != root ] || fail "the unit runs as '${user:-root}'"
IFS=: read -r _ _ uid _ _ home shell < <(getent passwd "$user") || fail "no user $user"
[ "$uid" -lt 1000 ] || fail "$user is not a system user (uid $uid)"
id -nG "$user" | tr ' ' '\n' | grep -qx lp || fail "$user is not in the group lp"
echo "user $user (uid $uid, home $home, shell $shell), groups: $(id -nG "$user")"

# With no server, root's command says so and starts none.
if out=$($app printers 2>&1); then fail "printers succeeded with no server: $out"; fi
echo "$out" | grep -q "the service is not running; start it with systemctl start $app" ||
  fail "printers with no server said: $out"
sleep 0.5
pgrep -f "$app server" >/dev/null && fail "a command started a server"
[ -e "$socket" ] && fail "a command made $socket"

# The directories systemd makes, with their owner and mode.
make_dirs() {  # make_dirs BASE NAMES MODE
  local name
  for name in $2; do
    install -d -o "$user" -g "$group" -m "${3:-0755}" "$1/$name"
  done
}
make_dirs /var/lib "$(setting StateDirectory)" "$(setting StateDirectoryMode)"
make_dirs /run "$(setting RuntimeDirectory)" "$(setting RuntimeDirectoryMode)"

# The unit's ExecStart as the unit's user, with its environment.
read -ra exec_start <<<"$(setting ExecStart)"
mapfile -t environment < <(setting Environment)
start_service() {
  (umask "$(setting UMask)"
   exec setpriv --reuid="$user" --regid="$group" --init-groups --no-new-privs \
     env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" USER="$user" LOGNAME="$user" SHELL="$shell" \
     STATE_DIRECTORY=/var/lib/$app RUNTIME_DIRECTORY=/run/$app "${environment[@]}" \
     "${exec_start[@]}" "$@") &
  service_pid=$!
}
wait_service() {
  for _ in $(seq 50); do
    $app printers >/dev/null 2>&1 && return 0
    kill -0 "$service_pid" 2>/dev/null || fail "the service ended"
    sleep 0.2
  done
  fail "the service does not answer on $socket"
}
stop_service() {
  kill "$service_pid"
  wait "$service_pid" 2>/dev/null || true
}
echo "== the unit's ExecStart as $user: ${exec_start[*]}"
start_service -o log-file=/tmp/server.log
wait_service
[ "$(stat -c '%U %a' /run/$app)" = "$user 750" ] || fail "/run/$app is $(stat -c '%U %a' /run/$app)"
ss -ltn | grep -q '0.0.0.0:8631 ' || fail "not listening on 0.0.0.0:8631: $(ss -ltn)"
ss -ltn | grep -q '\[::\]:8631 ' || fail "not listening on [::]:8631: $(ss -ltn)"
curl -fsS -o /dev/null http://127.0.0.1:8631/ || fail "no web interface on port 8631"
if out=$(setpriv --reuid=nobody --regid=nogroup --clear-groups $app printers 2>&1); then
  fail "another user reached the service's socket"
fi
echo "$out" | grep -q "run the command with sudo" || fail "another user was told: $out"

echo "== root's commands"
mkdir /tmp/cap
/tmp/pkg/capture-printer /tmp/cap /tmp/cap.port &
for _ in $(seq 50); do [ -s /tmp/cap.port ] && break; sleep 0.1; done
$app add -d shipping -m quillon_zpl_203dpi -v "socket://127.0.0.1:$(cat /tmp/cap.port)" || fail "add"
[ "$($app printers)" = shipping ] || fail "printers: $($app printers)"
printf '^XA^FO50,50^GB300,200,4^FS^FO80,100^A0N,40,40^FDservice^FS^XZ\n' >/tmp/label.zpl
job=$($app submit -d shipping /tmp/label.zpl) || fail "submit"
for _ in $(seq 50); do compgen -G '/tmp/cap/capture-*.bin' >/dev/null && break; sleep 0.2; done
cmp -s /tmp/cap/capture-*.bin /tmp/label.zpl ||
  fail "the printer did not get the label ($job): $(ls /tmp/cap; od -c /tmp/cap/capture-*.bin | head -5)"
job_state() { $app jobs -d shipping | awk -v id="${job##*-}" '$1 == id { print $2 }'; }
for _ in $(seq 25); do [ "$(job_state)" = completed ] && break; sleep 0.2; done
[ "$(job_state)" = completed ] || fail "jobs: $($app jobs -d shipping)"

echo "== a second server"
for who in service root; do
  if [ $who = service ]; then
    setpriv --reuid="$user" --regid="$group" --init-groups env -i "${environment[@]}" "${exec_start[@]}" \
      >/tmp/second.out 2>&1 && fail "a second server ($who) started"
  else
    $app server -o server-port=8632 >/tmp/second.out 2>&1 && fail "a second server ($who) started"
  fi
  grep -q "a server is already running on $socket" /tmp/second.out || fail "second server ($who): $(cat /tmp/second.out)"
done
[ "$($app printers)" = shipping ] || fail "the first server lost its socket"

echo "== upgrade, remove, purge"
stop_service
state=/var/lib/$app/$app.state
grep -q 'shipping' "$state" || fail "no printer in $state"
[ "$(stat -c %U "$state")" = "$user" ] || fail "$state belongs to $(stat -c %U "$state")"
dpkg -i /tmp/pkg/$app.deb >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg -i again"; }
start_service -o log-file=/tmp/server.log
wait_service
[ "$($app printers)" = shipping ] || fail "the printer is gone after the upgrade"
stop_service
dpkg -r $app >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg -r"; }
[ -f "$state" ] || fail "remove took the state"
dpkg --purge $app >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg --purge"; }
for path in /var/lib/$app /run/$app /etc/systemd/system/multi-user.target.wants/$app.service; do
  [ -e "$path" ] && fail "purge left $path"
done
getent passwd "$user" >/dev/null || fail "purge removed the user"
echo "service package checks passed"
CHECKS
