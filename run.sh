#!/usr/bin/env bash
# Installs what is missing, builds, and shows the apple: ./run.sh [stillview|spinview].
# Without a display it runs the viewer in a virtual X server for a few seconds and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")"
program=${1:-stillview}
case "$program" in
  stillview | spinview) ;;
  *) echo "usage: ./run.sh [stillview|spinview]" >&2; exit 2 ;;
esac
source tools/deps.sh
pek_install_missing
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target "$program" >/dev/null
binary="$PWD/build/viewers/$program"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  cd data && exec "$binary"
fi

mkdir -p out
shot="$PWD/out/$program.png"
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "${app:-}" "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
(cd data && exec "$binary") &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Apple Model$' | head -n 1)
sleep 3
import -window "$window" "$shot"
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
echo "$shot"
