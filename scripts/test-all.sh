#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test: native,
# under the sanitizers, and the Windows builds under Wine in fresh prefixes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh

jobs=$(nproc)
presets=(native asan tsan win32 win64)

stop_wine() {
  for p in win32 win64; do
    if [ -d "$root/build/$p/wineprefix" ]; then
      WINEPREFIX="$root/build/$p/wineprefix" timeout 30 wineserver -k 2>/dev/null || true
    fi
  done
}
trap stop_wine EXIT

for p in "${presets[@]}"; do
  echo "== build $p"
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" -j "$jobs"
done

# A fresh Wine prefix for every run.
stop_wine
rm -rf "$root/build/win32/wineprefix" "$root/build/win64/wineprefix"

# Boot both prefixes before the tests start many Wine processes at once.
for p in win32 win64; do
  WINEPREFIX="$root/build/$p/wineprefix" WINEARCH=$p scripts/wine-run.sh cmd /c exit >/dev/null
done

status=0
for p in "${presets[@]}"; do
  echo "== test $p"
  ctest --preset "$p" -j "$jobs" || status=1
done
echo "== fuzz smoke"
scripts/fuzz-smoke.sh || status=1
exit $status
