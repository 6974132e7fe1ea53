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
git ls-files 'pek/*.[ch]*' 'viewers/*.[ch]*' 'tests/*.[ch]*' 'bench/*.cpp' 'fuzz/*.cpp' 'tools/*.[ch]*' |
  grep -vE '\.md$' | xargs clang-format --dry-run -Werror

jobs=$(nproc)
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

build() {  # dir, compiler, extra cmake args...
  local dir=$1 cxx=$2; shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DPEK_WERROR=$werror "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== gcc build and tests"
build build g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== clang ASan+UBSan build and tests"
build build-asan clang++ -DCMAKE_C_COMPILER=clang -DCMAKE_BUILD_TYPE=Debug -DPEK_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== gcc scalar build (PEK_NO_SIMD) and tests"
build build-scalar g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEK_NO_SIMD=ON -DPEK_VIEWERS=OFF
ctest --test-dir build-scalar --output-on-failure -j "$jobs"

echo "== clang ThreadSanitizer build and the reader's tests"
build build-tsan clang++ -DCMAKE_C_COMPILER=clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEK_TSAN=ON -DPEK_VIEWERS=OFF
TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R '^(Blocks|Crew|Cpus|Input|ObjReader|MtlReader|FuzzReplay|Messages|LoadOptions)\.'
