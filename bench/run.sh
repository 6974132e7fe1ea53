#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole benchmark, as the figures in bench/README.md are made: a Release build, one run of every
# benchmark, the peak memory of every reader, and the plot of pek's scaling, into build-bench/results/.
# Arguments go to pek_bench (for example --benchmark_filter=read/ for the readers alone).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
pek_install_missing

build="build-bench"
out=$build/results
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPEK_BENCH=ON -DPEK_TESTS=OFF -DPEK_VIEWERS=OFF >/dev/null
cmake --build "$build"
mkdir -p "$out"

"$build/bench/pek_bench" --benchmark_color=false --scaling_tsv="$out/scaling.tsv" "$@" | tee "$out/bench.txt"
echo
bench/memory.sh "$build/bench/pek_load" | tee "$out/memory.md"
echo
# gnuplot is for this plot alone, so the project's scripts do not install it
if command -v gnuplot >/dev/null; then
  bench/plot_scaling.sh "$out/scaling.tsv" "$out/scaling.png"
  echo "plot: $out/scaling.png"
else
  echo "no gnuplot for the plot: apt-get install gnuplot-nox, then bench/plot_scaling.sh $out/scaling.tsv $out/scaling.png"
fi
