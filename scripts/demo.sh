#!/usr/bin/env bash
# The updater at work on a demo installation, on a fresh Debian 12 machine:
#   1. installs what is missing, builds the updater, starts a private Firebird
#      server (tests/db/servers.sh) in a network namespace of its own;
#   2. makes a demo ORVADE installation in a temporary folder: the web root with
#      its marker, the database at version 3.2 patch 3200, the registry file
#      that names the web root, and a program folder with the updater, its
#      settings (passwords) and a password-protected file.zip made with zip;
#   3. runs the updater: the window when a display is present (press
#      "Atualizar"), atualizar-orvade otherwise;
#   4. prints the result: the finished message, the files written and the patch
#      level read back from the database;
#   5. stops the server and removes the demo installation with it; with
#      --keep the installation is kept for a look, and the script says where.
# Run as root. The passwords are made up for the demo and never printed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
keep=false
case ${1:-} in
  --keep) keep=true ;;
  "") ;;
  *) echo "usage: $0 [--keep]" >&2; exit 2 ;;
esac

echo "== installing and building"
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target atualizar-orvade atualizarOrvade

echo "== starting a private Firebird server (the local edition's database)"
# A private server in a network namespace of its own (the machine's own
# servers are not touched); everything that talks to Firebird runs inside it.
# The demo updates a local installation: PostgreSQL is not started.
db_state=$(bash tests/db/servers.sh start firebird)
trap 'bash "$root/tests/db/servers.sh" stop "$db_state" >/dev/null 2>&1 || true' EXIT
in_db_namespace() { bash "$root/tests/db/servers.sh" exec "$db_state" "$@"; }
# shellcheck disable=SC1091
source "$db_state/db.env"

echo "== making the demo installation"
# Below the servers' work folder, which the Firebird server may write to; it
# goes with the servers at the end.
demo=$(mktemp -d "$ORVADE_DB_WORKDIR/demo-XXXXXX")
chmod 0755 "$demo"
web=$demo/wwwroot
program=$demo/programa
mkdir -p "$web/orvade_local/banco" "$program" "$demo/pacote/relatorios"
chmod 0777 "$web/orvade_local/banco"
echo "marcador da instalação local" >"$web/orvade_local/orvadelocal.dat"
echo "<% ' versão antiga %>" >"$web/orvade_local/default.asp"

cat >"$demo/registry.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\InetStp]
"MajorVersion"=dword:00000006
"PathWWWRoot"="$web"
REG

database=$web/orvade_local/banco/orvadelocal.dat
in_db_namespace isql-fb -q <<SQL >/dev/null
create database '127.0.0.1/3050:$database' user 'SYSDBA' password '$ORVADE_FB_PASSWORD' default character set WIN1252;
create table tb_configuracao_micro (co_configuracao integer, nu_versao varchar(10), nu_versao_patch varchar(10));
insert into tb_configuracao_micro values (1, '3.2', '3200');
commit;
SQL

package_password=$(tr -dc 'a-z' </dev/urandom | head -c 8 || true)
umask 077
cat >"$program/atualizarOrvade.ini" <<INI
[senhas]
senhaPacote=$package_password
senhaBancoLocal=$ORVADE_FB_PASSWORD
senhaBancoEstado=nao-usada-na-edicao-local
senhaBancoEstadoAlternativa=NAOUSADA
INI
umask 022

cat >"$demo/pacote/default.asp" <<'ASP'
<% Response.Write("ORVADE 3.2 - atualização 3201") %>
ASP
cat >"$demo/pacote/relatorios/rel_mensal.asp" <<'ASP'
<% ' relatório mensal, revisão da atualização 3201 %>
ASP
seq 1 2000 | sed 's/^/linha /' >"$demo/pacote/relatorios/dados.txt"
# The real zip program with traditional encryption. The password is the
# demo's own, made up above; it only lives while this script runs.
(cd "$demo/pacote" && zip -q -r -P "$package_password" "$program/file.zip" default.asp relatorios)
cp build/bin/atualizar-orvade build/bin/atualizarOrvade "$program/"
echo "   web root:       $web"
echo "   program folder: $program (atualizarOrvade.ini, file.zip)"
echo "   registry file:  $demo/registry.reg"

echo "== running the updater"
export ORVADE_REGISTRY=$demo/registry.reg
status=0
if [[ -n ${DISPLAY:-} ]]; then
  echo "   the window is open: press \"Atualizar\""
  in_db_namespace env ORVADE_REGISTRY="$ORVADE_REGISTRY" "$program/atualizarOrvade" || status=$?
else
  in_db_namespace env ORVADE_REGISTRY="$ORVADE_REGISTRY" "$program/atualizar-orvade" || status=$?
fi

echo "== result"
echo "   updater exit code: $status"
echo "   files in the installation folder:"
(cd "$web/orvade_local" && find . -path ./banco -prune -o -type f -printf '     %-32p %6s bytes\n' | sort)
echo "   patch level read back from the database:"
printf 'set list on;\nselect nu_versao, nu_versao_patch from tb_configuracao_micro;\n' |
  in_db_namespace env ISC_USER=SYSDBA ISC_PASSWORD="$ORVADE_FB_PASSWORD" isql-fb -q "127.0.0.1:$database" |
  sed '/^$/d; s/^/     /'
if [[ $keep == true ]]; then
  kept=$(mktemp -d /var/tmp/orvade-demo.XXXXXX)
  mv "$demo"/* "$kept"/
  echo "   kept: $kept (the database file needs a Firebird server to be opened; remove the folder when done)"
fi
exit "$status"
