#!/usr/bin/env bash
# Whole-program extraction speed: orvade-zip extract against unzip, 7zz and
# bsdtar on archives built from files of this machine (the kinds):
#   many       many files of mixed size (about BENCH_MANY_MB, default 200 MB)
#   text       one large file of text   (about BENCH_LARGE_MB, default 100 MB)
#   large      one large file of programs and libraries (BENCH_LARGE_MB)
#   deflate64  the programs file with Deflate64
#   encrypted  the programs file encrypted (traditional ZIP encryption)
#   aes256     the programs file encrypted with AES-256 by 7-Zip (Deflate inside)
# Before timing a kind, the trees extracted by orvade-zip and by a peer must
# agree. Then the programs run in alternation, orvade-zip, peer, orvade-zip,
# peer, ..., BENCH_RUNS pairs per peer (default 5), each into a fresh folder,
# so that a machine that gets busier during the run loads both sides of a
# pair alike. Printed per kind and peer: the median wall times and the median
# of the per-pair ratios orvade-zip time / peer time (below 1.00: orvade-zip
# is faster).
#
# Usage: bench/extract-vs-peers.sh [--kinds KIND[,KIND...]] [BUILD_DIR]
#   BUILD_DIR defaults to build. Inputs and outputs live under BENCH_WORK,
#   default a fresh folder on tmpfs (/dev/shm) so the disk does not take part;
#   BENCH_KEEP=1 keeps it (reuse it with BENCH_WORK=that folder).
# Needs: zip, unzip, 7zz, bsdtar (a missing peer is skipped).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
all_kinds=many,text,large,deflate64,encrypted,aes256
kinds=$all_kinds
build=
while [ $# -gt 0 ]; do
  case $1 in
    --kinds) kinds=${2:?--kinds needs a list, e.g. large,deflate64}; shift 2 ;;
    --kinds=*) kinds=${1#--kinds=}; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=${build:-$repo/build}
for kind in ${kinds//,/ }; do
  case ",$all_kinds," in *",$kind,"*) ;; *) echo "unknown kind: $kind (kinds: $all_kinds)" >&2; exit 2 ;; esac
done
wants() { case ",$kinds," in *",$1,"*) return 0 ;; esac; return 1; }
runs=${BENCH_RUNS:-5}
many_mb=${BENCH_MANY_MB:-200}
large_mb=${BENCH_LARGE_MB:-100}
password=bench-password
tmpfs=/dev/shm
[ -d "$tmpfs" ] && [ -w "$tmpfs" ] || tmpfs=${TMPDIR:-/tmp}
work=${BENCH_WORK:-$(mktemp -d "$tmpfs/orvade-bench-XXXXXX")}
keep=${BENCH_KEEP:-0}
cleanup() { [ "$keep" = 1 ] || rm -rf "$work"; }
trap cleanup EXIT

