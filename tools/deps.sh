#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the project needs that are missing (sourced by run.sh and test.sh).
pek_packages=(
  cmake ninja-build g++ clang clang-format libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libtinyobjloader-dev libfast-float-dev
  libgl-dev libglu1-mesa-dev freeglut3-dev libgl1-mesa-dri libstb-dev
  xvfb xauth x11-utils xdotool imagemagick apitrace time python3
)

pek_install_missing() {
  local missing=()
  for p in "${pek_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "  updating the package lists"
  $sudo apt-get update -qq
  # a line for each package as it is set up, rather than a silence of a minute
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" |
    { grep --line-buffered -E '^(Setting up|E:) ' || true; } | sed -u 's/^/  /'
  return "${PIPESTATUS[0]}"
}
