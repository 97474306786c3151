#!/usr/bin/env bash
# The Windows installers under Wine, each in a fresh prefix of its own:
#   windows-installer.sh --work DIR --win32 SETUP.exe [--win64 SETUP.exe]
#                        [--holder hold_library.exe --dll32 DLL --db MDB]
#
# For each installer: a silent install (files, the registration in every
# registry view the architecture has, the Add/Remove entry); a reinstall over
# a changed database, which keeps it; a silent uninstall, waited for with _?=
# from a .bat (keys and DLLs gone, the database kept); then an install and an
# uninstall with /PURGE, which deletes the database. The 64-bit prefix also
# sees the 32-bit installer refuse to run there. With --holder, the 32-bit
# prefix also has the DLL in use: an upgrade (to the same DLL one version up,
# in an installer built here) and an uninstall then exit with 3010, and the
# file is replaced or removed when Wine restarts.
set -euo pipefail

work= setup32= setup64= holder= dll32= db=
while [ $# -gt 0 ]; do
  case $1 in
    --work) work=$2 ;;
    --win32) setup32=$2 ;;
    --win64) setup64=$2 ;;
    --holder) holder=$2 ;;
    --dll32) dll32=$2 ;;
    --db) db=$2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
[ -n "$work" ] && [ -f "$setup32" ] || { echo "--work and --win32 are required" >&2; exit 2; }
work=$(realpath -m "$work")
setup32=$(realpath "$setup32")
[ -z "$setup64" ] || setup64=$(realpath "$setup64")
if [ -n "$holder" ]; then
  [ -f "$holder" ] && [ -f "$dll32" ] && [ -f "$db" ] ||
    { echo "--holder needs --dll32 and --db" >&2; exit 2; }
  holder=$(realpath "$holder")
fi
here=$(cd "$(dirname "$0")" && pwd)

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# English messages from reg.exe, whatever the caller's locale.
export LC_ALL=C
unset DISPLAY

clsid="{53B95211-7D77-11D2-9F80-00104B107C96}"
libid="{53B95204-7D77-11D2-9F80-00104B107C96}"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvane'
dir_win='C:\Program Files\Corvane'

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

holder_pid=
stop_prefix() {
  release_dll
  [ -n "${WINEPREFIX:-}" ] && timeout 60 wineserver -k >/dev/null 2>&1 || true
}
trap stop_prefix EXIT

# Wine's service processes outlive a program and inherit its output: through
# a file, never a pipe. Prints nothing; the output is in $out.
wine_call() {
  local status=0
  timeout 120 wine "$@" </dev/null >"$out" 2>&1 || status=$?
  tr -d '\r' <"$out" >"$out.txt" && mv "$out.txt" "$out"
  return $status
}

# KEY NAME VIEW: the data of a REG_SZ value ("" names the default value).
reg_value() {
  local args=(reg query "$1")
  if [ -z "$2" ]; then args+=(/ve); else args+=(/v "$2"); fi
  wine_call "${args[@]}" "/reg:$3" || return 1
  sed -n 's/^    [^ ].*    REG_[A-Z_]*    //p' "$out" | head -n 1
}

expect_value() {  # KEY NAME VIEW DATA
  local got
  if ! got=$(reg_value "$1" "$2" "$3"); then
    fail "$label: $1 [${2:-default}] (/reg:$3) is missing"
  elif [ "${got,,}" != "${4,,}" ]; then
    fail "$label: $1 [${2:-default}] (/reg:$3) is '$got', expected '$4'"
  fi
}

expect_keys() {  # present|absent VIEW KEY...
  local want=$1 view=$2
  shift 2
  for key in "$@"; do
    if wine_call reg query "$key" "/reg:$view"; then
      [ "$want" = present ] || fail "$label: $key (/reg:$view) is still there"
    else
      [ "$want" = absent ] || fail "$label: $key (/reg:$view) is missing"
    fi
  done
}

# VIEW DLL-PATH: the class, its ProgIDs, the type library and the filter key.
expect_registered() {
  local view=$1 dll=$2
  expect_value "HKCR\\CLSID\\$clsid\\InprocServer32" "" "$view" "$dll"
  expect_value 'HKCR\PROTOCOLS\Filter\text/html' CLSID "$view" "$clsid"
  expect_value 'HKCR\Corvane.CorvanePP\CLSID' "" "$view" "$clsid"
  expect_value 'HKCR\Corvane.CorvanePP\CurVer' "" "$view" Corvane.CorvanePP.1
  expect_value 'HKCR\Corvane.CorvanePP.1\CLSID' "" "$view" "$clsid"
  expect_keys present "$view" "HKCR\\TypeLib\\$libid"
}

