#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and shows the apple or a model:
# ./run.sh [stillview|spinview] [VIEWER OPTIONS] [MODEL.obj].
# Without a display it runs the viewer in a virtual X server for a few seconds and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")"
usage_line="usage: ./run.sh [stillview|spinview] [--up y|z] [MODEL.obj]"
help() {
  cat <<EOF
$usage_line
Builds the viewer (stillview unless spinview is named) and runs it in data/: the apple, or the
model given. Without a display it runs in a virtual X server for a few seconds and saves a
screenshot under out/, whose path it prints.
Options go to the viewer: --up z stands up a model whose up axis is z (y is the default).
EOF
}
usage() { echo "$usage_line" >&2; exit 2; }
program=stillview
case "${1:-}" in
  stillview | spinview) program=$1; shift ;;
esac
options=()
model=()
while [ $# -gt 0 ]; do
  case $1 in
    --help | -h) help; exit 0 ;;
    # an option's value is not the model; the viewer judges the options themselves
    --up) options+=("${@:1:2}"); shift $(($# >= 2 ? 2 : 1)) ;;
    -*) options+=("$1"); shift ;;
    *) model+=("$1"); shift ;;
  esac
done
[ ${#model[@]} -le 1 ] || usage
title='Apple Model'
shot_name=$program
if [ ${#model[@]} -eq 1 ]; then
  [ -f "${model[0]}" ] || { echo "no such model: ${model[0]}" >&2; exit 1; }
  title=$(basename "${model[0]}")
  shot_name="$program-$(basename "${model[0]}" .obj)"
  # the viewer runs in data/, so the model is named from wherever run.sh was called
  model=("$(realpath "${model[0]}")")
fi
source tools/deps.sh
pek_install_missing
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target "$program" >/dev/null
binary="$PWD/build/viewers/$program"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  cd data && exec "$binary" "${options[@]}" "${model[@]}"
fi

mkdir -p out
shot="$PWD/out/$shot_name.png"
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "${app:-}" "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
(cd data && exec "$binary" "${options[@]}" "${model[@]}") &
app=$!
# the title as a whole-name pattern, its special characters taken literally
pattern="^$(sed 's/[][\.*^$(){}+?|]/\\&/g' <<<"$title")\$"
window=
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1) || true
  [ -n "$window" ] && break
  # a model that cannot be read ends the viewer before its window opens; it said why
  kill -0 "$app" 2>/dev/null || { wait "$app" || exit; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { echo "no window titled $title" >&2; exit 1; }
sleep 3
import -window "$window" "$shot"
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
echo "$shot"
