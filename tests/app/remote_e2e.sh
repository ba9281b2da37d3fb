#!/usr/bin/env bash
# Who may change what, end to end: the real server listening on every
# address, a remote client in a network namespace joined by a veth pair on a
# documentation range this machine does not use. From there administration
# (web form, IPP Create-/Delete-/Set-Printer-Attributes, Disable-Printer,
# another user's Cancel-Job, the printer page's buttons) and the Last Label
# page are refused while printing works; from this machine they work.
# file: devices only inside -o file-directory; the state file is 0600; no
# start without HOME or XDG_CONFIG_HOME.
#
#   remote_e2e.sh APP CAPTURE_PRINTER LABEL_CHECK SOURCE_DIR
#
# Needs root (network namespaces): otherwise exit 77 (skipped).
set -euo pipefail
app=$1 printer_bin=$2 check=$3 srcdir=$4
[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespace)"; exit 77; }
for tool in ip ipptool curl; do command -v $tool >/dev/null || { echo "$tool is not installed"; exit 77; }; done

# The remote client: a free documentation range (never this machine's own).
net=""
for candidate in 198.51.100 203.0.113; do
  ip -4 addr | grep -q " inet $candidate\." || { net=$candidate; break; }
done
[ -n "$net" ] || { echo "both documentation ranges are in use here"; exit 77; }
ns=qsec$$ host_if=qsh$$ peer_if=qsp$$
host=$net.1 peer=$net.2
pam_user=qpam$$ pam_group=qadm$$ pam_service=quillon-e2e-$$
e2e_cleanup_hook() {
  [ -z "$server_pid" ] || wait "$server_pid" 2>/dev/null || true  # (userdel refuses a user still running)
  ip netns del "$ns" 2>/dev/null || true
  ip link del "$host_if" 2>/dev/null || true
  if id "$pam_user" >/dev/null 2>&1; then userdel "$pam_user" 2>/dev/null || true; fi
  groupdel "$pam_group" 2>/dev/null || true
  rm -f "/etc/pam.d/$pam_service"
}
source "$srcdir/e2e_lib.sh"
ip netns add "$ns"
ip link add "$host_if" type veth peer name "$peer_if"
ip link set "$peer_if" netns "$ns"
ip addr add "$host/24" dev "$host_if"
ip link set "$host_if" up
ip netns exec "$ns" ip addr add "$peer/24" dev "$peer_if"
ip netns exec "$ns" ip link set "$peer_if" up
ip netns exec "$ns" ip link set lo up
remote() { ip netns exec "$ns" "$@"; }

mkdir -p "$work/files" "$work/ipp"
chown 65534:65534 "$work/files"
start_printer zpl
start_server -o listen-hostname='*' -o file-directory="$work/files"
add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port" || fail "local add"

# The IPP requests, one file each: NAME OPERATION [attribute lines]; the
# system's operations name the system, the others the printer.
ipp_file() {
  local name=$1 op=$2 target=printer-uri
  shift 2
  case "$op" in Create-Printer|Delete-Printer) target=system-uri;; esac
  {
    echo "{ NAME \"$name\" OPERATION $op GROUP operation-attributes-tag"
    echo "  ATTR charset attributes-charset utf-8 ATTR naturalLanguage attributes-natural-language en"
    echo "  ATTR uri $target \$uri ATTR name requesting-user-name \$requser"
    printf '  %s\n' "$@"
    echo "  STATUS @status@ }"
  } > "$work/ipp/$name.test"
}
ipp_file create Create-Printer 'ATTR keyword printer-service-type print' \
  'ATTR keyword smi55357-driver quillon_zpl_203dpi' 'ATTR uri smi55357-device-uri socket://127.0.0.1:9' \
  'GROUP printer-attributes-tag' 'ATTR name printer-name intruder'
ipp_file delete Delete-Printer 'ATTR integer printer-id 1'
ipp_file set Set-Printer-Attributes 'GROUP printer-attributes-tag' 'ATTR text printer-location $location'
ipp_file disable Disable-Printer
ipp_file enable Enable-Printer
ipp_file cancel Cancel-Job 'ATTR integer job-id $job'
ipp_file get Get-Printer-Attributes 'EXPECT printer-location WITH-VALUE "$location"'
ipp_file print Print-Job 'ATTR mimeMediaType document-format application/x-zpl' 'FILE $file'
# ipp FROM(local|remote) NAME STATUS [ipptool -d options]: runs a request.
ipp() {
  local from=$1 name=$2 status=$3 address=127.0.0.1 runner=()
  shift 3
  [ "$from" = remote ] && { address=$host; runner=(remote); }
  local path=/ipp/print/zpl
  case "$name" in create|delete) path=/ipp/system;; esac
  # (ipptool takes no variable in STATUS, and ends 0 on a file it cannot read:
  # look for its PASS; a refusal comes as an HTTP status, without IPP response.)
  sed "s/@status@/$status/" "$work/ipp/$name.test" > "$work/ipp/$from-$name.test"
  "${runner[@]}" ipptool -t -d requser=intruder "$@" "ipp://$address:$port$path" "$work/ipp/$from-$name.test" \
    > "$work/ipp/$from-$name.out" 2>&1 || true
  grep -q '\[PASS\]' "$work/ipp/$from-$name.out" || grep -q "^ *status-code = $status " "$work/ipp/$from-$name.out" ||
    { cat "$work/ipp/$from-$name.out"; fail "$from $name: expected $status"; }
}
# http FROM METHOD PATH [curl options]: the HTTP status of a request.
http() {
  local from=$1 method=$2 path=$3 address=127.0.0.1 runner=()
  shift 3
  [ "$from" = remote ] && { address=$host; runner=(remote); }
  "${runner[@]}" curl -s -o /dev/null -w '%{http_code}' -X "$method" "$@" "http://$address:$port$path"
}

