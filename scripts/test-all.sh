#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test: native,
# under the sanitizers, and the Windows builds under Wine in fresh prefixes;
# then builds the release artefacts and installs them in throwaway places.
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

# The release artefacts, installed as an administrator would: the package in
# a throwaway dpkg root, the installers in fresh Wine prefixes.
echo "== release"
if scripts/release.sh; then
  tests/install/debian-package.sh --deb build/release/corvane_*.deb --work build/install-tests/deb ||
    status=1
  tests/install/windows-installer.sh --work build/install-tests/windows \
    --win32 build/release/Corvane-setup-win32.exe --win64 build/release/Corvane-setup-win64.exe \
    --holder build/win32/tests/install/hold_library.exe \
    --dll32 "$(cat build/win32/corvane-dll-path.txt)" --db build/deb/samples/KeyWordsData.mdb ||
    status=1
else
  status=1
fi
exit $status