expect_unregistered() {
  expect_keys absent "$1" "HKCR\\CLSID\\$clsid" 'HKCR\PROTOCOLS\Filter\text/html' \
    'HKCR\Corvane.CorvanePP' 'HKCR\Corvane.CorvanePP.1' "HKCR\\TypeLib\\$libid"
}

# Runs a Windows command line from a .bat and prints its exit status: the
# status wine itself returns keeps only the low 8 bits (3010 would be 194).
win_status() {  # COMMAND-LINE
  printf '@%s\r\n@echo exit status %%errorlevel%%\r\n' "$1" >"$WINEPREFIX/drive_c/run.bat"
  wine_call cmd /c 'C:\run.bat' || true
  sed -n 's/^exit status //p' "$out" | tail -n 1
}

# Both expect the exit status $expect_exit (0 unless set).
install_silently() {  # SETUP
  local setup=$1 rc
  rc=$(win_status "\"Z:${setup//\//\\}\" /S")
  [ "$rc" = "${expect_exit:-0}" ] ||
    { fail "$label: $(basename "$setup") /S exited with ${rc:-nothing}"; sed 's/^/  /' "$out"; }
}

# The uninstaller copies itself to %TEMP% and returns at once unless _?= names
# its folder, last and unquoted; wine would quote the spaced path, cmd does not.
uninstall_silently() {  # [/PURGE]
  local rc
  rc=$(win_status "\"$dir_win\\Uninstall.exe\" /S ${1:+$1 }_?=$dir_win")
  [ "$rc" = "${expect_exit:-0}" ] ||
    { fail "$label: Uninstall.exe /S ${1:+$1 }exited with ${rc:-nothing}"; sed 's/^/  /' "$out"; }
}

stripped() {  # FILE: no debugging sections
  ! objdump -h "$1" 2>/dev/null | grep -q '\.debug_'
}

# A process of the prefix keeps the DLL loaded until release_dll.
hold_dll() {  # WINDOWS-PATH
  rm -f "$work/holder.fifo" "$work/holder.log" && mkfifo "$work/holder.fifo"
  timeout 300 wine "$holder" "$1" <"$work/holder.fifo" >"$work/holder.log" 2>&1 &
  holder_pid=$!
  exec 7>"$work/holder.fifo"
  for _ in $(seq 100); do grep -q loaded "$work/holder.log" 2>/dev/null && return 0; sleep 0.1; done
  fail "$label: the DLL could not be held: $(cat "$work/holder.log")"
}

release_dll() {
  [ -n "$holder_pid" ] || return 0
  exec 7>&-
  wait "$holder_pid" 2>/dev/null || true
  holder_pid=
}

restart_wine() {
  timeout 120 wineboot -r </dev/null >/dev/null 2>&1 || fail "$label: wineboot -r failed"
}

expect_pending() {  # WINDOWS-PATH: a rename or delete waits for the restart
  if ! wine_call reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' \
      /v PendingFileRenameOperations /reg:64; then
    fail "$label: no PendingFileRenameOperations"
  elif ! grep -qiF "$1" "$out"; then
    fail "$label: PendingFileRenameOperations does not name $1: $(grep REG_ "$out")"
  fi
}

# The same installer with its DLL one version up: a later release.
build_next_installer() {
  local next="$work/next"
  mkdir -p "$next"
  python3 - "$dll32" "$next/Corvane.DLL" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(struct.pack("<I", 0xFEEF04BD))
if at < 0:
    sys.exit("no version block in " + sys.argv[1])
for offset in (12, 20):  # FileVersionLS, ProductVersionLS
    struct.pack_into("<I", data, at + offset, struct.unpack_from("<I", data, at + offset)[0] + 1)
open(sys.argv[2], "wb").write(data)
PY
  "$here/../../packaging/windows/build-installer.sh" --arch win32 --dll32 "$next/Corvane.DLL" \
    --db "$db" --out "$next/Corvane-setup-win32.exe" >"$next/build.log" 2>&1 ||
    { cat "$next/build.log"; return 1; }
}

in_use_upgrade() {  # DIR DLL-WINDOWS-PATH
  local dir=$1 dll=$2
  label="win32 upgrade with the DLL in use"
  echo "== $label"
  cp "$dir/Corvane.DLL" "$work/before.dll"
  hold_dll "$dll"
  expect_exit=3010 install_silently "$work/next/Corvane-setup-win32.exe"
  cmp -s "$dir/Corvane.DLL" "$work/before.dll" || fail "$label: the DLL in use was overwritten"
  expect_pending "$dll"
  release_dll
  restart_wine
  cmp -s "$dir/Corvane.DLL" "$work/before.dll" && fail "$label: the restart did not replace the DLL"
  expect_registered 32 "$dll"
}

