#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The viewers end to end in a virtual X server: window, console lines, pictures, failures, GL trace.
# usage: viewers.sh STILLVIEW SPINVIEW FILLED_VIEW [BUILD_DIR, installed to show the apple from share/pek]
set -uo pipefail
stillview=$(realpath "$1")
spinview=$(realpath "$2")
filled_view=$(realpath "$3")
build=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
data="$here/../../data"
work=$(mktemp -d)

cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$here/../check.sh"
needs Xvfb:xvfb xdotool:xdotool xwininfo:x11-utils import:imagemagick convert:imagemagick compare:imagemagick \
  apitrace:apitrace

# a private X server; Mesa renders in software
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
export LIBGL_ALWAYS_SOFTWARE=1
export ASAN_OPTIONS=detect_leaks=0  # GLUT and Mesa keep what they allocate until exit

fresh_data() {  # a copy of the data folder, minus the files named
  local dir="$work/data-$RANDOM$RANDOM"
  mkdir -p "$dir" && cp "$data"/apple.obj "$data"/apple.mtl "$data"/skin.raw "$dir"/
  for f in "$@"; do rm -f "$dir/$f"; done
  echo "$dir"
}

# The colour a window is cleared to, as pixel prints it: white for the apple, dark grey for a model.
white="255 255 255"
dark_grey="51 51 51"
background=$white

start() {  # program, working directory, window title, then the program's arguments
  local program=$1 dir=$2
  title=$3
  shift 3
  background=$dark_grey
  [ "$title" = "Apple Model" ] && background=$white
  (cd "$dir" && exec "$program" "$@" >"$work/out" 2>"$work/err") &
  app=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name "^${title//./\\.}\$" | head -n 1)
  [ -n "$window" ]
}

start_or_say_why() {  # as start; when no window opens, what the program said
  start "$@" || { sed 's/^/  stderr: /' "$work/err"; return 1; }
}

stop() {
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
  app=
}

wait_for_line() {  # text expected as a whole line of the program's output
  for _ in $(seq 100); do grep -qxF "$1" "$work/out" && return 0; sleep 0.1; done
  echo "  missing line: $1"; echo "  output was:"; sed 's/^/    /' "$work/out"
  return 1
}

window_is() {  # width height: the window that start found, under its title
  local info; info=$(xwininfo -id "$window")
  grep -qF "\"$title\"" <<<"$info" &&
    grep -qE "^ +Width: $1\$" <<<"$info" && grep -qE "^ +Height: $2\$" <<<"$info"
}

pixel() {  # image x y -> "r g b"
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:
}

looks_like_the_apple() {  # image: corners in the background colour, apple colours in the middle
  local c
  for xy in "3 3" "496 3" "3 496" "496 496"; do
    c=$(pixel "$1" $xy)
    [ "$c" = "$background" ] || { echo "  corner $xy is $c"; return 1; }
  done
  read -r r g b <<<"$(pixel "$1" 250 300)"
  [ "$r" -gt 60 ] && [ "$r" -gt "$b" ] && [ $((r + g + b)) -lt 700 ] || { echo "  centre is $r $g $b"; return 1; }
}

close_to_golden() {  # image golden: normalised RMSE within tolerance
  local rmse
  rmse=$(compare -metric RMSE "$1" "$2" null: 2>&1 | sed -E 's/.*\((.*)\).*/\1/')
  awk -v e="$rmse" 'BEGIN { exit !(e < 0.06) }' || { echo "  RMSE $rmse against $(basename "$2")"; return 1; }
}

shot() {  # file
  # with no window import would wait for a click on one
  [ -n "${window:-}" ] && import -window "$window" "$1" 2>/dev/null
}

model_pixels() {  # image -> the number of pixels that are not the background colour
  convert "$1" \( +clone -fill "rgb(${background// /,})" -colorize 100 \) -compose difference -composite \
    -colorspace Gray -threshold 1% -format '%[fx:round(w*h*mean)]' info:
}

