# SPDX-License-Identifier: MIT
# The bookkeeping that the test scripts share (sourced, after they set $work): check runs one case
# and shows its output when it fails, summary prints the counts and gives the exit status; needs and
# skip end a test whose tools are missing as skipped, with the reason.
failures=0
passes=0

check() {  # description, then a command that must succeed
  local what=$1; shift
  if "$@" >"$work/check.log" 2>&1; then
    passes=$((passes + 1))
  else
    echo "FAILED: $what"
    tail -n 40 "$work/check.log" | sed 's/^/  /'
    failures=$((failures + 1))
  fi
}

summary() {
  echo "$passes passed, $failures failed"
  [ "$failures" -eq 0 ]
}

skip() {  # reason: ends the test as skipped (status 77); ctest's summary after the run gives the reason
  echo "skipped: $1"
  if [ -n "${PEK_SKIP_NOTE:-}" ]; then
    mkdir -p "$(dirname "$PEK_SKIP_NOTE")" && echo "$1" >"$PEK_SKIP_NOTE"
  fi
  exit 77
}

needs() {  # command:package ...: skips the test when any command is missing, naming its Debian package
  local missing=() c
  for c; do
    command -v "${c%%:*}" >/dev/null 2>&1 || missing+=("${c%%:*} (Debian: ${c#*:})")
  done
  [ ${#missing[@]} -eq 0 ] || skip "needs $(printf '%s, ' "${missing[@]}" | sed 's/, $//')"
}
