#!/usr/bin/env bash
# Whole-program raw inflate speed: `orvade-zip inflate` against zlib's inflate
# (a ten-line C program built here, same 64 KiB reads from standard input) on
# about 100 MB of files of this machine (70 MB of /usr/include, 30 MB of
# shared libraries) compressed by zlib at levels 1, 6 and 9, and as Deflate64
# (7zz) against zlib on the level-6 Deflate stream of the same data.
# The decoders run in alternation, BENCH_RUNS rounds (default 9); printed per
# stream: the median CPU time (perf stat task-clock, or user+sys time without
# perf) and zlib's median / ours (above 1.00: orvade-zip is faster).
#
# Then, against libdeflate (bench/libdeflate_decode.c, built here): the
# whole process `orvade-zip inflate <stream >/dev/null` (median wall time from
# fork to exit, bench/wall_time.c) against libdeflate's decode call alone on
# the same stream held in memory (its fastest of 5 calls per round, median
# over the rounds), and the median over the rounds of each round's ratio
# ours / libdeflate (below 1.25: within the target).
#
# Usage: bench/inflate-vs-zlib.sh [ORVADE_ZIP...]   (default: build/bin/orvade-zip)
#   Several binaries (e.g. before and after a change) run side by side.
# Needs: python3, cc and zlib's header, 7zz (for the Deflate64 row),
# libdeflate's header (libdeflate-dev) for the libdeflate rows.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- "$repo/build/bin/orvade-zip"
runs=${BENCH_RUNS:-9}
tmpfs=/dev/shm
[ -d "$tmpfs" ] && [ -w "$tmpfs" ] || tmpfs=${TMPDIR:-/tmp}
work=$(mktemp -d "$tmpfs/orvade-inflate-XXXXXX")
trap 'rm -rf "$work"' EXIT

cat >"$work/zinf.c" <<'EOF'
#include <stdio.h>
#include <zlib.h>
/* Raw inflate, standard input to standard output, 64 KiB at a time. */
int main(void) {
  static unsigned char in[1 << 16], out[1 << 16];
  z_stream s = {0};
  int r = Z_OK;
  if (inflateInit2(&s, -15) != Z_OK) return 2;
  while (r != Z_STREAM_END) {
    s.avail_in = (uInt)fread(in, 1, sizeof in, stdin);
    if (!s.avail_in) return 1;
    s.next_in = in;
    do {
      s.next_out = out;
      s.avail_out = sizeof out;
      r = inflate(&s, Z_NO_FLUSH);
      if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) return 2;
      fwrite(out, 1, sizeof out - s.avail_out, stdout);
    } while (s.avail_out == 0);
  }
  return 0;
}
EOF
cc -O2 -o "$work/zinf" "$work/zinf.c" -lz

echo "building the data ..." >&2
python3 - "$work" <<'EOF'
import os, sys, zlib
work = sys.argv[1]
data = bytearray()
def collect(root, limit, largest):
    files = []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                files.append(path)
    start = len(data)
    for path in sorted(files):
        if len(data) - start >= limit:
            break
        try:
            size = os.path.getsize(path)
            if 0 < size <= largest:
                data.extend(open(path, 'rb').read()[:limit - (len(data) - start)])
        except OSError:
            pass
collect('/usr/include', 70 << 20, 4 << 20)
collect('/usr/lib/x86_64-linux-gnu', 30 << 20, 8 << 20)
open(os.path.join(work, 'plain.bin'), 'wb').write(data)
for level in (1, 6, 9):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    open(os.path.join(work, f'deflate{level}.raw'), 'wb').write(c.compress(bytes(data)) + c.flush())
EOF
if command -v 7zz >/dev/null; then
  (cd "$work" && 7zz a -tzip -mm=Deflate64 -mx=5 -mmt1 d64.zip plain.bin >/dev/null)
  python3 - "$work" <<'EOF'
