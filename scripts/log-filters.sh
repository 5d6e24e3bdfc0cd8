# Sourced by the scripts whose output is the test log, so that every stage
# of it reads alike: a line per step, compiler output only on a failure or a
# warning, and from CTest only failing tests (with their output) and the
# summary.

# quiet_build LOG COMMAND...: runs a build with its progress in LOG. A failed
# build shows LOG whole; otherwise its warnings are shown (the build is
# meant to have none).
quiet_build() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    cat "$log"
    echo "build failed: $*" >&2
    return 1
  fi
  grep -E 'warning:' "$log" || echo "built without warnings"
}

# CTest's log without a line per passing test (and one per start): what is
# left are the failures with their output and the closing summary. Used as
# `ctest ... | only_failures` under `set -o pipefail`, so that CTest's exit
# status still counts.
only_failures() { grep -vE '^ +Start +[0-9]+: |Passed +[0-9.]+ sec$' || true; }
