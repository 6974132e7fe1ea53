#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, then builds and runs every test: a normal build, an ASan+UBSan build,
# a build of the reader's scalar variants, which no x86-64 compiler would otherwise choose, and a
# ThreadSanitizer build that runs the reader's tests.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
pek_install_missing

echo "== format check (clang-format)"
# the layout .clang-format describes: a file it would change fails the run
tools/format.sh check

jobs=$(nproc)
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

ticking() {  # step, then its command: a line every 25 seconds while it runs, so a quiet test is no hang
  local step=$1 start=$SECONDS status=0; shift
  # the sleeps hold no copy of the output, which a pipe reading test.sh would wait for
  (while sleep 25 </dev/null >/dev/null 2>&1; do echo "  .. $step: $((SECONDS - start)) s"; done) &
  local ticker=$!
  "$@" || status=$?
  kill "$ticker" 2>/dev/null
  wait "$ticker" 2>/dev/null || true
  return "$status"
}

build() {  # dir, compiler, extra cmake args...
  local dir=$1 cxx=$2; shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DPEK_WERROR=$werror "$@" >/dev/null
  ticking "building $dir" cmake --build "$dir" -j "$jobs"
}

echo "== gcc build and tests"
build build g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
ticking "tests in build" ctest --test-dir build --output-on-failure -j "$jobs"

echo "== clang ASan+UBSan build and tests"
build build-asan clang++ -DCMAKE_C_COMPILER=clang -DCMAKE_BUILD_TYPE=Debug -DPEK_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ticking "tests in build-asan" ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== gcc scalar build (PEK_NO_SIMD) and tests"
build build-scalar g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEK_NO_SIMD=ON -DPEK_VIEWERS=OFF
ticking "tests in build-scalar" ctest --test-dir build-scalar --output-on-failure -j "$jobs"

echo "== clang ThreadSanitizer build and the reader's tests"
build build-tsan clang++ -DCMAKE_C_COMPILER=clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEK_TSAN=ON -DPEK_VIEWERS=OFF
TSAN_OPTIONS=halt_on_error=1 \
  ticking "tests in build-tsan" ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R '^(Blocks|Crew|Cpus|Input|ObjReader|MtlReader|FuzzReplay|Messages|LoadOptions)\.'
