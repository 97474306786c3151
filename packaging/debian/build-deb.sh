#!/usr/bin/env bash
# Builds the Debian package in its own build folder, with the compiler and
# linker flags of dpkg-buildflags (hardening included), and checks it with
# lintian.   build-deb.sh OUTDIR
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:?usage: build-deb.sh OUTDIR}
build=build/deb

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CFLAGS CXXFLAGS LDFLAGS

# Flags are read at the first configure only: start from an empty folder.
rm -rf "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DCORVANE_TESTS=OFF -DCORVANE_DEB=ON >/dev/null
cmake --build "$build" -j "${JOBS:-8}"
(cd "$build" && cpack -G DEB >/dev/null)

deb=$(ls "$build"/corvane_*.deb)
version=$(dpkg-deb -f "$deb" Version)
logged=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)
if [ "$version" != "$logged" ]; then
  echo "build-deb.sh: the package is $version, packaging/debian/changelog ends at $logged:" \
    "add an entry for this version" >&2
  exit 1
fi
mkdir -p "$out"
cp "$deb" "$out/"
lintian --fail-on error,warning "$out/$(basename "$deb")"
echo "wrote $out/$(basename "$deb")"
