#!/usr/bin/env bash
# Writes the seeds of fuzz_keywords_mdb: the writer's small keyword databases
# (the large fixtures are left out: each seed is a handful of 4 KB pages).
# Needs the native build: cmake --preset native && cmake --build --preset native
set -euo pipefail
cd "$(dirname "$0")/.."
export=build/native/tests/jet/writer/mdb_fixture_export
[ -x "$export" ] || { echo "build the native preset first ($export)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$export" "$work"
out=fuzz/corpus/keywords_mdb
mkdir -p "$out"
for name in KeyWords EmptyKeyWords LongKeyWord NoKeyWordsTable NoKeyWordColumn ChineseKeyWords TwoTables; do
  cp "$work/$name.mdb" "$out/$name.mdb"
done