drawn() {  # file: a screenshot once the program has drawn. stillview draws on events only, so
  # its picture is done when two shots in a row match; spinview never stops, and any picture with
  # the model in it will do. A window not yet drawn into is black: a drawn one's corner is the
  # background.
  local previous="$work/previous.png"
  rm -f "$previous"
  for _ in $(seq 100); do
    shot "$1"
    if [ "$(pixel "$1" 3 3)" = "$background" ] && [ "$(model_pixels "$1")" -gt 1000 ]; then
      [ "$name" = spinview ] && return 0
      [ -f "$previous" ] && compare -metric AE "$1" "$previous" null: 2>/dev/null && return 0
      cp "$1" "$previous"
    fi
    sleep 0.1
  done
  echo "  no picture drawn: $(model_pixels "$1") pixels not the background $background, corner $(pixel "$1" 3 3)"
  return 1
}

differ() {  # two images that must differ in many pixels
  local n
  n=$(compare -metric AE "$1" "$2" null: 2>&1 | sed -E 's/[^0-9].*//')
  [ "${n:-0}" -gt 1000 ] || { echo "  only $n pixels differ"; return 1; }
}

turns() {  # first picture: a later one differs from it
  # 72 frames make a whole turn, and a single gap between two shots spans whole turns at some
  # frame rate. Whatever a shot takes (20 to 400 ms), these three gaps all span whole turns only
  # at a steady rate near 1800 frames a second, far beyond what software rendering of the apple
  # reaches; below that one of the later pictures shows the apple turned.
  local gap i=2 report reports=""
  for gap in 0.37 0.61 0.89; do
    sleep "$gap"
    shot "$work/$name-$i.png"
    report=$(differ "$1" "$work/$name-$i.png") && return 0
    reports+="  after ${gap}s more:$report"$'\n'
    i=$((i + 1))
  done
  printf '%s' "$reports"
  return 1
}

shaded() {  # image: the model's pixels run from light to dark, not one flat colour
  # Drawn without normals, the octahedron is one flat grey (a spread of 0 levels). Shaded, it
  # spreads over 69 levels or more, whatever the angle of spinview's turn at the shot. The
  # background's grey level is left out.
  convert "$1" -colorspace Gray -depth 8 -format %c histogram:info:- | awk -v background="${background%% *}" '
    { level = $2; sub(/^\(/, "", level); sub(/[,)].*/, "", level); sub(":", "", $1) }
    level < 250 && level != background { count[level] += $1; total += $1 }
    END {
      if (total < 20000) { print "  only " total " model pixels"; exit 1 }
      for (l = 0; l < 256; l++) { seen += count[l]; if (!low && seen >= 0.05 * total) low = l + 1; if (!high && seen >= 0.95 * total) high = l + 1 }
      if (high - low < 40) { print "  grey levels from " low - 1 " to " high - 1 " only"; exit 1 }
    }'
}

# A model with no normals, texture coordinates or materials: an octahedron, whose faces meet at
# less than 90 degrees, so computed vertex normals shade it from a bright tip to a dark rim.
octahedron() {  # -> a directory holding octahedron.obj
  local dir="$work/model-$RANDOM$RANDOM"
  mkdir -p "$dir"
  printf 'v 1 0 0\nv -1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\nv 0 0 -1\n' >"$dir/octahedron.obj"
  printf 'f 1 3 5\nf 3 2 5\nf 2 4 5\nf 4 1 5\nf 3 1 6\nf 2 3 6\nf 4 2 6\nf 1 4 6\n' >>"$dir/octahedron.obj"
  echo "$dir"
}

no_warnings() {
  ! grep -F 'warning' "$work/out"
}

exits_with() {  # status stdout stderr program dir, then the program's arguments
  local status=$1 out=$2 err=$3 program=$4 dir=$5 got
  shift 5
  (cd "$dir" && exec timeout 20 "$program" "$@" >"$work/out" 2>"$work/err")
  got=$?
  [ "$got" = "$status" ] || { echo "  exit status $got, not $status"; return 1; }
  [ "$(cat "$work/out")" = "$out" ] || { echo "  stdout: $(cat "$work/out")"; return 1; }
  [ "$(cat "$work/err")" = "$err" ] || { echo "  stderr: $(cat "$work/err")"; return 1; }
}

