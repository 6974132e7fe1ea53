#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Plots pek's scaling table, as pek_bench --scaling_tsv=FILE writes it, into a PNG: MB/s of file and
# the speedup over one thread, by threads, a line per input. Needs gnuplot (apt-get install gnuplot-nox).
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: bench/plot_scaling.sh scaling.tsv scaling.png" >&2
  exit 2
fi
table=$1 png=$2
if ! command -v gnuplot >/dev/null; then
  echo "plot_scaling.sh needs gnuplot: apt-get install gnuplot-nox" >&2
  exit 1
fi
last=$(head -n 1 "$table" | awk -F '\t' '{print NF}')
xtics=$(tail -n +2 "$table" | cut -f 1 | paste -sd ,)
most=$(tail -n 1 "$table" | cut -f 1)
# the speedups: each figure over the first row's (1 thread) of its column
speedup=$(mktemp)
trap 'rm -f "$speedup"' EXIT
awk -F '\t' -v OFS='\t' 'NR == 1 { print; next }
  NR == 2 { for (i = 2; i <= NF; ++i) one[i] = $i }
  { for (i = 2; i <= NF; ++i) $i = ($i == "NaN" || one[i] == "NaN") ? "NaN" : $i / one[i]; print }' "$table" >"$speedup"

gnuplot <<PLOT
set terminal pngcairo size 1100,450 font "sans,10"
set output "$png"
set datafile separator "\t"
set key autotitle columnhead opaque
set logscale x 2
set xtics ($xtics)
set xrange [0.9:$most * 1.1]
set xlabel "threads"
set grid
set multiplot layout 1,2
set title "pek: MB/s of file, by threads"
set ylabel "MB/s"
set yrange [0:*]
# the lines climb to the right, away from the keys
set key bottom right
plot for [i=2:$last] "$table" using 1:i with linespoints lw 2 pt 7
set title "speedup over 1 thread (both axes logarithmic)"
set ylabel "speedup"
set logscale y 2
set ytics ($xtics)
set yrange [0.5:$most * 1.1]
set key top left
plot for [i=2:$last] "$speedup" using 1:i with linespoints lw 2 pt 7, \
     x title "linear: n threads, n times as fast" with lines dt 2 lc "gray"
unset multiplot
PLOT
