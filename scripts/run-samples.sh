#!/usr/bin/env bash
# The main job on the bundled samples: builds the native preset and runs the
# filter on the sample pages with the sample keyword database, explaining each.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --native
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" >/dev/null

out=build/native/samples/filtered
mkdir -p "$out"
set +e
build/native/tools/corvane-filter/corvane-filter --explain \
  --db build/native/samples/KeyWordsData.mdb --out "$out" \
  samples/clean-gb2312.html samples/keyword-gb2312.html samples/utf16-marked.html
status=$?
set -e
echo "filtered pages: $out/"
# 1 means a page was blocked, which the samples are made to show.
[ $status -le 1 ]
