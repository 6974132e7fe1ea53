#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The committed sample data is what the generators write, byte for byte.
# usage: sample_data.sh MAKE_APPLE MAKE_CRATE
set -euo pipefail
data="$(cd "$(dirname "$0")/../data" && pwd)"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$1" "$out"
"$2" "$out"
passed=0 failed=0
check() {  # what is wrong when the test fails, then the test
  local wrong=$1; shift
  if "$@"; then passed=$((passed + 1)); else echo "$wrong"; failed=$((failed + 1)); fi
}
for f in apple.obj apple.mtl skin.raw; do
  check "data/$f differs from what tools/make_apple writes" cmp "$out/$f" "$data/$f"
done
for f in crate.obj crate.mtl crate.png; do
  check "data/$f differs from what tools/make_crate writes" cmp "$out/$f" "$data/$f"
done
check "skin.raw is not 196608 bytes" [ "$(stat -c %s "$data/skin.raw")" = 196608 ]
check "apple.obj holds a NaN" bash -c '! grep -qi nan "$1"' _ "$data/apple.obj"
# the signature, then IHDR's length, name, width 64 and height 64
check "crate.png is not a 64 x 64 PNG" \
  [ "$(head -c 24 "$data/crate.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a0000000d494844520000004000000040 ]
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
