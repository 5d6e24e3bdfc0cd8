#!/usr/bin/env bash
# What an update costs on Windows, as far as Wine shows it: the state
# edition's headless updater (atualizar-orvade.exe --edicao estado, through a
# real Windows libpq.dll, against a private PostgreSQL) applying the package of
# bench/update-vs-unzip.sh (2,000 files, 1,000 of them replacing installed
# ones), next to `unzip -o -P PASS` of the same file.zip on the host followed
# by `sync`, and the cost of starting a program under Wine at all
# (`atualizar-orvade.exe --help`).
#
# Each round runs on a fresh copy of the installation (made and flushed
# before the clock starts; the database put back at patch 3200). Printed: the
# median wall times, the median ratio updater / (unzip + sync), and, from one
# more run traced by Wine's relay debugging limited to these functions, the
# number of calls the update makes to FlushFileBuffers (each a flush of one
# file's data) and to MoveFileExA (each rename asks MOVEFILE_WRITE_THROUGH,
# which Windows flushes and Wine does not).
#
# Usage: bench/update-under-wine.sh [WIN_BUILD_DIR]
#   WIN_BUILD_DIR (default build-win) holds bin/atualizar-orvade.exe, as
#   scripts/windows-tests.sh cross-builds it. BENCH_RUNS rounds (default 5).
#   Run as root: it starts the private PostgreSQL (tests/db/servers.sh), a
#   Wine prefix of its own inside the servers' network namespace, and removes
#   all of it at the end.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${BENCH_RUNS:-5}
build=$(cd "${1:-$repo/build-win}" && pwd)
[ -f "$build/bin/atualizar-orvade.exe" ] || { echo "no bin/atualizar-orvade.exe in $build" >&2; exit 2; }

# The rest runs inside the namespace of a private PostgreSQL server, where
# the Wine server of the prefix below runs too (it makes the sockets).
if [ -z "${ORVADE_DB_ENV:-}" ]; then
  # shellcheck source=scripts/windows-libpq.sh
  source "$repo/scripts/windows-libpq.sh"
  fetch_windows_libpq "$build/libpq-win64"
  exec bash "$repo/tests/db/servers.sh" run postgres bash "$0" "$build"
fi
# shellcheck disable=SC1090
source "$ORVADE_DB_ENV"

work=$(mktemp -d "$ORVADE_DB_WORKDIR/bench-wine-XXXXXX")
chmod 0755 "$work"
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
unset LANG LANGUAGE DISPLAY WAYLAND_DISPLAY
# shellcheck source=scripts/wine-server-folder.sh
source "$repo/scripts/wine-server-folder.sh"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  remove_wine_server_folder "$WINEPREFIX"
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot --init </dev/null >/dev/null 2>&1
password=bench-$(tr -dc 'a-z' </dev/urandom | head -c 8 || true)