# A job of another user, held so that it stays.
printf '^XA^PW812^LL1218^FO20,20^GB200,100,4^FS^XZ\n' > "$work/docs/label.zpl"
chmod a+r "$work/docs/label.zpl"
held=$(submit zpl "$work/docs/label.zpl" -o job-hold-until=indefinite -o document-format=application/x-zpl)

# From the remote client: administration refused (and nothing changed).
ipp local set successful-ok -d location=start
ipp remote create client-error-forbidden
ipp remote delete client-error-forbidden
ipp remote set client-error-forbidden -d location=remote
ipp remote disable client-error-forbidden
ipp remote cancel client-error-forbidden -d job="$held"
app printers | grep -qx zpl || fail "a remote client deleted the printer"
! app printers | grep -qx intruder || fail "a remote client created a printer"
ipp local get successful-ok -d location=start
[ "$(job_state zpl "$held")" = pending-held ] || fail "a remote client canceled another user's job: $(job_state zpl "$held")"
# The web pages: the Add Printer form (with a session field a local page
# gave), the settings pages, the printer page's buttons, the last label.
jar=$work/cookies
session=$(curl -s -c "$jar" -b "$jar" "http://127.0.0.1:$port/addprinter" |
  grep -o 'name="session" value="[^"]*"' | sed 's/.*value="//; s/"$//')
[ -n "$session" ] || fail "no session field on the local Add Printer page"
declare -A remote_web=(
  ["GET /addprinter"]=403 ["GET /zpl/config"]=403 ["GET /zpl/delete"]=403 ["GET /config"]=403 ["GET /logs"]=403
  ["GET /zpl/last-label"]=403 ["GET /zpl/last-label.png"]=403 ["GET /"]=200 ["GET /zpl"]=200
)
for request in "${!remote_web[@]}"; do
  code=$(http remote ${request})
  [ "$code" = "${remote_web[$request]}" ] || fail "remote $request answered $code, expected ${remote_web[$request]}"
done
code=$(http remote POST /addprinter -b "$jar" --data-urlencode "session=$session" \
  --data-urlencode printer_name=intruder --data-urlencode device_uri=other \
  --data-urlencode "other_uri=socket://127.0.0.1:$zpl_port" --data-urlencode driver_name=quillon_zpl_203dpi)
[ "$code" = 403 ] || fail "remote Add Printer form answered $code"
code=$(http remote POST /zpl -b "$jar" --data-urlencode "session=$session" --data-urlencode action=pause-printer)
[ "$code" = 403 ] || fail "remote pause button answered $code"
! app printers | grep -qx intruder || fail "a remote client added a printer by the web form"
# Printing stays open.
ipp remote print successful-ok -d file="$work/docs/label.zpl"
# (PAPPL keeps the printer's connection open while a job is queued: read the capture so far.)
for _ in $(seq 100); do cat "$work/cap-zpl"/capture-* 2>/dev/null | grep -aq '\^GB200,100,4' && break; sleep 0.1; done
cat "$work/cap-zpl"/capture-* 2>/dev/null | grep -aq '\^GB200,100,4' || fail "the remote job was not printed"

# From this machine: the same administration works.
ipp local set successful-ok -d location=shelf
ipp local get successful-ok -d location=shelf
ipp local disable successful-ok
ipp local enable successful-ok
[ "$(http local GET /zpl/last-label)" = 200 ] || fail "local Last Label page"
[ "$(http local GET /zpl/last-label.png)" = 200 ] || fail "local Last Label picture"
code=$(http local POST /addprinter -b "$jar" --data-urlencode "session=$session" \
  --data-urlencode printer_name=web --data-urlencode device_uri=other \
  --data-urlencode "other_uri=socket://127.0.0.1:$zpl_port" --data-urlencode driver_name=quillon_zpl_203dpi)
