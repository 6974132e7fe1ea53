#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The viewers' frame rate on a big model: spinview drawing it from buffers and with pekDraw in
# immediate mode, under a virtual X server with Mesa's software renderer.
# usage: bench/viewers.sh [BUILD_DIR [GRID_N [FRAMES]]]   (defaults: build, 1150, 30)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
n=${2:-1150}
frames=${3:-30}
cmake --build "$build" --target spinview make_grid >/dev/null
work=$(mktemp -d)
trap 'kill "${xvfb:-}" 2>/dev/null; rm -rf "$work"' EXIT
# generated each run into a temporary folder: some 220 MB at the default size, never kept
"$build/tools/make_grid" "$work/grid.obj" "$n"
echo "grid.obj: ${n} x ${n} vertices, $((2 * (n - 1) * (n - 1))) triangles, $(($(stat -c %s "$work/grid.obj") / 1000000)) MB"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" LIBGL_ALWAYS_SOFTWARE=1
for draw in immediate buffers; do
  # the timing line alone; the help and reshape lines are the viewer's usual ones
  PEK_VIEWER_DRAW=$draw PEK_VIEWER_FRAMES=$frames "$build/viewers/spinview" "$work/grid.obj" | grep 'frames/s'
done
