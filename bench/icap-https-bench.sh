#!/usr/bin/env bash
# squid decrypting HTTPS with the corvane ICAP service against decrypting alone;
# see icap_https_bench.py.
# usage: bench/icap-https-bench.sh [BUILD_DIR [--runs N] [--list-size N] [--size-mb N] [--charset gbk|utf-8]]
# (default build/native, 5 runs, 1,000 keywords, a 20 MB GBK page)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/native}
shift $(( $# > 0 ? 1 : 0 ))
exec "$here/run-icap-bench.sh" icap_https_bench.py "$build" "$@"
