#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages the project uses, and the installing of those missing (sourced by run.sh,
# test.sh and bench/run.sh). README.md shows both lists as they stand here; a test holds it to them.

# what a build and its GoogleTest suites need: the library, pekinfo, the viewers and the tests
pek_build_packages=(cmake ninja-build g++ libgtest-dev libfast-float-dev libgl-dev freeglut3-dev libstb-dev)

# the tools of the other tests (each skips, saying why, without its tool), of test.sh's Clang builds,
# of the fuzzing and of the benchmarks
pek_tool_packages=(
  pkg-config python3 xvfb xauth x11-utils xdotool imagemagick apitrace libgl1-mesa-dri
  clang clang-format libclang-rt-14-dev libbenchmark-dev libtinyobjloader-dev time
)

pek_install_missing() {
  local missing=()
  for p in "${pek_build_packages[@]}" "${pek_tool_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "these packages are missing; install them as root: ${missing[*]}" >&2; return 1; }
    sudo="sudo"
  fi
  echo "  updating the package lists"
  $sudo apt-get update -qq
  # a line for each package as it is set up, rather than a silence of a minute
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" |
    { grep --line-buffered -E '^(Setting up|E:) ' || true; } | sed -u 's/^/  /'
  return "${PIPESTATUS[0]}"
}
