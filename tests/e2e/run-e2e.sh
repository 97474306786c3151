#!/usr/bin/env bash
# End to end under Wine: registers the real Corvane.DLL in a fresh prefix and
# lets Wine's urlmon put it into asynchronous pull-mode downloads from a local
# HTTP server; every download is compared byte for byte with what the filter
# must deliver.
#
#   run-e2e.sh --arch win32|win64 --corvane DLL --fetch EXE --fakeado DLL --driver EXE --work DIR
#
# Phases, each its own process of the download program:
#   wine-ado   Wine's own ADO (no Jet provider), no display: the warning box
#              returns at once, every page passes framed by two spaces
#   warning    the same under Xvfb: the box is found by its caption, shot and
#              dismissed; later downloads of that process raise no second box;
#              corvane-filter, which loads the list before it starts a filter,
#              names the database and the cause, shows no box and exits with 2
#   keywords   FakeAdo.dll serves the keyword rows: pages with a keyword
#              arrive as the clean chunks before the hit and the block page
#   removed    after regsvr32 /u: the registry as unregistration leaves it,
#              and pages arrive untouched
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
arch= corvane= fetch= fakeado= driver= work=
while [ $# -gt 0 ]; do
  case $1 in
    --arch) arch=$2 ;;
    --corvane) corvane=$2 ;;
    --fetch) fetch=$2 ;;
    --fakeado) fakeado=$2 ;;
    --driver) driver=$2 ;;
    --work) work=$2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
for v in arch corvane fetch fakeado driver work; do
  [ -n "${!v}" ] || { echo "--$v is required" >&2; exit 2; }
done
corvane=$(realpath "$corvane") fetch=$(realpath "$fetch")
fakeado=$(realpath "$fakeado") driver=$(realpath "$driver") work=$(realpath -m "$work")

export WINEPREFIX="$work/prefix" WINEARCH="$arch" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Code page 936 for the Windows processes only: the shell's tools keep theirs.
wine_locale=(env LC_ALL=zh_CN.UTF-8)
unset DISPLAY
regview=()
[ "$arch" = win64 ] && regview=(/reg:64)

caption="Veskar提醒您"
clsid="{53B95211-7D77-11D2-9F80-00104B107C96}"
libid="{53B95204-7D77-11D2-9F80-00104B107C96}"
install_dir="$WINEPREFIX/drive_c/Program Files/Corvane"
corvane_win='C:\Program Files\Corvane\Corvane.DLL'
fakeado_win='C:\corvane-tests\FakeAdo.dll'

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

background=()
cleanup() {
  local status=$?
  for pid in "${background[@]}"; do kill "$pid" 2>/dev/null || true; done
  timeout 30 wineserver -k 2>/dev/null || true
  for pid in "${background[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "$status" -eq 0 ]; then rm -rf "$WINEPREFIX"; fi
  exit "$status"
}
trap cleanup EXIT

# Wine's service processes outlive a call and inherit its output: always
# through files, never through our pipes.
wine_call() {
  local limit=$1 log=$2
  shift 2
  timeout "$limit" "${wine_locale[@]}" wine "$@" </dev/null >"$log" 2>&1
}

start_server_keeper() {
  timeout 30 wineserver -p </dev/null >/dev/null 2>&1 || true
}

