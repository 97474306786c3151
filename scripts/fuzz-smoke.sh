#!/usr/bin/env bash
# Builds the fuzz preset and gives every fuzz target a short run on its seed
# corpus (FUZZ_SECONDS each, 30 by default). Fails on any finding; a finding's
# input is kept under build/fuzz/findings/ to become a regression seed.
#
# Long runs and growing the corpus: see fuzz/README.md.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-30}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

# Per-target options beyond the common ones.
declare -A extra=(
  [pump]="-max_len=12000"
  [matcher]="-max_len=6000"
  [registrar]="-max_len=4096 -dict=fuzz/registrar.dict"
  [variant]="-max_len=256"
  [keywords_mdb]="-max_len=1048576 -timeout=5"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings=$root/build/fuzz/findings
status=0
ran=0
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=${target##*/fuzz_}
  seeds=fuzz/corpus/$name
  # New inputs land in a scratch copy: the committed corpus grows only by a
  # deliberate merge.
  mkdir -p "$work/$name"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work/$name"/
  echo "== fuzz $name (${seconds}s)"
  # shellcheck disable=SC2086
  if "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/$name-" ${extra[$name]:-} "$work/$name" >"$work/$name.log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$work/$name.log" || true
  else
    echo "FINDING in $name:"
    tail -n 60 "$work/$name.log"
    mkdir -p "$findings"
    cp "$work/$name"-* "$findings"/ 2>/dev/null || true
    status=1
  fi
  ran=$((ran + 1))
done
if [ "$ran" -eq 0 ]; then
  echo "no fuzz targets were built" >&2
  exit 1
fi
exit $status
