#!/usr/bin/env bash
# The Debian package in a throwaway root (dpkg --root, seeded with a copy of
# this machine's package status, maintainer scripts run outside a chroot with
# DPKG_ROOT set):
#   debian-package.sh --deb FILE --work DIR
#
# Install (the sample becomes /etc/corvane/KeyWordsData.mdb; the installed
# corvane-filter, through its own RUNPATH, blocks the sample keyword page and
# passes the clean one; corvane-keywords lists the sample), an upgrade over an administrator's database (kept,
# and its keywords in effect; no prompt), remove (the database stays),
# install again (still kept), purge (/etc/corvane gone).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
samples=$(cd "$here/../../samples" && pwd)
deb= work=
while [ $# -gt 0 ]; do
  case $1 in
    --deb) deb=$2 ;;
    --work) work=$2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
[ -f "$deb" ] && [ -n "$work" ] || { echo "--deb FILE and --work DIR are required" >&2; exit 2; }
deb=$(realpath "$deb")
work=$(realpath -m "$work")
root=$work/root
db=$root/etc/corvane/KeyWordsData.mdb

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
touch "$root/var/lib/dpkg/available"

# No terminal: a conffile prompt would fail the step instead of waiting.
dpkg_root() {
  dpkg --root="$root" --force-script-chrootless --force-not-root "$@" </dev/null \
    >"$work/dpkg.log" 2>&1 || { sed 's/^/  dpkg: /' "$work/dpkg.log"; return 1; }
}

# The installed filter with the installed database, nothing from the build.
filter() {  # PAGE: prints the exit status
  local status=0
  env -u LD_LIBRARY_PATH CORVANE_KEYWORDS_DB="$db" "$root/usr/bin/corvane-filter" --explain \
    "$1" >"$work/filtered.html" 2>"$work/explain.txt" || status=$?
  echo "$status"
}

expect_verdicts() {  # STEP BLOCKED-PAGE PASSED-PAGE
  local rc
  rc=$(filter "$2")
  [ "$rc" = 1 ] || fail "$1: $(basename "$2") was not blocked (exit $rc: $(cat "$work/explain.txt"))"
  rc=$(filter "$3")
  [ "$rc" = 0 ] || fail "$1: $(basename "$3") did not pass (exit $rc: $(cat "$work/explain.txt"))"
}

echo "== deb: install"
if dpkg_root -i "$deb"; then
  cmp -s "$db" "$root/usr/share/corvane/KeyWordsData.mdb" ||
    fail "install: /etc/corvane/KeyWordsData.mdb is not the sample"
  [ -z "$(find "$root/etc/corvane" -name '*.dpkg-*')" ] || fail "install: a temporary file was left"
  version=$(dpkg-deb -f "$deb" Version)
  got=$(env -u LD_LIBRARY_PATH "$root/usr/bin/corvane-filter" --version 2>&1) ||
    fail "install: corvane-filter --version failed: $got"
  [ "$got" = "corvane-filter ${version%-*}" ] || fail "install: --version says '$got', the package ${version%-*}"
  expect_verdicts install "$samples/keyword-gb2312.html" "$samples/clean-gb2312.html"
  # corvane-keywords holds the reading code itself: from bin/ it must find the
  # reader program in the private folder.
  env -u LD_LIBRARY_PATH "$root/usr/bin/corvane-keywords" list "$db" >"$work/listed.txt" 2>&1 ||
    fail "install: corvane-keywords list failed: $(cat "$work/listed.txt")"
  grep -v '^[[:space:]]*$' "$samples/keywords.txt" | cmp -s - "$work/listed.txt" ||
    fail "install: corvane-keywords list does not give the sample list: $(head -n 3 "$work/listed.txt")"
  [ -s "$root/usr/share/man/man1/corvane-filter.1.gz" ] || fail "install: no man page of corvane-filter"
else
  fail "install: dpkg -i failed"
fi

echo "== deb: upgrade over an administrator's database"
# A later version of the same package, and a list of the administrator's own
# in which the sample's keyword is gone.
rm -rf "$work/next" && dpkg-deb -R "$deb" "$work/next"
sed -i 's/^Version: \(.*\)-\([0-9]*\)$/Version: \1-\2+next1/' "$work/next/DEBIAN/control"
dpkg-deb --root-owner-group -b "$work/next" "$work/next.deb" >/dev/null
printf 'nothing-on-the-clean-page\n' >"$work/admin-keywords.txt"
env -u LD_LIBRARY_PATH "$root/usr/bin/corvane-keywords" create --force "$db" "$work/admin-keywords.txt" \
  >/dev/null || fail "upgrade: corvane-keywords could not write the administrator's list"
cp "$db" "$work/admin.mdb"
if dpkg_root -i "$work/next.deb"; then
  cmp -s "$db" "$work/admin.mdb" || fail "upgrade: the administrator's database was replaced"
  rc=$(filter "$samples/keyword-gb2312.html")
  [ "$rc" = 0 ] || fail "upgrade: the sample list, not the administrator's, is in effect (exit $rc)"
else
  fail "upgrade: dpkg -i failed"
fi

echo "== deb: remove"
if dpkg_root -r corvane; then
  [ ! -e "$root/usr/bin/corvane-filter" ] || fail "remove: corvane-filter is still there"
  [ ! -e "$root/usr/share/corvane" ] || fail "remove: /usr/share/corvane is still there"
  cmp -s "$db" "$work/admin.mdb" || fail "remove: the database was not kept"
else
  fail "remove: dpkg -r failed"
fi

echo "== deb: install after remove"
if dpkg_root -i "$deb"; then
  cmp -s "$db" "$work/admin.mdb" || fail "install after remove: the kept database was replaced"
else
  fail "install after remove: dpkg -i failed"
fi

echo "== deb: purge"
if dpkg_root -P corvane; then
  [ ! -e "$root/etc/corvane" ] || fail "purge: /etc/corvane is still there"
  [ ! -e "$root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/corvane" ] || fail "purge: the private library folder is still there"
else
  fail "purge: dpkg -P failed"
fi

if [ "$failures" -ne 0 ]; then
  echo "== deb: $failures failure(s); work files in $work"
  exit 1
fi
rm -rf "$work"
echo "== deb: all passed"
