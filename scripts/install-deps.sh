#!/usr/bin/env bash
# Installs the Debian packages the builds and tests need. Idempotent; run as root.
#   install-deps.sh           everything: every preset, the Wine suites, packaging
#   install-deps.sh --native  only what the native build needs (the main job)
set -euo pipefail

set=full
case ${1:-} in
  "") ;;
  --native) set=native ;;
  *) echo "usage: install-deps.sh [--native]" >&2; exit 2 ;;
esac

# The native build compiles the type library with widl, which reads Wine's
# IDL files (libwine-dev) and stdole2.tlb (libwine).
native=(
  build-essential cmake ninja-build pkg-config git
  googletest libbenchmark-dev
  mdbtools mdbtools-dev libglib2.0-dev
  mingw-w64-tools libwine-dev
  python3
)
full=(
  "${native[@]}"
  libvectorscan-dev
  clang libclang-rt-14-dev llvm
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine wine64
  python3-pefile time
  xvfb xdotool imagemagick fonts-wqy-microhei
  locales
  nsis lintian help2man
  c-icap libicapapi-dev squid-openssl openssl zlib1g-dev curl
)
if [ $set = native ]; then
  packages=("${native[@]}")
else
  packages=("${full[@]}")
  command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
fi

# Wine's tests run with LC_ALL=zh_CN.UTF-8 (code page 936); generating the
# locale keeps the C library quiet about it.
ensure_locale() {
  if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf8$' && [ -f /etc/locale.gen ]; then
    sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
  fi
}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
[ $set = native ] || installed wine32:i386 || missing+=(wine32:i386)

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  if [ $set = full ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update
  apt-get install -y --no-install-recommends "${packages[@]}"
  [ $set = native ] || apt-get install -y --no-install-recommends wine32:i386
fi
[ $set = native ] || ensure_locale
