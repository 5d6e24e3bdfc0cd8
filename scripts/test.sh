#!/usr/bin/env bash
# The whole test suite on a fresh Debian 12 machine: installs what is missing,
# builds, starts the database servers on loopback, runs every test, then builds
# and runs everything again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the Windows build under Wine. Stops what it started.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$(date +%s)
stamp() { echo "== $* ($(($(date +%s) - start)) s)"; }

stamp "installing packages"
bash scripts/install-deps.sh

# Private database servers in a network namespace of their own; the tests run
# inside it (in_db_namespace) and the servers go when the script ends.
stamp "starting private database servers"
db_state=$(bash tests/db/servers.sh start)
trap 'bash "$root/tests/db/servers.sh" stop "$db_state" || true' EXIT
in_db_namespace() { bash "$root/tests/db/servers.sh" exec "$db_state" "$@"; }

# shellcheck source=scripts/log-filters.sh
source "$root/scripts/log-filters.sh"

run_suite() {  # build folder, extra cmake options...
  local dir=$1
  shift
  stamp "building $dir"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  quiet_build "$dir/build.log" cmake --build "$dir" -j2 || exit 1
  stamp "testing $dir"
  (cd "$dir" && in_db_namespace ctest --output-on-failure -j2 --timeout 900 | only_failures)
}

run_suite build
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  run_suite build-asan -DORVADE_SANITIZE=ON -DORVADE_WITH_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_C_FLAGS_RELEASE=-O1  # -O1: a quicker build, still fast tests

stamp "fuzzing each target for 60 s (clang, sanitizers)"
bash fuzz/run-fuzzers.sh 60

stamp "Windows build under Wine"
bash scripts/windows-tests.sh
# Reached only when every suite above ran and passed (set -e).
stamp "all tests passed"
