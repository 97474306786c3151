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
    timeout 300 wineboot -i </dev/null >/dev/null 2>&1 9>&-
    touch "$WINEPREFIX/.booted"
  fi
  # The server outlives this script: keep it off our pipes and our lock.
  wineserver -p </dev/null >/dev/null 2>&1 9>&- || true
) 9>"$WINEPREFIX/.lock"

# Wine's own service processes outlive the program and inherit its output:
# through a file, not our pipe, so whoever reads our output is not held open.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
set +e
timeout "${CORVANE_WINE_TIMEOUT:-600}" wine "$@" </dev/null >"$out" 2>&1
status=$?
set -e
cat "$out"
exit $status
