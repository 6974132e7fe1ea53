#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The package lists README.md shows, one apt-get line each, are the ones tools/deps.sh installs.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/check.sh"
source "$here/../tools/deps.sh"

grep '^sudo apt-get install ' "$here/../README.md" >"$work/readme"
printf 'sudo apt-get install %s\n' "${pek_build_packages[*]}" "${pek_tool_packages[*]}" >"$work/deps"
check "README.md's package lists are tools/deps.sh's, in its order" diff "$work/readme" "$work/deps"
summary