reg_has() {  # KEY [VALUE]: is it in the registry?
  local args=(reg query "$1")
  [ $# -gt 1 ] && args+=(/v "$2")
  wine_call 60 "$work/reg.log" "${args[@]}" "${regview[@]}"
}

expect_keys() {  # present|absent KEY...
  local want=$1
  shift
  for key in "$@"; do
    if reg_has "$key"; then
      [ "$want" = present ] || fail "registry: $key is still there"
    else
      [ "$want" = absent ] || fail "registry: $key is missing"
    fi
  done
}

# Downloads the named pages in one process into $work/<phase>/ and compares
# each with expected/<set>/<page> (set "raw": the page itself).
run_fetch() {
  local phase=$1
  shift
  local dir="$work/$phase"
  rm -rf "$dir" && mkdir -p "$dir"
  local args=()
  for page in "$@"; do args+=("http://127.0.0.1:$port/$page?$phase" "$page"); done
  (cd "$dir" && timeout 120 "${wine_locale[@]}" wine "$fetch" "${args[@]}" </dev/null >fetch.log 2>&1)
}

compare_phase() {
  local phase=$1 set=$2
  shift 2
  local dir="$work/$phase"
  for page in "$@"; do
    local expected="$work/expected/$set/$page"
    [ "$set" = raw ] && expected="$work/pages/$page"
    python3 "$here/e2e.py" compare "$arch $phase $page" "$expected" "$dir/$page" ||
      failures=$((failures + 1))
  done
}

report_fetch() {
  sed 's/^/  fetch: /' "$work/$1/fetch.log"
  grep -q ' STALLED' "$work/$1/fetch.log" &&
    fail "$arch $1: a stream answered E_PENDING and no notification followed (bytes drained only after Abort count as late)"
  return 0
}

fetch_and_compare() {  # PHASE SET PAGE...
  local phase=$1 set=$2
  shift 2
  if ! run_fetch "$phase" "$@"; then
    fail "$arch $phase: the download program failed"
  fi
  report_fetch "$phase"
  compare_phase "$phase" "$set" "$@"
}

echo "== $arch: fresh prefix"
rm -rf "$work" && mkdir -p "$work/artifacts" "$WINEPREFIX"
python3 "$here/e2e.py" pages "$work"
start_server_keeper
wine_call 180 "$work/wineboot.log" wineboot -i

# The screenshot of the warning box: its Chinese text needs a CJK font linked
# behind Wine's UI fonts, and its caption a title bar, which Wine draws itself
# when told that no window manager decorates its windows (Xvfb has none).
cjk_font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
if [ -f "$cjk_font" ]; then
  cp "$cjk_font" "$WINEPREFIX/drive_c/windows/Fonts/"
  for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" SimSun; do
    wine_call 60 "$work/fonts.log" reg add \
      'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v "$face" /t REG_MULTI_SZ /d "wqy-microhei.ttc,WenQuanYi Micro Hei" /f "${regview[@]}" ||
      fail "$arch: could not link $face to the CJK font"
  done
  wine_call 60 "$work/fonts.log" reg add 'HKCU\Software\Wine\Fonts\Replacements' \
    /v SimSun /d "WenQuanYi Micro Hei" /f "${regview[@]}" || fail "$arch: could not replace SimSun"
else
  echo "note: $cjk_font is missing (fonts-wqy-microhei): the screenshot shows empty squares"
fi
wine_call 60 "$work/x11.log" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f \
  "${regview[@]}" || fail "$arch: could not set the X11 driver's Decorated"
mkdir -p "$install_dir" "$WINEPREFIX/drive_c/corvane-tests"
cp "$corvane" "$install_dir/Corvane.DLL"
cp "$fakeado" "$WINEPREFIX/drive_c/corvane-tests/FakeAdo.dll"
cp "$driver" "$install_dir/corvane-filter.exe"  # beside the library it loads

python3 "$here/e2e.py" serve "$work" "$work/port" 2>"$work/server.log" &
background+=($!)
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

echo "== $arch: regsvr32 Corvane.DLL"
rc=0
wine_call 60 "$work/regsvr32.log" regsvr32 /s "$corvane_win" || rc=$?
if [ "$rc" -ne 0 ]; then
  echo "FAIL $arch: regsvr32 Corvane.DLL exited with $rc"
  exit 1
fi
reg_has 'HKCR\PROTOCOLS\Filter\text/html' CLSID || fail "registry: no text/html filter CLSID"
grep -qi "$clsid" "$work/reg.log" || fail "registry: the text/html filter names another class"
expect_keys present 'HKCR\Corvane.CorvanePP' 'HKCR\Corvane.CorvanePP.1' \
  "HKCR\\CLSID\\$clsid\\InprocServer32" "HKCR\\TypeLib\\$libid"

echo "== $arch: Wine's ADO, no display"
fetch_and_compare wine-ado none clean-gb2312.html big.html utf16.html empty.html plain.txt \
  kw-second-chunk.html

echo "== $arch: Wine's ADO, the warning box under Xvfb"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
background+=($xvfb)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
run_fetch warning clean-gb2312.html utf16.html kw-one-read.html &
fetcher=$!
box=$(timeout 90 xdotool search --sync --name "^${caption}\$" 2>/dev/null | head -n 1 || true)
if [ -z "$box" ]; then
  fail "$arch warning: no box with the caption $caption appeared"
else
  import -window root "$work/artifacts/warning-box-$arch.png" 2>/dev/null ||
    fail "$arch warning: no screenshot"
  xdotool key --window "$box" Return
  # The same box may linger a moment; any other box with that caption is a second warning.
  while kill -0 "$fetcher" 2>/dev/null; do
    for w in $(xdotool search --name "^${caption}\$" 2>/dev/null || true); do
      if [ "$w" != "$box" ]; then
        fail "$arch warning: a second warning box appeared"
        xdotool key --window "$w" Return || true
      fi
    done
    sleep 0.5
  done
fi
wait "$fetcher" || fail "$arch warning: the download program failed"
report_fetch warning
compare_phase warning none clean-gb2312.html utf16.html kw-one-read.html
# The driver loads the list itself before it starts a filter: the database
# that did not load is its error, named with the filter's warning and the
# cause; no box comes (one would hold the driver until the timeout), and no
# page is written.
rc=0
(cd "$work" && timeout 120 "${wine_locale[@]}" wine "$install_dir/corvane-filter.exe" \
  "$(winpath "$work/pages/clean-gb2312.html")" </dev/null >driver.out 2>driver.err) || rc=$?
[ "$rc" = 2 ] || fail "$arch driver: exit $rc, not 2, for a list that did not load"
[ -s "$work/driver.out" ] && fail "$arch driver: a page was written although the list did not load"
grep -qF 'cannot load the keyword database C:\Program Files\Corvane\KeyWordsData.mdb: 关键字数据库无法连接！ (' \
  "$work/driver.err" || fail "$arch driver: the database, the warning and the cause are not named"
sed 's/^/  driver: /' "$work/driver.err" | grep 'corvane-filter' || true
# Back to headless: no process of the prefix may keep the display.
timeout 30 wineserver -k 2>/dev/null || true
kill "$xvfb" 2>/dev/null || true
unset DISPLAY
start_server_keeper

echo "== $arch: keywords from FakeAdo.dll"
if ! wine_call 60 "$work/regsvr32-fakeado.log" regsvr32 /s "$fakeado_win"; then
  fail "regsvr32 FakeAdo.dll failed"
fi
export CORVANE_FAKE_ADO_ROWS CORVANE_FAKE_ADO_LOG
CORVANE_FAKE_ADO_ROWS=$(winpath "$work/rows.txt")
CORVANE_FAKE_ADO_LOG=$(winpath "$work/fakeado.log")
fetch_and_compare keywords rows kw-second-chunk.html kw-last-chunk.html kw-one-read.html \
  kw-straddle.html split-char.html clean-gb2312.html utf16.html big.html empty.html plain.txt
unset CORVANE_FAKE_ADO_ROWS CORVANE_FAKE_ADO_LOG
loads=$(grep -c '^create Connection' "$work/fakeado.log" 2>/dev/null || true)
[ "${loads:-0}" = 1 ] || fail "$arch keywords: ${loads:-0} keyword loads in one process, not 1"
if grep -q '^UNEXPECTED' "$work/fakeado.log" 2>/dev/null; then
  fail "$arch keywords: calls outside what the keyword load makes"
fi
if [ "$failures" -ne 0 ] && [ -f "$work/fakeado.log" ]; then
  sed 's/^/  ado: /' "$work/fakeado.log"
fi

echo "== $arch: regsvr32 /u Corvane.DLL"
wine_call 60 "$work/regsvr32-u.log" regsvr32 /s /u "$corvane_win" ||
  fail "regsvr32 /u exited with $?"
expect_keys present 'HKCR\CLSID' 'HKCR\PROTOCOLS' 'HKCR\PROTOCOLS\Filter'
expect_keys absent 'HKCR\Corvane.CorvanePP' 'HKCR\Corvane.CorvanePP.1' "HKCR\\CLSID\\$clsid" \
  'HKCR\PROTOCOLS\Filter\text/html' "HKCR\\TypeLib\\$libid"
fetch_and_compare removed raw kw-second-chunk.html clean-gb2312.html plain.txt

if [ "$failures" -ne 0 ]; then
  echo "== $arch: $failures failure(s); work files in $work"
  exit 1
fi
echo "== $arch: all passed"
