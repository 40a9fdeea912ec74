#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a few seconds (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
CXX=clang++ cmake -S . -B build-fuzz -DISOLYN_BUILD_FUZZ=ON -DISOLYN_BUILD_TESTS=OFF \
      -DISOLYN_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target isolyn_fuzzers
shopt -s nullglob
for f in build-fuzz/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="fuzz/corpus/${name#fuzz_}"
  mkdir -p "build-fuzz/corpus/$name"
  echo "== $name (${seconds}s)"
  "$f" -max_total_time="$seconds" -print_final_stats=0 "build-fuzz/corpus/$name" \
       $( [ -d "$corpus" ] && echo "$corpus" ) 2>&1 | tail -n 2
done