# ---- the installation, the package and the program -------------------------
bench=$WINEPREFIX/drive_c/bench
template=$work/template
mkdir -p "$template/orvade_estado" "$work/package" "$bench/programa"
: >"$template/orvade_estado/cad_dn.asp"
python3 "$repo/bench/update-package.py" "$template/orvade_estado" "$work/package"
(cd "$work/package" && zip -q -r -P "$password" "$bench/programa/file.zip" .)
cp "$build/bin/atualizar-orvade.exe" "$build/libpq-win64"/*.dll "$bench/programa/"
(umask 077 && printf '[senhas]\r\nsenhaPacote=%s\r\nsenhaBancoLocal=x\r\nsenhaBancoEstado=%s\r\nsenhaBancoEstadoAlternativa=x\r\n' \
  "$password" "$ORVADE_PG_PASSWORD" >"$bench/programa/atualizarOrvade.ini")
wine reg add 'HKLM\Software\Microsoft\INetStp' /v PathWWWRoot /t REG_SZ /d 'C:\bench\www' /f </dev/null >/dev/null 2>&1
program='C:\bench\programa\atualizar-orvade.exe'
arguments=(--edicao estado --uf "SP - 11" --servidor "$ORVADE_PG_HOST")
echo "package: $(find "$work/package" -type f | wc -l) files, $(du -sm "$work/package" | cut -f1) MB" \
  "($(du -m "$bench/programa/file.zip" | cut -f1) MB zipped); installed files replaced: 1000"

psql_run() {  # database SQL
  PGPASSWORD=$ORVADE_PG_PASSWORD psql -X -q -t -A -v ON_ERROR_STOP=1 -h "$ORVADE_PG_HOST" -U postgres -d "$1" -c "$2"
}
psql_run postgres "create database pop11" >/dev/null
psql_run pop11 "create schema dborvade;
  create table dborvade.tb_configuracao_micro (nu_versao varchar(10), nu_versao_patch varchar(10),
                                                co_configuracao integer);
  insert into dborvade.tb_configuracao_micro values ('3.2', '3200', 1);" >/dev/null

# A fresh copy of the installation, on disk before the clock starts; the
# database back at patch 3200.
fresh_installation() {
  rm -rf "$bench/www"
  mkdir -p "$bench/www"
  cp -a "$template/orvade_estado" "$bench/www/"
  psql_run pop11 "update dborvade.tb_configuracao_micro set nu_versao_patch = '3200'" >/dev/null
  sync
}
update() {  # runs the update; stops the benchmark unless it finished
  wine "$program" "${arguments[@]}" </dev/null >"$work/out" 2>&1 || { iconv -f CP1252 -t UTF-8 "$work/out" >&2; exit 1; }
  [[ $(psql_run pop11 "select nu_versao_patch from dborvade.tb_configuracao_micro") == 3201 ]] ||
    { echo "the patch level was not written" >&2; exit 1; }
}

now() { date +%s.%N; }
elapsed() { awk -v start="$1" -v end="$(now)" 'BEGIN { printf "%.3f", end - start }'; }
times=""
for ((round = 1; round <= runs; round++)); do
  start=$(now)
  wine "$program" --help </dev/null >/dev/null 2>&1
  started=$(elapsed "$start")

  fresh_installation
  start=$(now)
  update
  updater=$(elapsed "$start")

  rm -rf "$work/copy"
  cp -a "$template/orvade_estado" "$work/copy"
  sync
  start=$(now)
  unzip -o -q -P "$password" "$bench/programa/file.zip" -d "$work/copy"
  sync
  unzipped=$(elapsed "$start")
  times+="$started $updater $unzipped "
  printf 'round %d  wine start %5.2f s   update under Wine %6.2f s   unzip -o + sync %6.2f s\n' \
    "$round" "$started" "$updater" "$unzipped"
done

# One more update, traced: each call of the functions named is one line,
# with the time since Wine started. The trace splits the update: from the
# journal's first flush to the staged files' first is decoding into staging;
# then the staged files' flush pass; then the renames of the swap.
fresh_installation
wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
  /d 'kernel32.FlushFileBuffers;kernelbase.FlushFileBuffers;kernel32.MoveFileExA;kernelbase.MoveFileExA' /f \
  </dev/null >/dev/null 2>&1
WINEDEBUG=+timestamp,+relay wine "$program" "${arguments[@]}" </dev/null >"$work/out" 2>"$work/trace" ||
  { iconv -f CP1252 -t UTF-8 "$work/out" >&2; exit 1; }

echo
python3 - "$work/trace" $times <<'PY'
import re, statistics, sys
call = re.compile(r'^(\d+\.\d+):.*Call (?:KERNEL32|kernelbase|KERNELBASE)\.(FlushFileBuffers|MoveFileExA)\(')
flushes, moves = [], []
with open(sys.argv[1], errors='replace') as trace:
    for line in trace:
        m = call.match(line)
        if m:
            (flushes if m.group(2) == 'FlushFileBuffers' else moves).append(float(m.group(1)))
values = [float(v) for v in sys.argv[2:]]
started, updater, unzip = values[0::3], values[1::3], values[2::3]
ratios = [u / z for u, z in zip(updater, unzip)]
print(f'median wine start (--help)         {statistics.median(started):8.2f} s')
print(f'median update under Wine           {statistics.median(updater):8.2f} s')
print(f'median unzip -o + sync (host)      {statistics.median(unzip):8.2f} s')
print(f'median ratio update / unzip        {statistics.median(ratios):8.2f}x')
print(f'FlushFileBuffers calls             {len(flushes):8d}')
print(f'MoveFileExA calls (write-through)  {len(moves):8d}')
if len(flushes) > 2 and moves:
    # The journal's flush comes first, then one per staged file.
    staged = [t for t in flushes[1:] if t <= moves[0]][:-1] or flushes[1:2]
    print('traced run, in parts:')
    print(f'  decoding into staging            {staged[0] - flushes[0]:8.2f} s')
    print(f'  flushing the staged files        {staged[-1] - staged[0]:8.2f} s')
    print(f'  the swap\'s renames               {moves[-1] - moves[0]:8.2f} s')
PY
