#!/usr/bin/env bash
# What an update costs next to unzipping the same package: the local-edition
# updater (atualizar-orvade, against a private Firebird server) against
# `unzip -o -P PASS` of the same file.zip into an identical copy of the
# installation followed by `sync`, on disk.
#
# The package: 2,000 files of about 37 KB (75 MB in all), half of them
# replacing files of the installation, half new, encrypted with the
# traditional ZIP cipher by the zip program. Each round runs, in alternation,
# every updater given and unzip after each, each on a fresh copy of the
# installation (the copy made and flushed before the clock starts; the
# database put back at patch 3200). Printed: the median wall times and the
# median of the per-pair ratios updater time / unzip time.
#
# Usage: bench/update-vs-unzip.sh [BUILD_DIR...]
#   Each BUILD_DIR (default build) holds bin/atualizar-orvade; give the build
#   of another revision as well to compare (for example a build of main in
#   another folder). BENCH_RUNS rounds (default 5). Run as root: it starts
#   the private database servers (tests/db/servers.sh) and stops them again.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${BENCH_RUNS:-5}
[ $# -gt 0 ] || set -- "$repo/build"
builds=()
for build in "$@"; do
  build=$(cd "$build" && pwd)
  [ -x "$build/bin/atualizar-orvade" ] || { echo "no bin/atualizar-orvade in $build" >&2; exit 2; }
  builds+=("$build")
done

# The rest runs inside the namespace of a private Firebird server.
if [ -z "${ORVADE_DB_ENV:-}" ]; then
  exec bash "$repo/tests/db/servers.sh" run firebird bash "$0" "${builds[@]}"
fi
# shellcheck disable=SC1090
source "$ORVADE_DB_ENV"

work=$(mktemp -d "$ORVADE_DB_WORKDIR/bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
password=bench-$(tr -dc 'a-z' </dev/urandom | head -c 8 || true)

# ---- the installation and the package --------------------------------------
template=$work/template
mkdir -p "$template/www/orvade_local/banco" "$work/package"
chmod 0777 "$template/www/orvade_local/banco"
echo "marcador" >"$template/www/orvade_local/orvadelocal.dat"
python3 "$repo/bench/update-package.py" "$template/www/orvade_local" "$work/package"
(cd "$work/package" && zip -q -r -P "$password" "$work/file.zip" .)

cat >"$template/registry.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\InetStp]
"PathWWWRoot"="$work/run/www"
REG
database=$work/run/www/orvade_local/banco/orvadelocal.dat
isql() { ISC_USER=SYSDBA ISC_PASSWORD="$ORVADE_FB_PASSWORD" isql-fb -q "$@" >/dev/null; }

# A fresh copy of the installation at $work/run, on disk before the clock
# starts; the database made again at patch 3200.
fresh_installation() {
  rm -rf "$work/run"
  cp -a "$template" "$work/run"
  isql <<SQL
create database '127.0.0.1/3050:$database' user 'SYSDBA' password '$ORVADE_FB_PASSWORD' default character set WIN1252;
create table tb_configuracao_micro (co_configuracao integer, nu_versao varchar(10), nu_versao_patch varchar(10));
insert into tb_configuracao_micro values (1, '3.2', '3200');
commit;
SQL
  sync
}

for i in "${!builds[@]}"; do
  program=$work/program$i
  mkdir -p "$program"
  cp "${builds[$i]}/bin/atualizar-orvade" "$program/"
  ln "$work/file.zip" "$program/file.zip"
  (umask 077 && printf '[senhas]\nsenhaPacote=%s\nsenhaBancoLocal=%s\nsenhaBancoEstado=x\nsenhaBancoEstadoAlternativa=x\n' \
    "$password" "$ORVADE_FB_PASSWORD" >"$program/atualizarOrvade.ini")
done
echo "package: $(find "$work/package" -type f | wc -l) files, $(du -sm "$work/package" | cut -f1) MB" \
  "($(du -m "$work/file.zip" | cut -f1) MB zipped); installed files replaced: 1000"

now() { date +%s.%N; }
elapsed() { awk -v start="$1" -v end="$(now)" 'BEGIN { printf "%.3f", end - start }'; }
declare -A times
for ((round = 1; round <= runs; round++)); do
  for i in "${!builds[@]}"; do
    fresh_installation
    start=$(now)
    ORVADE_REGISTRY=$work/run/registry.reg "$work/program$i/atualizar-orvade" >"$work/out" 2>&1 ||
      { cat "$work/out" >&2; exit 1; }
    updater=$(elapsed "$start")
    grep -q "Atualização finalizada" "$work/out" || { cat "$work/out" >&2; exit 1; }

    rm -rf "$work/copy"
    cp -a "$template/www/orvade_local" "$work/copy"
    sync
    start=$(now)
    unzip -o -q -P "$password" "$work/file.zip" -d "$work/copy"
    sync
    unzipped=$(elapsed "$start")
    times[$i]+="$updater $unzipped "
    printf 'round %d  %-40s %6.2f s   unzip -o + sync %6.2f s\n' "$round" "${builds[$i]}" "$updater" "$unzipped"
  done
done

echo
printf '%-40s %12s %12s %12s\n' "updater build" "updater (s)" "unzip (s)" "ratio"
for i in "${!builds[@]}"; do
  python3 - "${builds[$i]}" ${times[$i]} <<'PY'
import statistics, sys
name, values = sys.argv[1], [float(v) for v in sys.argv[2:]]
updater, unzip = values[0::2], values[1::2]
ratios = [u / z for u, z in zip(updater, unzip)]
print(f'{name:40s} {statistics.median(updater):12.2f} {statistics.median(unzip):12.2f} '
      f'{statistics.median(ratios):11.2f}x')
PY
done
