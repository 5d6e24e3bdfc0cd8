#!/usr/bin/env bash
# A fuzzing campaign of one target: runs it for MINUTES (default 30) from its
# corpus in the repository, then merges what it found back into that corpus,
# minimized (libFuzzer's -merge=1 keeps the smallest set of inputs that covers
# everything the old corpus and the campaign covered). The short runs of the
# test command start from the grown corpus. A crash, a sanitizer report, a
# leak or a time-out fails the campaign; its input is kept in
# BUILD_FOLDER/fuzz-artifacts and the corpus is left as it was.
#   bash fuzz/grow-corpus.sh TARGET [MINUTES] [BUILD_FOLDER]
# TARGET is a file fuzz/fuzz_NAME.cpp's NAME (extract, inflate, zipdir, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: fuzz/grow-corpus.sh TARGET [MINUTES] [BUILD_FOLDER]}
minutes=${2:-30}
build=${3:-build-fuzz}
[[ -f fuzz/fuzz_$target.cpp ]] || { echo "no such target: fuzz/fuzz_$target.cpp" >&2; exit 2; }

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVADE_FUZZ=ON \
  -DORVADE_WITH_QT=OFF -DORVADE_WITH_BENCH=OFF -DORVADE_WITH_TESTS=OFF >/dev/null
cmake --build "$build" --target "fuzz_$target" -j2 >/dev/null

corpus=fuzz/corpus/$target
mkdir -p "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/found" "$work/artifacts" "$work/merged"
cp "$corpus"/* "$work/found/" 2>/dev/null || true
before=$(find "$corpus" -type f | wc -l)
echo "== fuzz_$target: $minutes min from $before inputs"
if ! UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/bin/fuzz_$target" -max_total_time=$((minutes * 60)) -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/found" >"$work/campaign.log" 2>&1; then
  tail -n 60 "$work/campaign.log"
  mkdir -p "$build/fuzz-artifacts"
  cp "$work/artifacts/"* "$build/fuzz-artifacts/" 2>/dev/null || true
  echo "== fuzz_$target FAILED (input kept in $build/fuzz-artifacts)"
  exit 1
fi
grep -E "stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb" "$work/campaign.log" |
  sed "s/^/fuzz_$target /"
"$build/bin/fuzz_$target" -merge=1 "$work/merged" "$corpus" "$work/found" >"$work/merge.log" 2>&1
rm -f "$corpus"/*
cp "$work/merged"/* "$corpus/"
echo "== fuzz_$target: clean; corpus $before -> $(find "$corpus" -type f | wc -l) inputs"
