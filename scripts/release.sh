#!/usr/bin/env bash
# Builds every release artefact into build/release/:
#   Corvane-setup-win32.exe  32-bit Windows: Corvane.DLL and the sample database
#   Corvane-setup-win64.exe  64-bit Windows: both DLLs and the sample database
#   corvane_<version>-1_<arch>.deb, checked by lintian
#   corvane-<version>.tar.gz, the source of the commit checked out (git archive)
#   SHA256SUMS
# Needs the full set of packages (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/release
jobs=${JOBS:-8}

[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  echo "note: the working tree has changes; the source tarball holds the last commit only"

rm -rf "$out" && mkdir -p "$out"
echo "== Debian package"
JOBS=$jobs packaging/debian/build-deb.sh "$out"

for p in win32 win64; do
  echo "== $p"
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" -j "$jobs" --target Corvane
done
dll32=$(cat build/win32/corvane-dll-path.txt)
dll64=$(cat build/win64/corvane-dll-path.txt)
# The sample database the package build wrote from samples/keywords.txt.
db=build/deb/samples/KeyWordsData.mdb
echo "== installers"
packaging/windows/build-installer.sh --arch win32 --dll32 "$dll32" --db "$db" \
  --out "$out/Corvane-setup-win32.exe"
packaging/windows/build-installer.sh --arch win64 --dll32 "$dll32" --dll64 "$dll64" --db "$db" \
  --out "$out/Corvane-setup-win64.exe"

echo "== source"
version=$(dpkg-deb -f "$out"/corvane_*.deb Version)
version=${version%-*}
git archive --format=tar.gz --prefix="corvane-$version/" -o "$out/corvane-$version.tar.gz" HEAD

(cd "$out" && sha256sum -- * >SHA256SUMS)
echo "== release artefacts in $out/"
ls -l "$out"
