#!/usr/bin/env bash
# Builds the Debian packages as a distribution would, in a clean copy of the
# tree (the files git knows, without build directories), runs lintian on
# them (no error and no warning allowed), lists their contents and checks
# owners, modes and paths.
#
#   scripts/build-packages.sh [OUTPUT_DIR]      (default build/packages)
#
# Leaves the .deb files and the build and lintian logs in OUTPUT_DIR. Needs
# dpkg-buildpackage, debhelper and lintian (scripts/install-deps.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/packages}
mkdir -p "$out"
out=$(cd "$out" && pwd)

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
failures=0

for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 2; }
done

# --- a clean copy of the tree ----------------------------------------------
work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$work/quillon
mkdir -p "$src"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Tracked and new files as they are now, committed or not; nothing ignored.
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
     while IFS= read -r -d '' f; do [ -e "$f" ] || [ -L "$f" ] && printf '%s\0' "$f"; done |
     tar --null -T - -cf -) | tar -xf - -C "$src"
else
  (cd "$root" && tar --exclude='./build*' --exclude=./out --exclude=./.git -cf - .) | tar -xf - -C "$src"
fi

# --- one version: project() in CMakeLists.txt, debian/changelog -----------
project_version=$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
package_version=$(cd "$src" && dpkg-parsechangelog -S Version)
echo "== project version $project_version, package version $package_version"
[ "$project_version" = "$package_version" ] ||
  { echo "FAIL: debian/changelog says $package_version, project() says $project_version" >&2; exit 1; }

