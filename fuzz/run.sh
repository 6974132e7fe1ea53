#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang and runs each for the given seconds (default 60); any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEK_FUZZ=ON -DPEK_TESTS=OFF -DPEK_VIEWERS=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in build-fuzz/fuzz/fuzz_*; do
  name=${target##*/fuzz_}
  mkdir -p "$work/$name"
  cp fuzz/corpus/* "$work/$name/"
  echo "== fuzzing $name for ${seconds}s"
  "$target" "$work/$name" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/" -print_final_stats=1 2>&1 | grep -aE "^(stat::number_of_executed_units|==|SUMMARY|INFO: seed)|ERROR|invariant|differ" || true
  if ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* >/dev/null 2>&1; then
    mkdir -p fuzz/findings
    cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* fuzz/findings/ 2>/dev/null || true
    echo "fuzz_$name found a failing input (copied to fuzz/findings/)"
    exit 1
  fi
done