if [ ! -x "$build/bin/orvade-zip" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target orvade-zip >/dev/null
fi
orvade=$build/bin/orvade-zip

# ---- inputs ----------------------------------------------------------------

mkdir -p "$work/many" "$work/large" "$work/text"
if wants many && [ ! -f "$work/many.zip" ]; then
  echo "building many: about $many_mb MB of files from /usr ..." >&2
  # Files in directory order until the total reaches the size asked for.
  find /usr/share /usr/lib /usr/bin -type f -readable -size -16M -printf '%s\t%p\n' 2>/dev/null |
    awk -F'\t' -v limit=$((many_mb * 1000000)) '{ print $2; total += $1; if (total >= limit) exit }' |
    tar -cf - --files-from=- 2>/dev/null | tar -xf - -C "$work/many" || true  # find stops early on purpose
  (cd "$work/many" && zip -q -r "$work/many.zip" .)
fi
if wants text && [ ! -f "$work/text.zip" ]; then
  echo "building text: one file of $large_mb MB of headers and documents ..." >&2
  find /usr/include /usr/share/doc /usr/share/man /usr/share -type f -readable \
    \( -name '*.h' -o -name '*.hpp' -o -name '*.txt' -o -name '*.html' -o -name '*.py' -o -name '*.pl' \
       -o -name '*.xml' -o -name '*.css' -o -name '*.js' -o -name '*.md' -o -name '*.rst' \) -print0 2>/dev/null |
    xargs -0 cat 2>/dev/null | head -c $((large_mb * 1000000)) >"$work/text/text.txt" || true
  (cd "$work/text" && zip -q "$work/text.zip" text.txt)
fi
if { wants large || wants deflate64 || wants encrypted || wants aes256; } && [ ! -f "$work/large/large.bin" ]; then
  echo "building the programs file of $large_mb MB ..." >&2
  find /usr/lib /usr/bin -type f -readable -size +100k -print0 2>/dev/null |
    xargs -0 cat 2>/dev/null | head -c $((large_mb * 1000000)) >"$work/large/large.bin" || true
fi
if wants large && [ ! -f "$work/large.zip" ]; then
  (cd "$work/large" && zip -q "$work/large.zip" large.bin)
fi
if wants deflate64 && [ ! -f "$work/deflate64.zip" ]; then
  (cd "$work/large" && 7zz a -tzip -mm=Deflate64 -mx=5 "$work/deflate64.zip" large.bin >/dev/null)
fi
if wants encrypted && [ ! -f "$work/encrypted.zip" ]; then
  (cd "$work/large" && zip -q -P "$password" "$work/encrypted.zip" large.bin)
fi
if wants aes256 && [ ! -f "$work/aes256.zip" ]; then
  (cd "$work/large" && 7zz a -tzip -mm=Deflate -mx=5 -mem=AES256 "-p$password" "$work/aes256.zip" large.bin >/dev/null)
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

# Runs one command into a fresh folder; prints its wall time in seconds, or
# "failed".
run_once() {
  local out=$1 cmd=$2 start end
  rm -rf "$out" && mkdir -p "$out"
  start=$(date +%s.%N)
  if ! $cmd >/dev/null 2>&1; then echo failed; return; fi
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f\n", b - a}'
}

# The extracted trees must agree before their times mean anything. Compares
# orvade-zip's tree with the peer's; prints "same", "peer-failed" (the peer
# cannot extract this kind, e.g. bsdtar and Deflate64), "ours-failed" or
# "differs".
compare_outputs() {
  local tool=$1 archive=$2 encrypted=$3 verdict=same
  rm -rf "$work/check-o" "$work/check-p" && mkdir -p "$work/check-o" "$work/check-p"
  if ! $(command_for orvade-zip "$archive" "$work/check-o" "$encrypted") >/dev/null 2>&1; then
    verdict=ours-failed
  elif ! $(command_for "$tool" "$archive" "$work/check-p" "$encrypted") >/dev/null 2>&1; then
    verdict=peer-failed
  elif ! diff -rq "$work/check-o" "$work/check-p" >/dev/null 2>&1; then
    verdict=differs
  fi
  rm -rf "$work/check-o" "$work/check-p"
  echo $verdict
}

printf '%-10s %-7s %6s %14s %12s %16s\n' kind peer pairs orvade_med_s peer_med_s orvade/peer_med
for spec in "many:$work/many.zip:" "text:$work/text.zip:" "large:$work/large.zip:" \
            "deflate64:$work/deflate64.zip:" "encrypted:$work/encrypted.zip:yes" "aes256:$work/aes256.zip:yes"; do
  IFS=: read -r kind archive encrypted <<<"$spec"
  wants "$kind" || continue
  for tool in unzip 7zz bsdtar; do
    peer_cmd=$(command_for "$tool" "$archive" "$work/out-peer" "$encrypted") || true
    if [ -z "$peer_cmd" ]; then
      printf '%-10s %-7s %6s %14s %12s %16s\n' "$kind" "$tool" - - missing -; continue
    fi
    verdict=$(compare_outputs "$tool" "$archive" "$encrypted")
    if [ "$verdict" != same ]; then
      [ "$verdict" = peer-failed ] || echo "WARNING: $kind: orvade-zip and $tool: $verdict; not timed" >&2
      printf '%-10s %-7s %6s %14s %12s %16s\n' "$kind" "$tool" - - "$verdict" -; continue
    fi
    ours_cmd=$(command_for orvade-zip "$archive" "$work/out-ours" "$encrypted")
    ours_times=() peer_times=() ratios=()
    for ((i = 0; i < runs; i++)); do
      a=$(run_once "$work/out-ours" "$ours_cmd")
      b=$(run_once "$work/out-peer" "$peer_cmd")
      [[ $a =~ ^[0-9.]+$ && $b =~ ^[0-9.]+$ ]] || { ratios=(); break; }
      ours_times+=("$a") peer_times+=("$b")
      ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.4f", a / b}')")
    done
    rm -rf "$work/out-ours" "$work/out-peer"
    if [ ${#ratios[@]} = 0 ]; then
      printf '%-10s %-7s %6s %14s %12s %16s\n' "$kind" "$tool" - - failed -; continue
    fi
    printf '%-10s %-7s %6s %14s %12s %16s\n' "$kind" "$tool" "${#ratios[@]}" \
      "$(printf '%s\n' "${ours_times[@]}" | median)" "$(printf '%s\n' "${peer_times[@]}" | median)" \
      "$(printf '%s\n' "${ratios[@]}" | median | awk '{printf "%.2f", $1}')"
  done
done
echo "(orvade/peer_med: median over the pairs of orvade-zip time / peer time; below 1.00 orvade-zip is faster)"