for program in "$stillview" "$spinview"; do
  name=$(basename "$program")
  echo "== $name"
  dir=$(fresh_data)
  check "$name opens its window" start "$program" "$dir" "Apple Model"
  check "$name window is titled Apple Model and 500 x 500" window_is 500 500
  check "$name prints the first reshape line" wait_for_line 'We got a "reshape(500, 500)" event'
  check "$name draws" drawn "$work/$name-1.png"
  check "$name shows the apple" looks_like_the_apple "$work/$name-1.png"
  if [ "$name" = stillview ]; then
    [ -n "${PEK_UPDATE_GOLDEN:-}" ] && cp "$work/$name-1.png" "$here/golden/stillview.png"
    check "$name matches its golden picture" close_to_golden "$work/$name-1.png" "$here/golden/stillview.png"
  else
    check "$name turns: a later picture differs" turns "$work/$name-1.png"
  fi
  xdotool windowsize "$window" 640 480
  check "$name prints the reshape line of a resize" wait_for_line 'We got a "reshape(640, 480)" event'
  stop

  check "$name without skin.raw stops before reading the model" \
    exits_with 1 "Unable to open file: skin.raw" "" "$program" "$(fresh_data skin.raw apple.obj)"
  check "$name without skin.raw exits 1 with a model present" \
    exits_with 1 "Unable to open file: skin.raw" "" "$program" "$(fresh_data skin.raw)"
  check "$name without apple.obj" \
    exits_with 1 "" 'pekReadOBJ() failed: can'"'"'t open data file "apple.obj".' "$program" "$(fresh_data apple.obj)"
  check "$name without its material library" \
    exits_with 1 "" 'pekReadMTL() failed: can'"'"'t open material file "apple.mtl".' "$program" "$(fresh_data apple.mtl)"

  echo "== $name with a model"
  elsewhere=$(fresh_data apple.obj apple.mtl skin.raw)
  check "$name opens a window titled with the model's file name" \
    start "$program" "$elsewhere" octahedron.obj "$(octahedron)/octahedron.obj"
  check "$name window for a model is 500 x 500" window_is 500 500
  check "$name prints the reshape line for a model" wait_for_line 'We got a "reshape(500, 500)" event'
  check "$name draws a model" drawn "$work/$name-model.png"
  check "$name shades a model without normals" shaded "$work/$name-model.png"
  check "$name draws only what the model has, without warnings" no_warnings
  stop
  check "$name shows a model with the skin.raw beside it" start "$program" "$elsewhere" apple.obj "$(fresh_data)/apple.obj"
  check "$name draws the model given" drawn "$work/$name-apple.png"
  check "$name textures a model from the skin.raw beside it" looks_like_the_apple "$work/$name-apple.png"
  if [ "$name" = stillview ]; then
    [ -n "${PEK_UPDATE_GOLDEN:-}" ] && cp "$work/$name-apple.png" "$here/golden/stillview-model.png"
    check "$name draws a model given by name as its golden picture" close_to_golden "$work/$name-apple.png" "$here/golden/stillview-model.png"
  fi
  stop
  if [ "$name" = stillview ]; then
    PEK_VIEWER_DRAW=immediate check "$name draws a model with pekDraw when asked" \
      start "$program" "$elsewhere" apple.obj "$(fresh_data)/apple.obj"
    check "$name draws the model in immediate mode" drawn "$work/$name-immediate.png"
    check "$name draws a model from buffers as pekDraw draws it" close_to_golden "$work/$name-apple.png" "$work/$name-immediate.png"
    stop
  fi
  check "$name shows a model with texture coordinates and no skin.raw" \
    start "$program" "$elsewhere" apple.obj "$(fresh_data skin.raw)/apple.obj"
  check "$name draws a model without its texture" drawn "$work/$name-untextured.png"
  check "$name draws it untextured, without warnings" no_warnings
  stop
  lenient=$(octahedron)
  printf 'mtllib absent.mtl\nvw 1\n' >>"$lenient/octahedron.obj"
  check "$name shows a model without its library and past an unknown statement" \
    start "$program" "$lenient" octahedron.obj octahedron.obj
  check "$name draws that model" drawn "$work/$name-lenient.png"
  check "$name prints the reader's warnings for it" bash -c 'grep -qxF "$1" "$2" && grep -qxF "$3" "$2"' _ \
    'pekReadMTL() warning: can'"'"'t open material file "absent.mtl".' "$work/err" \
    'pekReadOBJ() warning: skipped 1 unknown statement in "octahedron.obj", the first "vw".'
  stop
  check "$name with a model that cannot be read" \
    exits_with 1 "" 'pekReadOBJ() failed: can'"'"'t open data file "missing.obj".' "$program" "$elsewhere" missing.obj
  check "$name with two models" \
    exits_with 2 "" "usage: $name [--up y|z] [MODEL.obj]" "$program" "$elsewhere" one.obj two.obj
  check "$name --help prints its usage on standard output and exits 0, without a display" \
    exits_with 0 "usage: $name [--up y|z] [MODEL.obj]" "" env "$elsewhere" -u DISPLAY "$program" --help
  check "$name -h after a model it does not read" \
    exits_with 0 "usage: $name [--up y|z] [MODEL.obj]" "" "$program" "$elsewhere" missing.obj -h
