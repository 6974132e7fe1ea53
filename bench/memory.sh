#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Peak memory of each reader on the large generated inputs (pek_bench writes them on its first run):
# the maximum resident set of one load by pek_load under /usr/bin/time -v, in MiB, as a Markdown table.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: bench/memory.sh path/to/pek_load [file.obj...]" >&2
  exit 2
fi
load=$1
shift
dir="${TMPDIR:-/tmp}/pek-bench-v1"
files=("$@")
[ ${#files[@]} -gt 0 ] || files=("$dir/scan-vtn-quads.obj" "$dir/plain-triangles.obj" "$dir/scan-vtn-quads-9digits.obj")

# prints the peak in MiB of one load, or "-" for a reader this build has not or a load that failed
peak() {
  local report
  if ! report=$(/usr/bin/time -v "$load" "$@" 2>&1 >/dev/null); then
    echo "-"
    return
  fi
  awk -F ': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' <<<"$report"
}

echo "| input | model arrays, MiB | pek-all | pek-t1 | pek-all / arrays | rapidobj | fast_obj | tinyobj |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
for f in "${files[@]}"; do
  if [ ! -f "$f" ]; then
    echo "no $f: run pek_bench once first" >&2
    exit 1
  fi
  arrays=$("$load" "$f" pek 1 | sed -n 's/.*(\([0-9.]*\) MiB).*/\1/p')
  all=$(peak "$f" pek 0)
  one=$(peak "$f" pek 1)
  ratio=$(awk -v p="$all" -v a="$arrays" 'BEGIN { printf "%.2f", p / a }')
  echo "| $(basename "$f" .obj) | $arrays | $all | $one | $ratio | $(peak "$f" rapidobj) | $(peak "$f" fast_obj) | $(peak "$f" tinyobj) |"
done
