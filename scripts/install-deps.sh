#!/usr/bin/env bash
# Installs every Debian package the builds and tests need. Idempotent; run as root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  googletest libbenchmark-dev
  mdbtools mdbtools-dev libglib2.0-dev
  libvectorscan-dev
  clang libclang-rt-14-dev llvm
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine64 libwine-dev
  python3 python3-pefile time
  xvfb xdotool imagemagick
  locales
)

# Wine's tests run with LC_ALL=zh_CN.UTF-8 (code page 936); generating the
# locale keeps the C library quiet about it.
ensure_locale() {
  if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf8$' && [ -f /etc/locale.gen ]; then
    sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
  fi
}

missing=()
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
for p in "${packages[@]}" wine32:i386; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  ensure_locale
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update
apt-get install -y --no-install-recommends "${packages[@]}"
apt-get install -y --no-install-recommends wine32:i386
ensure_locale