# --- build ------------------------------------------------------------------
(cd "$src" && dpkg-checkbuilddeps) || { echo "Build dependencies missing: run scripts/install-deps.sh" >&2; exit 2; }
echo "== dpkg-buildpackage -b -us -uc (log in $out/build.log)"
if ! (cd "$src" && DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" \
        dpkg-buildpackage -b -us -uc) >"$out/build.log" 2>&1; then
  tail -n 60 "$out/build.log"
  echo "FAIL: dpkg-buildpackage" >&2
  exit 1
fi
grep -E '^(100% tests passed|[0-9]+% tests passed)|tests failed out of' "$out/build.log" || true
rm -f "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo
mv "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$out/"
changes=$(ls "$out"/*.changes)

# --- lintian: no error, no warning --------------------------------------------
echo "== lintian"
if lintian --fail-on error,warning --display-info --info "$changes" >"$out/lintian.log" 2>&1; then
  echo "lintian: no errors, no warnings ($(grep -c '^[IPX]:' "$out/lintian.log" || true) informational tags)"
else
  fail "lintian reports errors or warnings"
fi
grep -E '^[EWIPX]:' "$out/lintian.log" | sort -u || true

# --- contents, owners, modes, paths -----------------------------------------
# check_package <deb> <expected entries...>: every entry root-owned, no
# set-id bit, nothing writable by group or others, programs only where
# programs belong, and exactly the expected paths (files and links; "path
# mode" for files with a fixed mode).
check_package() {
  local deb=$1
  shift
  local name version listing expected
  name=$(dpkg-deb -f "$deb" Package)
  version=$(dpkg-deb -f "$deb" Version)
  echo "== $name $version"
  [ "$version" = "$project_version" ] || fail "$name: version $version, not $project_version"
  listing=$(dpkg-deb -c "$deb")
  echo "$listing"
  # columns: mode owner/group size date time path [-> target]
  while read -r mode owner _ _ _ path _; do
    [ "$owner" = root/root ] || fail "$name: $path owned by $owner"
    [ "${mode:0:1}" = l ] && continue  # a link's own mode means nothing
    case $mode in
      ?????w????|????????w?) fail "$name: $path writable by group or others ($mode)" ;;
      ???[sS]*|??????[sS]*) fail "$name: $path is set-id ($mode)" ;;
    esac
    case $mode in
      -??x*)
        case $path in
          ./usr/bin/*|./usr/lib/cups/filter/*) ;;
          *) fail "$name: executable outside usr/bin and the CUPS filter directory: $path" ;;
        esac ;;
    esac
  done <<<"$listing"
  expected=$(printf '%s\n' "$@" | sort)
  local actual
  actual=$(awk '$1 !~ /^d/ {print $6 ($1 ~ /^-..x/ ? " 0755" : $1 ~ /^l/ ? " link" : " 0644")}' <<<"$listing" | sort)
  if [ "$actual" != "$expected" ]; then
    fail "$name: contents differ from the expected list"
    diff <(echo "$expected") <(echo "$actual") | sed 's/^/  /' >&2 || true
  fi
}

filter_dir=./usr/lib/cups/filter
for deb in "$out"/*.deb; do
  case $(dpkg-deb -f "$deb" Package) in
    quillon-label-filters)
      check_package "$deb" \
        "$filter_dir/rastertoQuillonTSC200 0755" "$filter_dir/rastertoQuillonZPL200 0755" \
        "./usr/share/ppd/quillon/quiltspl.ppd 0644" "./usr/share/ppd/quillon/quilzpl.ppd 0644" \
        "./usr/share/man/man7/rastertoQuillonZPL200.7.gz 0644" "./usr/share/man/man7/rastertoQuillonTSC200.7.gz link" \
        "./usr/share/doc/quillon-label-filters/changelog.gz 0644" "./usr/share/doc/quillon-label-filters/copyright 0644"
      # The logs are made at install time for lp, and removed on purge.
      control=$work/control-filters
      dpkg-deb -e "$deb" "$control"
      grep -q 'install -o lp -g lp -m 0640 /dev/null "$file"' "$control/postinst" ||
        fail "quillon-label-filters: postinst does not make the logs for lp"
      grep -q 'rm -f /var/log/cups/qz715.log /var/log/cups/vk938_TSCs.log' "$control/postrm" ||
        fail "quillon-label-filters: postrm does not remove the logs"
      ;;
    quillon-preview)
      check_package "$deb" \
        "./usr/bin/quillon-preview 0755" "./usr/share/man/man1/quillon-preview.1.gz 0644" \
        "./usr/share/doc/quillon-preview/changelog.gz 0644" "./usr/share/doc/quillon-preview/copyright 0644"
      ;;
    quillon-printer-app)
      check_package "$deb" \
        "./usr/bin/quillon-printer-app 0755" "./usr/share/man/man1/quillon-printer-app.1.gz 0644" \
        "./lib/systemd/system/quillon-printer-app.service 0644" "./lib/udev/rules.d/60-quillon-printer-app.rules 0644" \
        "./usr/share/lintian/overrides/quillon-printer-app 0644" \
        "./usr/share/doc/quillon-printer-app/changelog.gz 0644" "./usr/share/doc/quillon-printer-app/copyright 0644"
      # The service: installed, started and stopped by the package, its user
      # made by the postinst, its state removed on purge; then the package
      # installed into a throwaway copy of this machine and its service run.
      control=$work/control-app
      dpkg-deb -e "$deb" "$control"
      grep -q 'adduser --system --group' "$control/postinst" || fail "quillon-printer-app: postinst makes no user"
      grep -q "deb-systemd-helper enable 'quillon-printer-app.service'" "$control/postinst" &&
        grep -q '_dh_action=start' "$control/postinst" ||
        fail "quillon-printer-app: postinst does not enable and start the service"
      grep -q 'deb-systemd-invoke stop.*quillon-printer-app.service' "$control/prerm" ||
        fail "quillon-printer-app: prerm does not stop the service"
      grep -q 'rm -rf /var/lib/quillon-printer-app' "$control/postrm" ||
        fail "quillon-printer-app: postrm does not remove the state on purge"
      status=0
      "$root/scripts/check-service-package.sh" "$deb" || status=$?
      case $status in
        0) ;;
        77) echo "SKIP: the service was not run (see above)" ;;
        *) fail "quillon-printer-app: the service check failed" ;;
      esac
      ;;
    *)  # a package added later: the general checks, its contents as they are
      mapfile -t entries < <(dpkg-deb -c "$deb" |
        awk '$1 !~ /^d/ {print $6 ($1 ~ /^-..x/ ? " 0755" : $1 ~ /^l/ ? " link" : " 0644")}')
      check_package "$deb" "${entries[@]}"
      ;;
  esac
done
for package in quillon-label-filters quillon-preview quillon-printer-app; do
  ls "$out/${package}_"*.deb >/dev/null 2>&1 || fail "no $package package"
done

echo "== packages in $out:"
ls -l "$out"/*.deb
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package checks passed"
