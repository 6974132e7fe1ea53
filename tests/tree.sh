#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tree as a release archive gives it (the checkout's tracked files as they stand, no .git), with
# a git that fails as on a machine without one: the format check lists the checkout's files and passes.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/check.sh"

needs git:git clang-format:clang-format
[ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" = "$source" ] || skip "the sources are not a git checkout"

# a commit of the work tree as it stands, uncommitted changes included; none when there are none
commit=$(git -C "$source" stash create) && [ -n "$commit" ] || commit=HEAD
mkdir "$work/tree" "$work/bin"
git -C "$source" archive "$commit" | tar -x -C "$work/tree"
printf '#!/bin/sh\necho "git: command not found" >&2\nexit 127\n' >"$work/bin/git"
chmod +x "$work/bin/git"
"$source/tools/format.sh" list >"$work/checkout.list"

check "the archive holds no .git" test ! -e "$work/tree/.git"
check "without git the format check lists the files git tracks" \
  bash -c 'PATH="$1:$PATH" "$2/tools/format.sh" list | diff "$3" -' - "$work/bin" "$work/tree" "$work/checkout.list"
check "without git the format check passes" env PATH="$work/bin:$PATH" "$work/tree/tools/format.sh" check
summary
