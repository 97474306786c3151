#!/usr/bin/env bash
# Replays every fuzz target's corpus (fuzz/corpus/<target>, or the folders
# given as CORPUS_ROOT/<target>) in a coverage build and prints what the
# corpus reaches of the filter, the queue, the scan, the keyword code and the
# registrar.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
corpus_root=${CORPUS_ROOT:-$root/fuzz/corpus}
build=$root/build/fuzz-cov
flags="-fsanitize=fuzzer-no-link -fprofile-instr-generate -fcoverage-mapping"

cmake --preset fuzz -B "$build" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" >/dev/null

profiles=$build/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
for target in "$build"/fuzz/fuzz_*; do
  name=${target##*/fuzz_}
  [ -d "$corpus_root/$name" ] || continue
  LLVM_PROFILE_FILE="$profiles/$name.profraw" "$target" -runs=0 "$corpus_root/$name" >/dev/null 2>&1
  objects+=(-object "$target")
done
llvm-profdata-14 merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"
sources=()
for f in filter/*.cpp match/*.cpp match/engines/*.cpp \
         keywords/VariantToText.cpp module/Registrar.cpp module/ScriptReader.cpp; do
  [ -f "$f" ] && sources+=("$root/$f")
done
llvm-cov-14 report "${objects[@]:1}" -instr-profile="$profiles/all.profdata" "${sources[@]}"
