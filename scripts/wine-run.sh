#!/usr/bin/env bash
# Runs a Windows program under Wine, headless and bounded, in the prefix named by
# WINEPREFIX (booted on first use, with a persistent wineserver so later
# programs start fast). Exit status is the program's.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
export WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export LC_ALL=${LC_ALL:-zh_CN.UTF-8}
unset DISPLAY

mkdir -p "$WINEPREFIX"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.booted" ]; then
    timeout 300 wineboot -i </dev/null >/dev/null 2>&1
    touch "$WINEPREFIX/.booted"
  fi
  pgrep -u "$(id -u)" -f "wineserver -p" >/dev/null 2>&1 || wineserver -p || true
) 9>"$WINEPREFIX/.lock"

exec timeout "${CORVANE_WINE_TIMEOUT:-600}" wine "$@" </dev/null
