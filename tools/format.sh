#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The C and C++ sources kept in the layout .clang-format describes: `list` prints them, `check`
# fails on any file clang-format would change, `fix` formats them in place.
set -euo pipefail
cd "$(dirname "$0")/.."

sources() {
  # a checkout lists what git tracks; a tree without git (a release archive, or no git installed)
  # lists the same folders as they are
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ]; then
    git ls-files pek viewers tests bench fuzz tools
  else
    find pek viewers tests bench fuzz tools -type f
  fi | grep -E '\.(c|h|cpp)$' | grep -vE '^fuzz/(corpus|regressions)/' | LC_ALL=C sort
}

case "${1:-}" in
  list) sources ;;
  check) sources | xargs -r clang-format --dry-run -Werror ;;
  fix) sources | xargs -r clang-format -i ;;
  *) echo "usage: tools/format.sh list|check|fix" >&2; exit 2 ;;
esac