done

# run.sh answers these before it installs or builds anything
run_sh="$here/../../run.sh"
run_usage="usage: ./run.sh [stillview|spinview] [--up y|z] [MODEL.obj]"
check "run.sh --help prints its usage and exits 0" \
  bash -c '"$1" spinview --help >"$2" 2>&1 && [ "$(head -n 1 "$2")" = "$3" ]' _ "$run_sh" "$work/out" "$run_usage"
check "run.sh with two models" exits_with 2 "" "$run_usage" "$run_sh" "$work" --up z one.obj two.obj

# The controls and the view of a model: keys and the mouse through XTEST, with the pointer over
# the window so that the keys go to it; each picture waited for until it has changed and settled.
cube() {  # -> a directory holding cube.obj, whose corners reach sqrt(3) from its centre
  local dir="$work/model-$RANDOM$RANDOM"
  mkdir -p "$dir"
  printf 'v %s\n' "-1 -1 -1" "1 -1 -1" "1 1 -1" "-1 1 -1" "-1 -1 1" "1 -1 1" "1 1 1" "-1 1 1" >"$dir/cube.obj"
  printf 'f %s\n' "1 3 2" "1 4 3" "5 6 7" "5 7 8" "1 2 6" "1 6 5" "2 3 7" "2 7 6" "3 4 8" "3 8 7" "4 1 5" "4 5 8" >>"$dir/cube.obj"
  echo "$dir"
}

input() {  # xdotool commands, after the pointer is moved to the window's middle
  xdotool mousemove --window "$window" 250 150 "$@"
}

ends_with_status_0() {  # the viewer ends by itself within 10 s, with status 0
  local got
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && { echo "  still running"; return 1; }
  wait "$app"
  got=$?
  app=
  [ "$got" = 0 ] || { echo "  exit status $got"; return 1; }
}

redrawn() {  # before after: stillview's picture once it differs from before and two shots agree
  local n
  rm -f "$work/previous.png"
  for _ in $(seq 100); do
    shot "$2"
    n=$(compare -metric AE "$1" "$2" null: 2>&1 | sed -E 's/[^0-9].*//')
    if [ "${n:-0}" -gt 1000 ]; then
      [ -f "$work/previous.png" ] && compare -metric AE "$2" "$work/previous.png" null: 2>/dev/null && return 0
      cp "$2" "$work/previous.png"
    fi
    sleep 0.1
  done
  echo "  no new picture: only ${n:-0} pixels differ"
  return 1
}

fewer_pixels() {  # image image factor: the second's model pixels under factor times the first's
  local a b
  a=$(model_pixels "$1")
  b=$(model_pixels "$2")
  awk -v a="$a" -v b="$b" -v f="$3" 'BEGIN { exit !(b < f * a) }' || { echo "  $b model pixels against $a"; return 1; }
}

same_picture() {  # two images that differ in hardly any pixel
  local n
  n=$(compare -metric AE "$1" "$2" null: 2>&1 | sed -E 's/[^0-9].*//')
  [ "${n:-1}" -lt 100 ] || { echo "  $n pixels differ"; return 1; }
}

square_model() {  # image width height: the picture is the window's size and the model's box is square
  local w h
  read -r w h <<<"$(convert "$1" -format '%w %h' info:)"
  [ "$w $h" = "$2 $3" ] || { echo "  picture is $w x $h"; return 1; }
  read -r w h <<<"$(convert "$1" -fuzz 2% -trim -format '%w %h' info:)"
  awk -v w="$w" -v h="$h" 'BEGIN { exit !(w > 50 && w / h > 0.95 && w / h < 1.05) }' || { echo "  model is $w x $h pixels"; return 1; }
}