import os, struct, sys, zipfile
work = sys.argv[1]
archive = os.path.join(work, 'd64.zip')
info = zipfile.ZipFile(archive).infolist()[0]
with open(archive, 'rb') as f:
    f.seek(info.header_offset + 26)
    name_length, extra_length = struct.unpack('<HH', f.read(4))
    f.seek(info.header_offset + 30 + name_length + extra_length)
    open(os.path.join(work, 'deflate64.raw'), 'wb').write(f.read(info.compress_size))
EOF
  rm "$work/d64.zip"
fi

# CPU milliseconds of one command reading a file.
cpu_ms() {
  local input=$1; shift
  if command -v perf >/dev/null; then
    perf stat -x, -e task-clock "$@" <"$input" 2>&1 >/dev/null | awk -F, '/task-clock/ {print $1}'
  else
    /usr/bin/time -f '%U %S' "$@" <"$input" 2>&1 >/dev/null | awk '{print ($1 + $2) * 1000}'
  fi
}
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

printf '%-10s %10s %10s  %s\n' stream median_ms zlib/this decoder
for stream in deflate1 deflate6 deflate9 deflate64; do
  [ -f "$work/$stream.raw" ] || continue
  option= zlib_stream=$stream
  [ $stream = deflate64 ] && option=--deflate64 zlib_stream=deflate6
  # Every decoder must give the data back before its time means anything.
  for program in "$@"; do
    "$program" inflate $option <"$work/$stream.raw" | cmp -s - "$work/plain.bin" ||
      { echo "$program: wrong output for $stream" >&2; exit 1; }
  done
  declare -A times=()
  for ((i = 0; i < runs; i++)); do
    for program in "$@"; do times[$program]+="$(cpu_ms "$work/$stream.raw" "$program" inflate $option) "; done
    times[zlib]+="$(cpu_ms "$work/$zlib_stream.raw" "$work/zinf") "
  done
  zlib_ms=$(tr ' ' '\n' <<<"${times[zlib]}" | grep . | median)
  for program in "$@" zlib; do
    ms=$(tr ' ' '\n' <<<"${times[$program]}" | grep . | median)
    label=$program
    [ "$program" = zlib ] && label="zlib ($zlib_stream)"
    printf '%-10s %10.1f %10.2f  %s\n' "$stream" "$ms" "$(awk -v z="$zlib_ms" -v m="$ms" 'BEGIN {print z / m}')" "$label"
  done
  unset times
done

[ -f /usr/include/libdeflate.h ] || { echo "libdeflate-dev missing: no libdeflate rows" >&2; exit 0; }
cc -O2 -o "$work/ldinf" "$repo/bench/libdeflate_decode.c" -ldeflate
size=$(stat -c %s "$work/plain.bin")
cc -O2 -o "$work/wall_time" "$repo/bench/wall_time.c"
wall_ms() { "$work/wall_time" "$@"; }  # wall milliseconds of one command reading a file
echo
printf '%-10s %12s %14s %12s  %s\n' stream ours_wall_ms libdeflate_ms ours/libdef decoder
for stream in deflate1 deflate6 deflate9; do
  # Each round times libdeflate once and every decoder right after it; the
  # ratio is the median of the rounds' ratios, so that a machine that gets
  # busier during the run loads both sides of a ratio alike.
  declare -A walls=() ratios=()
  libdeflate=""
  for ((i = 0; i < runs; i++)); do
    lib=$("$work/ldinf" "$work/$stream.raw" "$size" 5)
    libdeflate+="$lib "
    for program in "$@"; do
      ours=$(wall_ms "$work/$stream.raw" "$program" inflate)
      walls[$program]+="$ours "
      ratios[$program]+="$(awk -v o="$ours" -v l="$lib" 'BEGIN {print o / l}') "
    done
  done
  lib_ms=$(tr ' ' '\n' <<<"$libdeflate" | grep . | median)
  for program in "$@"; do
    printf '%-10s %12.1f %14.1f %12.2f  %s\n' "$stream" "$(tr ' ' '\n' <<<"${walls[$program]}" | grep . | median)" \
      "$lib_ms" "$(tr ' ' '\n' <<<"${ratios[$program]}" | grep . | median)" "$program"
  done
  unset walls ratios
done