app printers | grep -qx web || fail "local Add Printer form ($code)"
ipp local cancel successful-ok -d job="$held"
ipp local create successful-ok
ipp local delete successful-ok

# file: devices: only a regular file directly inside the directory.
ln -s "$work/home/.profile" "$work/files/link"
mknod "$work/files/null" c 1 3
mkfifo "$work/files/fifo"
declare -A file_uris=(
  ["file://$work/home/outside.zpl"]=refused ["file://$work/files/link"]=refused
  ["file://$work/files/../home/up.zpl"]=refused ["file://$work/files/null"]=refused
  ["file://$work/files/fifo"]=refused ["file://$work/files"]=refused ["file://$work/files/ok.zpl"]=added
)
n=0
for uri in "${!file_uris[@]}"; do
  n=$((n + 1))
  result=refused
  app add -d "file$n" -m quillon_zpl_203dpi -v "$uri" >/dev/null 2>&1 && result=added
  [ "$result" = "${file_uris[$uri]}" ] || fail "$uri: $result, expected ${file_uris[$uri]}"
  [ "$result" = added ] && inside=file$n
  # (The web form refuses the same.)
  if [ "$result" = refused ]; then
    http local POST /addprinter -b "$jar" --data-urlencode "session=$session" --data-urlencode "printer_name=web$n" \
      --data-urlencode device_uri=other --data-urlencode "other_uri=$uri" \
      --data-urlencode driver_name=quillon_zpl_203dpi >/dev/null
    ! app printers | grep -qx "web$n" || fail "$uri: the web form added it"
  fi
done
id=$(submit "$inside" "$work/docs/label.zpl" -o document-format=application/x-zpl)
[ "$(wait_job "$inside" "$id")" = completed ] || fail "the job to a file inside the directory did not complete"
cmp -s "$work/docs/label.zpl" "$work/files/ok.zpl" || fail "the file device did not receive the job"

# The state file is private.
[ "$(stat -c %a "$work/config/quillon-printer-app.state")" = 600 ] || fail "state file mode"
# Without HOME and XDG_CONFIG_HOME the server does not start (its own
# TMPDIR: the running server's socket would refuse it first).
mkdir -p "$work/tmp2"
[ "$(id -u)" -eq 0 ] && chown 65534:65534 "$work/tmp2"
if out=$("${as_user[@]}" env -i PATH=/usr/bin:/bin TMPDIR="$work/tmp2" "$app" server -o server-port=0 \
  -o spool-directory="$work/spool2" 2>&1); then fail "started without HOME"; fi
echo "$out" | grep -q "HOME" || fail "no clear message without HOME: $out"
# With an authentication service: PAM (pam_unix) checks the password, the
# administrators' group is a supplementary group of the user. The server runs
# as the test user: pam_unix checks no other user's password without root.
if command -v useradd >/dev/null && command -v chpasswd >/dev/null && [ -d /etc/pam.d ]; then
  stop_server
  useradd -M -d "$work/home" -s /usr/sbin/nologin "$pam_user"
  echo "$pam_user:Right-pass-1" | chpasswd
  groupadd "$pam_group"
  usermod -aG "$pam_group" "$pam_user"
  printf 'auth required pam_unix.so\naccount required pam_unix.so\n' > "/etc/pam.d/$pam_service"
  chown -R "$pam_user" "$work"
  as_user=(setpriv --reuid="$pam_user" --regid="$pam_user" --init-groups)
  # auth user:password|none: the remote HTTPS status of a settings page.
  auth() {
    local credentials=()
    [ "$1" = none ] || credentials=(-u "$1")
    remote curl -sk -o /dev/null -w '%{http_code}' "${credentials[@]}" "https://$host:$port/config"
  }
  start_server -o listen-hostname='*' -o auth-service="$pam_service" -o admin-group="$pam_group"
  declare -A by_password=([none]=401 ["$pam_user:wrong"]=401 ["nobody:Right-pass-1"]=401 ["$pam_user:Right-pass-1"]=200)
  for credentials in "${!by_password[@]}"; do
    code=$(auth "$credentials")
    [ "$code" = "${by_password[$credentials]}" ] || fail "authenticated as '${credentials%%:*}': $code"
  done
  [ "$(http remote GET /config)" = 301 ] || fail "a plain connection was not sent to https"
  [ "$(http remote GET /)" = 200 ] || fail "the status page needs a password"
  add_printer zpl quillon_zpl_203dpi "socket://127.0.0.1:$zpl_port"
  ipp remote print successful-ok -d file="$work/docs/label.zpl"
  stop_server
  # The right password, but not in the administrators' group.
  start_server -o listen-hostname='*' -o auth-service="$pam_service" -o admin-group=root
  [ "$(auth "$pam_user:Right-pass-1")" = 403 ] || fail "a user outside the administrators' group was let in"
fi
echo "PASS: remote"
