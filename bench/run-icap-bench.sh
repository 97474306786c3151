#!/usr/bin/env bash
# Runs one of the ICAP benchmarks as squid's unprivileged user, in a fresh
# folder under the build.
# usage: bench/run-icap-bench.sh SCRIPT.py BUILD_DIR [benchmark options]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
script=$1
build=$(cd "$2" && pwd)
shift 2
work=$build/bench/$(basename "$script" .py)-run
rm -rf "$work"
mkdir -p "$work"
cmd=(/usr/bin/python3 "$root/bench/$script" --module "$build/icap/srv_corvane.so"
     --keywords-tool "$build/tools/corvane-keywords/corvane-keywords" --work "$work" "$@")
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$work"  # squid will not run as root
  exec setpriv --reuid=nobody --regid=nogroup --clear-groups -- "${cmd[@]}"
fi
exec "${cmd[@]}"