inside() {  # image: the model keeps 3 pixels from every edge
  local w h box
  read -r w h <<<"$(convert "$1" -format '%w %h' info:)"
  box=$(convert "$1" -fuzz 2% -format '%@' info:)
  awk -v box="$box" -v w="$w" -v h="$h" 'BEGIN {
    split(box, b, /[x+]/)
    exit !(b[1] > 50 && b[3] >= 3 && b[4] >= 3 && b[3] + b[1] <= w - 3 && b[4] + b[2] <= h - 3) }' ||
    { echo "  model's box $box in $w x $h"; return 1; }
}

never_touches_the_edges() {  # spinview's picture, shot by shot while it turns, keeps off the edges
  local i
  for i in $(seq 12); do
    shot "$work/turning.png"
    inside "$work/turning.png" || { echo "  at shot $i"; return 1; }
    sleep 0.13
  done
}

if [ -n "$build" ]; then
  echo "== installed"
  cmake --install "$build" --prefix "$work/installed" >"$work/install.log" 2>&1 || cat "$work/install.log"
  mkdir "$work/elsewhere"
  for name in stillview spinview; do
    # from a folder without the apple: the one the install put in share/pek
    check "the installed $name opens its window elsewhere" start_or_say_why "$work/installed/bin/$name" \
      "$work/elsewhere" "Apple Model"
    check "the installed $name draws" drawn "$work/installed-$name.png"
    check "the installed $name shows the apple from share/pek" looks_like_the_apple "$work/installed-$name.png"
    stop
    check "the installed $name says nothing on standard error" bash -c '! cat "$1" | grep .' _ "$work/err"
  done
fi

echo "== controls"
controls="keys: q or Esc quits, r resets the view, w toggles wireframe; mouse: drag with the left button orbits, the wheel zooms"
for program in "$stillview" "$spinview"; do
  name=$(basename "$program")
  for key in q Escape; do
    check "$name with a model opens its window for $key" start "$program" "$work" octahedron.obj "$(octahedron)/octahedron.obj"
    check "$name with a model draws before $key" drawn "$work/$name-before-$key.png"
    check "$name prints its controls in one line" grep -qxF "$controls" "$work/out"
    input key "$key"
    check "$name ends with status 0 on $key" ends_with_status_0
    stop
  done
done

name=stillview
check "stillview shows the octahedron" start "$stillview" "$work" octahedron.obj "$(octahedron)/octahedron.obj"
check "stillview draws the octahedron" drawn "$work/filled.png"
input key w
check "stillview redraws after w" redrawn "$work/filled.png" "$work/wireframe.png"
check "stillview draws in wireframe after w: far fewer pixels" fewer_pixels "$work/filled.png" "$work/wireframe.png" 0.5
input key w
check "stillview redraws after a second w" redrawn "$work/wireframe.png" "$work/filled-again.png"
check "stillview fills again after a second w" same_picture "$work/filled.png" "$work/filled-again.png"
input mousedown 1 mousemove --window "$window" 330 170 mouseup 1
check "stillview redraws after a drag" redrawn "$work/filled.png" "$work/dragged.png"
check "stillview orbits on a drag: the picture differs" differ "$work/filled.png" "$work/dragged.png"
input click 4
check "stillview redraws after the wheel" redrawn "$work/dragged.png" "$work/zoomed.png"
check "stillview zooms in on the wheel: more pixels" fewer_pixels "$work/zoomed.png" "$work/dragged.png" 0.9
input key r
check "stillview redraws after r" redrawn "$work/zoomed.png" "$work/reset.png"
check "stillview resets the view on r" same_picture "$work/filled.png" "$work/reset.png"
check "stillview's octahedron is square in a square window" square_model "$work/filled.png" 500 500
for size in "640 300" "300 500"; do
  read -r w h <<<"$size"
  xdotool windowsize "$window" "$w" "$h"
  check "stillview resized to $w x $h" wait_for_line "We got a \"reshape($w, $h)\" event"
  check "stillview draws at $w x $h" drawn "$work/resized-$w.png"
  check "stillview keeps the octahedron square at $w x $h" square_model "$work/resized-$w.png" "$w" "$h"
