#!/usr/bin/env bash
# squid with the corvane ICAP service against squid alone; see icap_bench.py.
# usage: bench/icap-bench.sh [BUILD_DIR [--runs N] [--list-size N] [--size-mb N] [--charset gbk|utf-8]]
# (default build/native, 5 runs, 1,000 keywords, a 50 MB GBK page)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/native}
shift $(( $# > 0 ? 1 : 0 ))
exec "$here/run-icap-bench.sh" icap_bench.py "$build" "$@"