in_use_uninstall() {  # DIR DLL-WINDOWS-PATH
  local dir=$1 dll=$2
  label="win32 uninstall with the DLL in use"
  echo "== $label"
  install_silently "$setup32"
  hold_dll "$dll"
  expect_exit=3010 uninstall_silently
  expect_unregistered 32
  release_dll
  restart_wine
  [ ! -e "$dir/Corvane.DLL" ] || fail "$label: the restart did not remove the DLL"
  [ -f "$dir/KeyWordsData.mdb" ] || fail "$label: the database is gone"
}

run_installer() {  # ARCH SETUP
  local arch=$1 setup=$2
  export WINEPREFIX="$work/$arch/prefix" WINEARCH=$arch
  out="$work/$arch/wine.out"
  local dir="$WINEPREFIX/drive_c/Program Files/Corvane"
  local views=(32) dlls=("$dir_win\\Corvane.DLL") files=(Corvane.DLL)
  if [ "$arch" = win64 ]; then
    views=(64 32) dlls=("$dir_win\\Corvane.DLL" "$dir_win\\x86\\Corvane.DLL")
    files=(Corvane.DLL x86/Corvane.DLL)
  fi

  label="$arch fresh prefix"
  echo "== $label"
  rm -rf "$work/$arch" && mkdir -p "$WINEPREFIX"
  timeout 300 wineboot -i </dev/null >/dev/null 2>&1
  timeout 30 wineserver -p </dev/null >/dev/null 2>&1 || true

  if [ "$arch" = win64 ]; then
    label="$arch: the 32-bit installer"
    local rc=0
    wine_call "$setup32" /S || rc=$?
    [ "$rc" -ne 0 ] || fail "$label ran on 64-bit Windows"
    [ ! -e "$dir" ] || fail "$label left $dir behind"
  fi

  label="$arch install"
  echo "== $label"
  install_silently "$setup"
  for f in "${files[@]}" KeyWordsData.mdb Uninstall.exe LICENSE; do
    [ -f "$dir/$f" ] || fail "$label: $f was not installed"
  done
  for f in "${files[@]}"; do
    [ -f "$dir/$f" ] && ! stripped "$dir/$f" && fail "$label: $f carries debugging sections"
  done
  for i in "${!views[@]}"; do expect_registered "${views[$i]}" "${dlls[$i]}"; done
  expect_value "$uninstall_key" DisplayName "${views[0]}" Corvane
  expect_value "$uninstall_key" UninstallString "${views[0]}" "\"$dir_win\\Uninstall.exe\""

  label="$arch reinstall over a changed database"
  echo "== $label"
  printf 'an administrator edited this list\n' >>"$dir/KeyWordsData.mdb"
  cp "$dir/KeyWordsData.mdb" "$work/$arch/changed.mdb"
  install_silently "$setup"
  cmp -s "$dir/KeyWordsData.mdb" "$work/$arch/changed.mdb" || fail "$label: the database was replaced"
  for i in "${!views[@]}"; do expect_registered "${views[$i]}" "${dlls[$i]}"; done

  if [ "$arch" = win32 ] && [ -n "$holder" ]; then
    in_use_upgrade "$dir" "${dlls[0]}"
  fi

  label="$arch silent uninstall"
  echo "== $label"
  uninstall_silently
  for view in "${views[@]}"; do expect_unregistered "$view"; done
  expect_keys absent "${views[0]}" "$uninstall_key"
  for f in "${files[@]}"; do [ ! -e "$dir/$f" ] || fail "$label: $f is still there"; done
  cmp -s "$dir/KeyWordsData.mdb" "$work/$arch/changed.mdb" || fail "$label: the database is gone"

  label="$arch uninstall /PURGE"
  echo "== $label"
  install_silently "$setup"
  uninstall_silently /PURGE
  [ ! -e "$dir/KeyWordsData.mdb" ] || fail "$label: the database is still there"
  for view in "${views[@]}"; do expect_unregistered "$view"; done

  if [ "$arch" = win32 ] && [ -n "$holder" ]; then
    in_use_uninstall "$dir" "${dlls[0]}"
  fi

  timeout 60 wineserver -k >/dev/null 2>&1 || true
}

mkdir -p "$work"
[ -z "$holder" ] || build_next_installer
run_installer win32 "$setup32"
[ -z "$setup64" ] || run_installer win64 "$setup64"

if [ "$failures" -ne 0 ]; then
  echo "== installers: $failures failure(s); work files in $work"
  exit 1
fi
rm -rf "$work"
echo "== installers: all passed"