done
stop

apple=$(fresh_data)
check "stillview shows the apple as a model, y up" start "$stillview" "$work" apple.obj "$apple/apple.obj"
check "stillview draws the apple y up" drawn "$work/up-y.png"
stop
check "stillview shows the apple as a model, z up" start "$stillview" "$work" apple.obj --up z "$apple/apple.obj"
check "stillview draws the apple z up" drawn "$work/up-z.png"
check "stillview stands a model up by --up: z up differs from y up" differ "$work/up-y.png" "$work/up-z.png"
stop
check "stillview with --up but no model" exits_with 2 "" "usage: stillview [--up y|z] [MODEL.obj]" "$stillview" "$work" --up z
check "stillview with an up axis that is not y or z" \
  exits_with 2 "" "usage: stillview [--up y|z] [MODEL.obj]" "$stillview" "$work" --up x "$apple/apple.obj"

name=spinview
check "spinview shows a cube" start "$spinview" "$work" cube.obj "$(cube)/cube.obj"
check "spinview draws the cube" drawn "$work/cube.png"
check "spinview turns the cube" turns "$work/cube.png"
check "spinview's turning cube never touches the edges at 500 x 500" never_touches_the_edges
for size in "640 300" "300 500"; do
  read -r w h <<<"$size"
  xdotool windowsize "$window" "$w" "$h"
  check "spinview resized to $w x $h" wait_for_line "We got a \"reshape($w, $h)\" event"
  sleep 0.2
  check "spinview's turning cube never touches the edges at $w x $h" never_touches_the_edges
done
stop

# The textured sample with what its files carry beyond the reader's records filled in by the
# program: the crate's diffuse map, the translucent glass, the backdrop's vertex colours, the ring
# of line segments and the points, each seen by the colours it leaves.
crate_data() {  # -> a copy of the crate's files, minus the files named
  local dir="$work/crate-$RANDOM$RANDOM"
  mkdir -p "$dir" && cp "$data"/crate.obj "$data"/crate.mtl "$data"/crate.png "$dir"/
  for f in "$@"; do rm -f "$dir/$f"; done
  echo "$dir"
}

pixels_like() {  # image, then an fx expression true for the colour sought -> how many pixels
  convert "$1" -fx "$2" -colorspace Gray -format '%[fx:round(w*h*mean)]' info:
}

at_least() {  # image expression count: at least count pixels of the colour
  local n; n=$(pixels_like "$1" "$2")
  [ "$n" -ge "$3" ] || { echo "  only $n pixels"; return 1; }
}

at_most() {  # image expression count
  local n; n=$(pixels_like "$1" "$2")
  [ "$n" -le "$3" ] || { echo "  $n pixels"; return 1; }
}

pixel_differs() {  # image image x y: the two pictures' colours at x y differ by more than 30 levels
  local a b
  a=$(pixel "$1" "$3" "$4")
  b=$(pixel "$2" "$3" "$4")
  awk -v a="$a" -v b="$b" 'BEGIN { split(a, p); split(b, q); d = 0
    for (i = 1; i <= 3; i++) d += (p[i] > q[i] ? p[i] - q[i] : q[i] - p[i]); exit !(d > 30) }' ||
    { echo "  $a against $b"; return 1; }
}

painted() {  # file: a screenshot once filled_view has drawn, and drawn nothing since
  # A window not yet drawn into is black, and two black shots agree: the crate's picture is done
  # when its corner is the cleared background and two shots in a row match.
  local previous="$work/previous.png"
  rm -f "$previous"
  for _ in $(seq 150); do
    shot "$1"
    if [ "$(pixel "$1" 3 3)" = "$background" ] && [ "$(model_pixels "$1")" -gt 1000 ]; then
      [ -f "$previous" ] && compare -metric AE "$1" "$previous" null: 2>/dev/null && return 0
      cp "$1" "$previous"
    fi
    sleep 0.1
  done
  echo "  no picture drawn"
  return 1
}

brown='r > 0.3 && r < 0.85 && r - b > 0.25 && g > b && g < r'
ring_red='r > 0.35 && g < 0.25 && b < 0.25'
point_blue='b > 0.3 && r < 0.25 && g < 0.25'

