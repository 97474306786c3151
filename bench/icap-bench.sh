#!/usr/bin/env bash
# squid with the corvane ICAP service against squid alone; see icap_bench.py.
# usage: bench/icap-bench.sh [BUILD_DIR [--runs N] [--list-size N] [--charset gbk|utf-8]]
# (default build/native, 5 runs, 1,000 keywords, a GBK page)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/native}" && pwd)
shift $(( $# > 0 ? 1 : 0 ))
work=$build/bench/icap-run
rm -rf "$work"
mkdir -p "$work"
cmd=(/usr/bin/python3 "$root/bench/icap_bench.py" --module "$build/icap/srv_corvane.so"
     --keywords-tool "$build/tools/corvane-keywords/corvane-keywords" --work "$work" "$@")
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$work"  # squid will not run as root
  exec setpriv --reuid=nobody --regid=nogroup --clear-groups -- "${cmd[@]}"
fi
exec "${cmd[@]}"
