#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The committed sample data is what the generator writes, byte for byte.
# usage: sample_data.sh MAKE_APPLE
set -euo pipefail
data="$(cd "$(dirname "$0")/../data" && pwd)"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$1" "$out"
status=0
for f in apple.obj apple.mtl skin.raw; do
  cmp "$out/$f" "$data/$f" || { echo "data/$f differs from what tools/make_apple writes"; status=1; }
done
[ "$(stat -c %s "$data/skin.raw")" = 196608 ] || { echo "skin.raw is not 196608 bytes"; status=1; }
! grep -qi nan "$data/apple.obj" || { echo "apple.obj holds a NaN"; status=1; }
[ $status = 0 ] && echo "4 passed, 0 failed"
exit $status
