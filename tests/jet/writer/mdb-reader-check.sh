#!/usr/bin/env bash
# Second reader: installs mdb-reader from npm when missing, writes the
# fixtures and compares what mdb-reader reads with what was written.
# usage: mdb-reader-check.sh EXPORT_PROGRAM NODE_PREFIX WORK_DIR
set -euo pipefail
export_program=$1 prefix=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)

if [ ! -f "$prefix/node_modules/mdb-reader/package.json" ]; then
  mkdir -p "$prefix"
  npm install --silent --no-audit --no-fund --prefix "$prefix" mdb-reader >/dev/null
fi

rm -rf "$work"
mkdir -p "$work"
"$export_program" "$work"
# The script is copied beside node_modules so that node resolves the package.
cp "$here/mdb-reader-check.mjs" "$prefix/mdb-reader-check.mjs"
node "$prefix/mdb-reader-check.mjs" "$work"
rm -rf "$work"
