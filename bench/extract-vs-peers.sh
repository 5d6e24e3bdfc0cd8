#!/usr/bin/env bash
# Whole-program extraction speed: orvade-zip extract against unzip, 7zz and
# bsdtar on four archives built from files of this machine:
#   (a) many files of mixed size   (about BENCH_MANY_MB, default 200 MB)
#   (b) one large file              (about BENCH_LARGE_MB, default 100 MB)
#   (c) the large file with Deflate64
#   (d) the large file encrypted (traditional ZIP encryption)
# Each program extracts each archive BENCH_RUNS times (default 5) into a fresh
# folder; the script prints the median wall time and its ratio to orvade-zip.
#
# Usage: bench/extract-vs-peers.sh [BUILD_DIR]   (default: build)
# Needs: zip, unzip, 7zz, bsdtar (a missing peer is skipped).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
runs=${BENCH_RUNS:-5}
many_mb=${BENCH_MANY_MB:-200}
large_mb=${BENCH_LARGE_MB:-100}
password=bench-password
work=${BENCH_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/orvade-bench-XXXXXX")}
keep=${BENCH_KEEP:-0}
cleanup() { [ "$keep" = 1 ] || rm -rf "$work"; }
trap cleanup EXIT

if [ ! -x "$build/bin/orvade-zip" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target orvade-zip >/dev/null
fi
orvade=$build/bin/orvade-zip

# ---- inputs ----------------------------------------------------------------

mkdir -p "$work/many" "$work/large"
if [ ! -f "$work/many.zip" ]; then
  echo "building (a): about $many_mb MB of files from /usr ..." >&2
  # Files in directory order until the total reaches the size asked for.
  find /usr/share /usr/lib /usr/bin -type f -readable -size -16M -printf '%s\t%p\n' 2>/dev/null |
    awk -F'\t' -v limit=$((many_mb * 1000000)) '{ print $2; total += $1; if (total >= limit) exit }' |
    tar -cf - --files-from=- 2>/dev/null | tar -xf - -C "$work/many" || true  # find stops early on purpose
  (cd "$work/many" && zip -q -r "$work/many.zip" .)
fi
if [ ! -f "$work/large.zip" ]; then
  echo "building (b) to (d): one file of $large_mb MB ..." >&2
  find /usr/lib /usr/bin -type f -readable -size +100k -print0 2>/dev/null |
    xargs -0 cat 2>/dev/null | head -c $((large_mb * 1000000)) >"$work/large/large.bin" || true
  (cd "$work/large" && zip -q "$work/large.zip" large.bin)
  (cd "$work/large" && 7zz a -tzip -mm=Deflate64 -mx=5 "$work/deflate64.zip" large.bin >/dev/null)
  (cd "$work/large" && zip -q -P "$password" "$work/encrypted.zip" large.bin)
fi

# ---- runs ------------------------------------------------------------------

# Prints the command line of a program for an archive, or nothing when the
# program is missing.
command_for() {
  local tool=$1 archive=$2 out=$3 encrypted=$4
  case $tool in
    orvade-zip) echo "$orvade extract ${encrypted:+-p $password} -d $out $archive" ;;
    unzip) command -v unzip >/dev/null && echo "unzip -qo ${encrypted:+-P $password} $archive -d $out" ;;
    7zz) command -v 7zz >/dev/null && echo "7zz x -mmt1 -y ${encrypted:+-p$password} -o$out $archive" ;;
    bsdtar) command -v bsdtar >/dev/null && echo "bsdtar -xf $archive -C $out ${encrypted:+--passphrase $password}" ;;
  esac
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

# Times one program on one archive; prints the median or "failed".
time_tool() {
  local tool=$1 archive=$2 encrypted=$3 out="$work/out-$1" cmd times=()
  cmd=$(command_for "$tool" "$archive" "$out" "$encrypted") || true
  [ -n "$cmd" ] || { echo missing; return; }
  for ((i = 0; i < runs; i++)); do
    rm -rf "$out" && mkdir -p "$out"
    local start end
    start=$(date +%s.%N)
    if ! $cmd >/dev/null 2>&1; then echo failed; return; fi
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}')")
  done
  printf '%s\n' "${times[@]}" | median
}

# The extracted trees must agree before their times mean anything.
check_same_output() {
  local archive=$1 encrypted=$2
  rm -rf "$work/check-o" "$work/check-u" && mkdir -p "$work/check-o" "$work/check-u"
  $(command_for orvade-zip "$archive" "$work/check-o" "$encrypted") >/dev/null
  $(command_for 7zz "$archive" "$work/check-u" "$encrypted") >/dev/null 2>&1 ||
    $(command_for unzip "$archive" "$work/check-u" "$encrypted") >/dev/null 2>&1
  diff -rq "$work/check-o" "$work/check-u" >/dev/null || echo "WARNING: $archive: outputs differ" >&2
  rm -rf "$work/check-o" "$work/check-u"
}

printf '%-14s %-11s %10s %14s\n' archive program median_s vs_orvade
for spec in "a-many:$work/many.zip:" "b-large:$work/large.zip:" "c-deflate64:$work/deflate64.zip:" \
            "d-encrypted:$work/encrypted.zip:yes"; do
  IFS=: read -r label archive encrypted <<<"$spec"
  check_same_output "$archive" "$encrypted"
  base=$(time_tool orvade-zip "$archive" "$encrypted")
  printf '%-14s %-11s %10s %14s\n' "$label" orvade-zip "$base" 1.00
  for tool in unzip 7zz bsdtar; do
    t=$(time_tool "$tool" "$archive" "$encrypted")
    if [[ $t =~ ^[0-9.]+$ && $base =~ ^[0-9.]+$ ]]; then
      ratio=$(awk -v t="$t" -v b="$base" 'BEGIN {printf "%.2f", t / b}')
    else
      ratio=-
    fi
    printf '%-14s %-11s %10s %14s\n' "$label" "$tool" "$t" "$ratio"
  done
done
echo "(vs_orvade above 1.00: the peer took longer than orvade-zip)"