echo "== the textured crate"
name=filled_view
check "filled_view shows the crate" start "$filled_view" "$work" crate.obj "$(crate_data)/crate.obj"
check "filled_view draws the crate" painted "$work/crate.png"
check "filled_view reads the crate's texture without a word" bash -c '[ ! -s "$1" ]' _ "$work/err"
[ -n "${PEK_UPDATE_GOLDEN:-}" ] && cp "$work/crate.png" "$here/golden/crate.png"
check "filled_view draws the crate as its golden picture" close_to_golden "$work/crate.png" "$here/golden/crate.png"
check "the crate shows its diffuse map's wood" at_least "$work/crate.png" "$brown" 5000
check "the ring of line segments shows in its vertex colour" at_least "$work/crate.png" "$ring_red" 150
check "the points show in their vertex colour, five pixels wide" at_least "$work/crate.png" "$point_blue" 100
stop
opaque=$(crate_data)
sed -i 's/^d 0.4$/d 1/' "$opaque/crate.mtl"
check "filled_view shows the crate with opaque glass" start "$filled_view" "$work" crate.obj "$opaque/crate.obj"
check "filled_view draws the opaque glass" painted "$work/crate-opaque.png"
check "the glass is translucent: the backdrop shows through it" pixel_differs "$work/crate.png" "$work/crate-opaque.png" 310 300
stop
untextured=$(crate_data crate.png)
check "filled_view shows the crate without its image" start "$filled_view" "$work" crate.obj "$untextured/crate.obj"
check "filled_view draws the crate without its image" painted "$work/crate-untextured.png"
check "a missing image is one line on standard error" \
  grep -qxF "filled_view: cannot read texture \"$untextured/crate.png\": No such file or directory" "$work/err"
check "and only one" bash -c '[ "$(wc -l <"$1")" = 1 ]' _ "$work/err"
check "the crate without its image is drawn in its material's colour" at_most "$work/crate-untextured.png" "$brown" 200
stop

# The fixed OpenGL sequences, read off a trace of the real programs.
trace_calls() {  # program dir -> the dumped calls, numbers and arguments' names stripped
  (cd "$2" && timeout -s TERM 4 apitrace trace --api gl -o "$work/trace" "$1" >/dev/null 2>&1)
  apitrace dump --color=never "$work/trace" 2>/dev/null |
    grep -vE '^(//|$)' | sed -E 's/^[0-9]+ //; s/([a-zA-Z]+) = /\1=/g' |
    grep -vE '^(glX|glVertex3fv|glNormal3fv|glTexCoord2fv)|// fake$|^glDrawBuffer|^glReadBuffer'
  rm -f "$work/trace"
}
turns_in_trace() {  # calls: frame by frame the angle grows by 5 degrees a step, through 5 and 10
  grep -oE '^glRotatef\(angle=[^,]+, x=0, y=1, z=1\)' "$1" | sed -E 's/^glRotatef\(angle=([^,]+),.*/\1/' | awk '
    NR > 1 && !($1 > last && ($1 - last) % 5 == 0) && !bad { print "  angle " last " then " $1; bad = 1 }
    { last = $1; seen[$1] = 1 }
    END { if (!(5 in seen) || !(10 in seen)) { print "  no frames at 5 and 10 degrees"; bad = 1 } exit bad }'
}
in_order() {  # file, then expected lines: each must follow the previous one
  local file=$1; shift
  awk -v want="$(printf '%s\n' "$@")" '
    BEGIN { n = split(want, w, "\n"); i = 1 }
    i <= n && index($0, w[i]) == 1 { i++ }
    END { if (i <= n) { print "  missing after the previous ones: " w[i]; exit 1 } }' "$file"
}
texture_setup=(
  "glPixelStorei(pname=GL_UNPACK_ALIGNMENT, param=1)"
  "glGenTextures(n=1, "
  "glBindTexture(target=GL_TEXTURE_2D, "
  "glTexParameteri(target=GL_TEXTURE_2D, pname=GL_TEXTURE_WRAP_S, param=GL_REPEAT)"
  "glTexParameteri(target=GL_TEXTURE_2D, pname=GL_TEXTURE_WRAP_T, param=GL_REPEAT)"
  "glTexParameteri(target=GL_TEXTURE_2D, pname=GL_TEXTURE_MAG_FILTER, param=GL_NEAREST)"
  "glTexParameteri(target=GL_TEXTURE_2D, pname=GL_TEXTURE_MIN_FILTER, param=GL_NEAREST)"
  "glTexImage2D(target=GL_TEXTURE_2D, level=0, internalformat=GL_RGB, width=256, height=256, border=0, format=GL_RGB, type=GL_UNSIGNED_BYTE, pixels=blob(196608))"
  "glEnable(cap=GL_TEXTURE_2D)"
  "glTexEnvf(target=GL_TEXTURE_ENV, pname=GL_TEXTURE_ENV_MODE, param=GL_MODULATE)"
)
startup=("glClearColor(red=1, green=1, blue=1, alpha=1)" "glEnable(cap=GL_DEPTH_TEST)"
         "glShadeModel(mode=GL_SMOOTH)" "glEnable(cap=GL_LIGHTING)" "glEnable(cap=GL_LIGHT0)")
