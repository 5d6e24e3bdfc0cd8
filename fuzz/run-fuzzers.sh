#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each for SECONDS (default 60) on a copy
# of its seed corpus. A crash, a sanitizer report, a leak or a time-out fails
# the run; the executions per second of each target are printed.
#   bash fuzz/run-fuzzers.sh [SECONDS] [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build-fuzz}

if ! command -v clang++ >/dev/null 2>&1; then
  # shellcheck source=scripts/apt-install.sh
  source scripts/apt-install.sh
  apt_install_quietly clang
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVADE_FUZZ=ON \
  -DORVADE_WITH_QT=OFF -DORVADE_WITH_BENCH=OFF -DORVADE_WITH_TESTS=OFF >/dev/null
# shellcheck source=scripts/log-filters.sh
source scripts/log-filters.sh
targets=()
for source in fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
quiet_build "$build/build.log" cmake --build "$build" --target "${targets[@]}" -j2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for target in "${targets[@]}"; do
  corpus=${target#fuzz_}
  mkdir -p "$work/$corpus" "$work/$corpus-artifacts"
  cp fuzz/corpus/"$corpus"/* "$work/$corpus/"
  echo "== $target: ${seconds} s"
  # halt_on_error: an undefined-behaviour report ends the run like a crash.
  if ! UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "$build/bin/$target" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
      -artifact_prefix="$work/$corpus-artifacts/" "$work/$corpus" >"$work/$target.log" 2>&1; then
    tail -n 60 "$work/$target.log"
    echo "== $target FAILED (crash input above, kept in $build/fuzz-artifacts)"
    mkdir -p "$build/fuzz-artifacts"
    cp "$work/$corpus-artifacts/"* "$build/fuzz-artifacts/" 2>/dev/null || true
    failed=1
    continue
  fi
  grep -E "stat::number_of_executed_units|stat::average_exec_per_sec" "$work/$target.log" |
    sed "s/^/$target /"
done
exit "$failed"
