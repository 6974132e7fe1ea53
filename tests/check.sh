# SPDX-License-Identifier: MIT
# The bookkeeping that the test scripts share (sourced, after they set $work): check runs one case
# and shows its output when it fails, summary prints the counts and gives the exit status.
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