group() {  # ambient diffuse specular shininess
  printf '%s\n' "glMaterialfv(face=GL_FRONT_AND_BACK, pname=GL_AMBIENT, params={$1})" \
    "glMaterialfv(face=GL_FRONT_AND_BACK, pname=GL_DIFFUSE, params={$2})" \
    "glMaterialfv(face=GL_FRONT_AND_BACK, pname=GL_SPECULAR, params={$3})" \
    "glMaterialf(face=GL_FRONT_AND_BACK, pname=GL_SHININESS, param=$4)" "glBegin(mode=GL_TRIANGLES)" "glEnd()"
}
mapfile -t groups < <(group "0.1, 0.25, 0.08, 1" "0.25, 0.6, 0.18, 1" "0.25, 0.3, 0.25, 1" 23.04
                      group "0.2, 0.14, 0.08, 1" "0.42, 0.28, 0.14, 1" "0.05, 0.05, 0.05, 1" 5.12
                      group "0.35, 0.35, 0.35, 1" "0.95, 0.95, 0.95, 1" "0.55, 0.55, 0.5, 1" 40.96
                      group "0.2, 0.2, 0.2, 1" "0.8, 0.8, 0.8, 1" "0, 0, 0, 1" 65)
frame_start=("glClear(mask=GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT)" "glViewport(x=0, y=0, width=500, height=500)"
             "glMatrixMode(mode=GL_PROJECTION)" "glLoadIdentity()" "glOrtho(left=-1, right=1, bottom=-1, top=1, zNear=-1, zFar=1)"
             "glMatrixMode(mode=GL_MODELVIEW)" "glLoadIdentity()")

echo "== GL trace of stillview"
trace_calls "$stillview" "$(fresh_data)" >"$work/still.calls"
check "stillview start-up state, then the texture's ten steps" in_order "$work/still.calls" \
  "${startup[@]}" "glLightModeli(pname=GL_LIGHT_MODEL_COLOR_CONTROL, param=GL_SEPARATE_SPECULAR_COLOR)" "${texture_setup[@]}"
check "stillview texture set-up has exactly ten calls" \
  bash -c "grep -A10 '^glPixelStorei' '$work/still.calls' | head -n 11 | tail -n 1 | grep -q '^glClear'"
check "stillview frame: matrices, per-group materials and batches, flush" in_order "$work/still.calls" \
  "${frame_start[@]}" "glDisable(cap=GL_COLOR_MATERIAL)" "${groups[@]}" "glFlush()"

echo "== GL trace of spinview"
trace_calls "$spinview" "$(fresh_data)" >"$work/spin.calls"
check "spinview start-up state and texture, without the light model call" in_order "$work/spin.calls" \
  "${startup[@]}" "${texture_setup[@]}"
check "spinview never sets the light model" bash -c "! grep -q '^glLightModeli' '$work/spin.calls'"
check "spinview frame: rotation between push and pop" in_order "$work/spin.calls" \
  "${frame_start[@]}" "glPushMatrix()" "glRotatef(angle=" "glDisable(cap=GL_COLOR_MATERIAL)" "${groups[@]}" "glPopMatrix()"
check "spinview turns by 5 degrees per idle call" turns_in_trace "$work/spin.calls"

summary
