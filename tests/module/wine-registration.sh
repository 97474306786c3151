#!/usr/bin/env bash
# Registers Corvane.DLL with regsvr32 in a fresh Wine prefix, checks the real
# registry with reg.exe, unregisters it and checks what is left.
#   wine-registration.sh DLL PREFIX WINEARCH
set -euo pipefail
dll=$1
export WINEPREFIX=$2
export WINEARCH=$3
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# English messages from reg.exe, whatever the caller's locale.
export LC_ALL=C
unset DISPLAY
if [ "$WINEARCH" = win64 ]; then view=/reg:64; syskind=win64; else view=/reg:32; syskind=win32; fi

out=$(mktemp)
stop() {
  timeout 60 wineserver -k >/dev/null 2>&1 || true
  rm -f "$out"
}
trap stop EXIT
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
timeout 300 wineboot -i </dev/null >/dev/null 2>&1
timeout 30 wineserver -p </dev/null >/dev/null 2>&1 || true

# Wine's service processes outlive each program: their output goes to a file,
# never to a pipe that would stay open.
wine_to_file() {
  local status=0
  timeout 120 wine "$@" </dev/null >"$out" 2>/dev/null || status=$?
  tr -d '\r' <"$out" >"$out.txt" && mv "$out.txt" "$out"
  return $status
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

timeout 60 winepath -w "$dll" </dev/null >"$out" 2>/dev/null
path=$(tr -d '\r\n' <"$out")
dir=${path%\\*}\\

# key, value name ("" for the default value), data
expect_value() {
  local key=$1 name=$2 data=$3 shown
  if [ -z "$name" ]; then
    wine_to_file reg query "HKCR\\$key" /ve $view || { fail "$key is missing"; return; }
    shown="(Default)"
  else
    wine_to_file reg query "HKCR\\$key" /v "$name" $view || { fail "$key value $name is missing"; return; }
    shown=$name
  fi
  grep -qxF "    $shown    REG_SZ    $data" "$out" || fail "$key [$shown]: $(grep REG_ "$out" || echo none), expected $data"
}
expect_key() {
  wine_to_file reg query "HKCR\\$1" $view || fail "$1 is missing"
}
expect_no_values() {
  expect_key "$1"
  if grep -q "REG_" "$out"; then fail "$1 holds values: $(grep REG_ "$out")"; fi
}
expect_gone() {
  if wine_to_file reg query "HKCR\\$1" $view; then fail "$1 is still there"; fi
}

clsid='{53B95211-7D77-11D2-9F80-00104B107C96}'
libid='{53B95204-7D77-11D2-9F80-00104B107C96}'
iid='{53B95210-7D77-11D2-9F80-00104B107C96}'

status=0
wine_to_file regsvr32 /s "$path" || status=$?
[ $status -eq 0 ] || fail "regsvr32 /s exited with $status"

expect_value 'Corvane.CorvanePP.1' '' 'CorvanePP Class'
expect_value 'Corvane.CorvanePP.1\CLSID' '' "$clsid"
expect_value 'Corvane.CorvanePP' '' 'CorvanePP Class'
expect_value 'Corvane.CorvanePP\CLSID' '' "$clsid"
expect_value 'Corvane.CorvanePP\CurVer' '' 'Corvane.CorvanePP.1'
expect_key 'CLSID'
expect_value "CLSID\\$clsid" '' 'CorvanePP Class'
expect_value "CLSID\\$clsid\\ProgID" '' 'Corvane.CorvanePP.1'
expect_value "CLSID\\$clsid\\VersionIndependentProgID" '' 'Corvane.CorvanePP'
expect_no_values "CLSID\\$clsid\\Programmable"
expect_value "CLSID\\$clsid\\InprocServer32" '' "$path"
expect_value "CLSID\\$clsid\\InprocServer32" 'ThreadingModel' 'Apartment'
expect_value "CLSID\\$clsid\\TypeLib" '' "$libid"
expect_key 'PROTOCOLS'
expect_key 'PROTOCOLS\Filter'
expect_value 'PROTOCOLS\Filter\text/html' '' 'Corvane HTML MIME Filter'
expect_value 'PROTOCOLS\Filter\text/html' 'CLSID' "$clsid"
expect_value "TypeLib\\$libid\\1.0" '' 'Corvane 1.0 Type Library'
expect_value "TypeLib\\$libid\\1.0\\0\\$syskind" '' "$path"
expect_value "TypeLib\\$libid\\1.0\\HELPDIR" '' "$dir"
expect_key "TypeLib\\$libid\\1.0\\FLAGS"
expect_value "Interface\\$iid" '' 'ICorvanePP'
expect_value "Interface\\$iid\\TypeLib" '' "$libid"

status=0
wine_to_file regsvr32 /u /s "$path" || status=$?
[ $status -eq 0 ] || fail "regsvr32 /u /s exited with $status"
expect_key 'CLSID'
expect_key 'PROTOCOLS'
expect_key 'PROTOCOLS\Filter'
for key in 'Corvane.CorvanePP.1' 'Corvane.CorvanePP' "CLSID\\$clsid" 'PROTOCOLS\Filter\text/html' \
           "TypeLib\\$libid" "Interface\\$iid"; do
  expect_gone "$key"
done

echo "registration of $path in a $WINEARCH prefix: $failures failure(s)"
[ $failures -eq 0 ]
