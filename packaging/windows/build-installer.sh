#!/usr/bin/env bash
# Builds the Windows installer with makensis from built DLLs:
#   build-installer.sh --arch win32 --dll32 DLL --db MDB --out EXE
#   build-installer.sh --arch win64 --dll32 DLL --dll64 DLL --db MDB --out EXE
# The DLLs are shipped stripped; the installer takes its version from them.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
arch= dll32= dll64= db= out=
while [ $# -gt 0 ]; do
  case $1 in
    --arch) arch=$2 ;;
    --dll32) dll32=$2 ;;
    --dll64) dll64=$2 ;;
    --db) db=$2 ;;
    --out) out=$2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
case $arch in
  win32) [ -z "$dll64" ] || { echo "--dll64 is for win64 only" >&2; exit 2; } ;;
  win64) [ -n "$dll64" ] || { echo "--dll64 is required for win64" >&2; exit 2; } ;;
  *) echo "--arch must be win32 or win64" >&2; exit 2 ;;
esac
for f in "$dll32" "$db" ${dll64:+"$dll64"}; do
  [ -f "$f" ] || { echo "missing input: ${f:-(none given)}" >&2; exit 2; }
done
[ -n "$out" ] || { echo "--out is required" >&2; exit 2; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/x86"
i686-w64-mingw32-strip -o "$stage/x86/Corvane.DLL" "$dll32"
if [ -n "$dll64" ]; then
  mkdir -p "$stage/x64"
  x86_64-w64-mingw32-strip -o "$stage/x64/Corvane.DLL" "$dll64"
fi
cp "$db" "$stage/KeyWordsData.mdb"
# Windows line ends, for Notepad and the licence page alike.
sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE"

mkdir -p "$(dirname "$out")"
out=$(realpath -m "$out")
makensis -V2 -INPUTCHARSET UTF8 -DARCH="$arch" -DSTAGE="$stage" -DOUTFILE="$out" \
  "$here/Corvane.nsi"
echo "wrote $out"
