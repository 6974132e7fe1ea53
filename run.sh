#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and shows the apple or a model: ./run.sh [stillview|spinview] [MODEL.obj].
# Without a display it runs the viewer in a virtual X server for a few seconds and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")"
usage() { echo "usage: ./run.sh [stillview|spinview] [MODEL.obj]" >&2; exit 2; }
program=stillview
case "${1:-}" in
  stillview | spinview) program=$1; shift ;;
esac
[ $# -le 1 ] || usage
model=()
title='Apple Model'
shot_name=$program
if [ $# -eq 1 ]; then
  [ -f "$1" ] || { echo "no such model: $1" >&2; exit 1; }
  # the viewer runs in data/, so the model is named from wherever run.sh was called
  model=("$(realpath "$1")")
  title=$(basename "$1")
  shot_name="$program-$(basename "$1" .obj)"
fi
source tools/deps.sh
pek_install_missing
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target "$program" >/dev/null
binary="$PWD/build/viewers/$program"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  cd data && exec "$binary" "${model[@]}"
fi

mkdir -p out
shot="$PWD/out/$shot_name.png"
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "${app:-}" "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
(cd data && exec "$binary" "${model[@]}") &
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
