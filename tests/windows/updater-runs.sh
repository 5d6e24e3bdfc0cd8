#!/usr/bin/env bash
# The updater programs under Wine against a real PostgreSQL through a real
# Windows libpq.dll:
#   - atualizar-orvade.exe --edicao estado: a whole update (finished message,
#     files written, patch level 3201 read back), then the wrong-version,
#     wrong-password and server-stopped boxes, word for word;
#   - a program folder and a web root with accented names (ANSI paths);
#   - the local edition reaches the database gate and names the Firebird
#     client libraries it tried (no Windows Firebird client is at hand);
#   - packages whose entries cannot each be placed in the installation (a
#     name that climbs out through '\', names that Windows takes for one
#     file) stop the update before anything changes;
#   - the headless program built with the tests' publisher key applies only a
#     package that key's private half signed (file.zip.sig), and refuses one
#     with no, another package's, a truncated, or another curve's signature,
#     or with a byte changed after signing, before anything changes;
#   - both windows, read and driven through the Win32 API
#     (test_windows_updater_window.exe).
# Private servers (tests/db/servers.sh: their own network namespace, data
# folders and passwords) are started here and stopped at the end; a Wine
# prefix of the test's own runs inside their namespace. Needs root, a display
# and the suite's Wine prefix (fonts), and the libpq.dll folder in
# $ORVADE_WIN_LIBPQ_DIR, as scripts/windows-tests.sh provides.
#
#   updater-runs.sh BIN KEYS   BIN: the folder of the cross-built programs,
#                              KEYS: the tests' signing keys (openssl's PEM files)
set -euo pipefail
bin=$1
keys=$2
here=$(cd "$(dirname "$0")" && pwd)
servers=$here/../db/servers.sh
# The window tests' display (scripts/windows-tests.sh keeps it apart).
export DISPLAY=${ORVADE_WIN_DISPLAY:-${DISPLAY:-}}
: "${WINEPREFIX:?}" "${ORVADE_WIN_LIBPQ_DIR:?}" "${DISPLAY:?}"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

scratch=$(mktemp -d /tmp/orvade-wine-runs.XXXXXX)
state=
made=()
# shellcheck source=scripts/wine-server-folder.sh
source "$here/../../scripts/wine-server-folder.sh"
cleanup() {
  if [[ $WINEPREFIX == "$scratch/prefix" ]]; then
    wineserver -k >/dev/null 2>&1 || true
    remove_wine_server_folder "$WINEPREFIX"
  fi
  [[ -n $state ]] && { bash "$servers" stop "$state" >/dev/null 2>&1 || true; }
  for path in "${made[@]}"; do rm -rf "$path"; done
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

state=$(bash "$servers" start 2>"$scratch/servers.log") || { cat "$scratch/servers.log" >&2; exit 1; }
# shellcheck disable=SC1091
source "$state/db.env"
in_namespace() { bash "$servers" exec "$state" "$@"; }

# Wine makes its programs' sockets in its server process: a Wine prefix of
# this test's own, whose server runs inside the servers' namespace. The
# suite's prefix gives the display; Wine's fonts are linked in as there.
fonts_from=$WINEPREFIX/drive_c/windows/Fonts
export WINEPREFIX=$scratch/prefix
drive_c=$WINEPREFIX/drive_c
mkdir -p "$WINEPREFIX"
in_namespace wineserver -p </dev/null >/dev/null 2>&1
in_namespace wine wineboot --init </dev/null >/dev/null 2>&1
for font in "$fonts_from"/*; do ln -sf "$(readlink -f "$font")" "$drive_c/windows/Fonts/"; done
psql_run() {  # SQL on database $1, through the server's own socket
  env --chdir=/ runuser -u postgres -- psql -X -q -t -A -v ON_ERROR_STOP=1 -h "$state/postgres" -p 5432 -d "$1" -c "$2"
}
set_version() {  # version patch
  psql_run pop11 "delete from dborvade.tb_configuracao_micro;
    insert into dborvade.tb_configuracao_micro values ('$1', '$2', 1);" >/dev/null
}
psql_run postgres "create database pop11" >/dev/null
psql_run pop11 "create schema dborvade;
  create table dborvade.tb_configuracao_micro (nu_versao varchar(10), nu_versao_patch varchar(10),
                                                co_configuracao integer);" >/dev/null

# The package: password-protected, with a folder.
package_password=pk$(tr -dc 'a-z' </dev/urandom | head -c 8 || true)
mkdir -p "$scratch/package/sub"
printf 'index %s\n' "$RANDOM" >"$scratch/package/index.asp"
head -c 300000 /dev/urandom | base64 >"$scratch/package/sub/pagina.asp"
(cd "$scratch/package" && zip -q -r -P "$package_password" ../file.zip .)
expect_files() {  # installation folder (host path)
  local name
  for name in index.asp sub/pagina.asp; do
    cmp -s "$scratch/package/$name" "$1/$name" || { fail "$name not written to $1"; return 1; }
  done
}

settings() {  # folder database-password
  printf '[senhas]\r\nsenhaPacote=%s\r\nsenhaBancoLocal=%s\r\nsenhaBancoEstado=%s\r\nsenhaBancoEstadoAlternativa=%s\r\n' \
    "$package_password" "$2" "wrong-$2" "$2" >"$1/atualizarOrvade.ini"
}
program_folder() {  # host path of a new program folder
  mkdir -p "$1"
  made+=("$1")
  cp "$bin/atualizar-orvade.exe" "$bin/atualizarOrvade.exe" "$bin/atualizarOrvadeEstado.exe" "$scratch/file.zip" "$1/"
  cp "$ORVADE_WIN_LIBPQ_DIR"/*.dll "$1/"
  settings "$1" "$ORVADE_PG_PASSWORD"
}
web_root() {  # host path, Windows path, registry type
  mkdir -p "$1/orvade_estado" "$1/orvade_local"
  made+=("$1")
  : >"$1/orvade_estado/cad_dn.asp"
  : >"$1/orvade_local/orvadelocal.dat"
  in_namespace wine reg add 'HKLM\Software\Microsoft\INetStp' /v PathWWWRoot /t "$3" /d "$2" /f >/dev/null 2>&1
}

# Runs atualizar-orvade.exe; its output (ANSI code page 1252) in UTF-8 in
# $scratch/out and $scratch/err, its exit code in $code.
run_headless() {  # Windows path of the program, arguments...
  local program=$1
  shift
  code=0
  in_namespace wine "$program" "$@" </dev/null >"$scratch/out.ansi" 2>"$scratch/err.ansi" || code=$?
  iconv -f CP1252 -t UTF-8 "$scratch/out.ansi" | tr -d '\r' >"$scratch/out"
  iconv -f CP1252 -t UTF-8 "$scratch/err.ansi" | tr -d '\r' >"$scratch/err"
}
expect_output() {  # what, expected code, expected file (out|err), expected text
  if [[ $code == "$2" && $(cat "$scratch/$3") == "$4" ]]; then
    pass "$1"
  else
    fail "$1: exit $code (expected $2), $3:"
    cat "$scratch/$3" >&2
    echo "expected: $4" >&2
  fi
}
patch_level() { psql_run pop11 "select nu_versao_patch from dborvade.tb_configuracao_micro"; }
state_args=(--edicao estado --uf "SP - 11" --servidor "$ORVADE_PG_HOST")
no_connection='Erro: Não foi possível se conectar ao banco de dados! Erro: '

# 1. The whole state-edition update, web root as IIS writes it by default.
program_folder "$drive_c/orvade-programa"
web_root "$drive_c/inetpub/wwwroot" '%SystemDrive%\inetpub\wwwroot' REG_EXPAND_SZ
made+=("$drive_c/inetpub")
set_version 3.2 3200
run_headless 'C:\orvade-programa\atualizar-orvade.exe' "${state_args[@]}"
finished=$'Fim da atualização: Atualização finalizada.\nArquivos substituídos: 0. Arquivos adicionados: 2.'
expect_output "state edition: whole update" 0 out "$finished"
expect_files "$drive_c/inetpub/wwwroot/orvade_estado" && pass "state edition: files written"
[[ $(patch_level) == 3201 ]] && pass "state edition: patch level 3201" || fail "patch level $(patch_level)"

# 2. Wrong version.
set_version 3.1 3200
run_headless 'C:\orvade-programa\atualizar-orvade.exe' "${state_args[@]}"
expect_output "wrong version" 1 err 'Erro: A versão do sistema ORVADE (3.1) é diferente da versão esperada (3.2).'

# 3. Both passwords refused: the second attempt's message.
set_version 3.2 3201
settings "$drive_c/orvade-programa" "not-the-password"
run_headless 'C:\orvade-programa\atualizar-orvade.exe' "${state_args[@]}"
expect_output "wrong password" 1 err "${no_connection}connection to server at \"$ORVADE_PG_HOST\", port 5432 failed: FATAL:  password authentication failed for user \"postgres\""
settings "$drive_c/orvade-programa" "$ORVADE_PG_PASSWORD"

# 4. An accented program folder and an accented web root (ANSI paths
# throughout: registry, package, settings, installation).
accented_program=$drive_c/Atualização
program_folder "$accented_program"
web_root "$drive_c/Sítios ORVADE/wwwroot" 'C:\Sítios ORVADE\wwwroot' REG_SZ
set_version 3.2 3200
run_headless 'C:\Atualização\atualizar-orvade.exe' "${state_args[@]}"
expect_output "accented folders: whole update" 0 out "$finished"
expect_files "$drive_c/Sítios ORVADE/wwwroot/orvade_estado" && pass "accented folders: files written"
[[ $(patch_level) == 3201 ]] && pass "accented folders: patch level 3201" || fail "patch level $(patch_level)"
# A missing package names the accented path in the box.
mv "$accented_program/file.zip" "$scratch/file.zip.away"
run_headless 'C:\Atualização\atualizar-orvade.exe' "${state_args[@]}"
expect_output "accented folders: missing package" 1 err 'Erro: Erro ao descompactar arquivo de C:\Atualização\file.zip para C:\Sítios ORVADE\wwwroot\orvade_estado: File not found A aplicação será finalizada.'
mv "$scratch/file.zip.away" "$accented_program/file.zip"

# 5. The local edition reaches the database gate; no Firebird client.
web_root "$drive_c/inetpub/wwwroot" '%SystemDrive%\inetpub\wwwroot' REG_EXPAND_SZ
run_headless 'C:\orvade-programa\atualizar-orvade.exe' --edicao local
local_box=$(sed -n '1s/^Erro: //p' "$scratch/err")
expect_output "local edition: database gate" 1 err "${no_connection}The Firebird client library could not be loaded: fbclient.dll (error 126: Module not found); gds32.dll (error 126: Module not found)"

# A run at patch 3200 that must fail with the box `expected` (stderr) and
# leave the web server's folders and the patch level as they were.
expect_refusal() {  # what, Windows path of the program, expected
  local before
  set_version 3.2 3200
  before=$(tree_digest)
  run_headless "$2" "${state_args[@]}"
  expect_output "$1" 1 err "$3"
  [[ $(tree_digest) == "$before" ]] && pass "$1: nothing changed" || fail "$1: the web server's folders changed"
  [[ $(patch_level) == 3200 ]] || fail "$1: patch level $(patch_level)"
}
tree_digest() { (cd "$drive_c/inetpub" && find . -print0 | sort -z | xargs -0 sha1sum 2>/dev/null; find . | sort); }

# 6. Packages with an entry that cannot be placed inside the installation:
# the extraction box names the entry, and nothing changes anywhere.
hostile_run() {  # what, E, entry names... (each entry holds its own name)
  local what=$1 error=$2
  shift 2
  python3 - "$drive_c/orvade-programa/file.zip" "$@" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as package:
    for name in sys.argv[2:]:
        package.writestr(zipfile.ZipInfo(name), name)
PY
  expect_refusal "$what" 'C:\orvade-programa\atualizar-orvade.exe' \
    "Erro: Erro ao descompactar arquivo de C:\orvade-programa\file.zip para C:\inetpub\wwwroot\orvade_estado: $error A aplicação será finalizada."
}
hostile_run "a name that climbs out through backslashes" '..\..\x.asp: o nome leva para fora da pasta de instalação' \
  index.asp '..\..\x.asp'
hostile_run "two names that differ in case" 'a.asp: o nome leva ao mesmo arquivo que A.asp' A.asp a.asp
hostile_run "a name with a trailing dot" 'sub/pagina.asp.: o nome leva ao mesmo arquivo que sub/pagina.asp' \
  sub/pagina.asp sub/pagina.asp.
hostile_run "a device name" 'sub/con.asp: o nome não é válido como nome de arquivo neste sistema' sub/con.asp
cp "$scratch/file.zip" "$drive_c/orvade-programa/file.zip"

# 7. Signed packages: the program built with the tests' publisher key.
cp "$bin/atualizar-orvade-assinado.exe" "$drive_c/orvade-programa/"
package=$drive_c/orvade-programa/file.zip
sign() {  # private key, file to sign -> the package's signature file
  openssl dgst -sha256 -sign "$1" -out "$package.sig" "$2"
}
signed_refusal() {  # what, expected box text
  expect_refusal "signed: $1" 'C:\orvade-programa\atualizar-orvade-assinado.exe' "Erro: $2"
}
rm -rf "$drive_c/inetpub/wwwroot/orvade_estado"/{index.asp,sub}
not_signed='O pacote de atualização não está assinado: C:\orvade-programa\file.zip.sig não foi encontrado. A aplicação será finalizada.'
no_match='A assinatura C:\orvade-programa\file.zip.sig não corresponde ao pacote de atualização C:\orvade-programa\file.zip: o pacote não foi assinado pelo fornecedor do ORVADE ou foi alterado depois de assinado. A aplicação será finalizada.'
rm -f "$package.sig"
signed_refusal "no signature" "$not_signed"
sign "$keys/publisher.pem" "$keys/message.bin"
signed_refusal "another package's signature" "$no_match"
sign "$keys/publisher.pem" "$package"
head -c 40 "$package.sig" >"$scratch/truncated.sig" && mv "$scratch/truncated.sig" "$package.sig"
signed_refusal "a truncated signature" "$no_match"
sign "$keys/other-curve.pem" "$package"
signed_refusal "another curve's signature" "$no_match"
sign "$keys/publisher.pem" "$package"
python3 - "$package" <<'PY'
import sys
with open(sys.argv[1], 'r+b') as package:
    package.seek(100)
    byte = package.read(1)
    package.seek(100)
    package.write(bytes([byte[0] ^ 0x01]))
PY
signed_refusal "a byte changed after signing" "$no_match"
cp "$scratch/file.zip" "$package"
sign "$keys/publisher.pem" "$package"
set_version 3.2 3200
run_headless 'C:\orvade-programa\atualizar-orvade-assinado.exe' "${state_args[@]}"
expect_output "signed: the publisher's package" 0 out "$finished"
expect_files "$drive_c/inetpub/wwwroot/orvade_estado" && pass "signed: files written"
[[ $(patch_level) == 3201 ]] && pass "signed: patch level 3201" || fail "signed: patch level $(patch_level)"
rm -f "$package.sig" "$drive_c/orvade-programa/atualizar-orvade-assinado.exe"

# 8. Both windows, driven through the Win32 API.
set_version 3.2 3200
rm -rf "$drive_c/inetpub/wwwroot/orvade_estado"/{index.asp,sub}
if in_namespace env WINEDEBUG=-all ORVADE_WIN_PROGRAM_DIR='C:\orvade-programa' ORVADE_WIN_PG_HOST="$ORVADE_PG_HOST" \
  ORVADE_WIN_LOCAL_BOX="$local_box" wine "$bin/test_windows_updater_window.exe" </dev/null >"$scratch/window.log" 2>&1; then
  pass "windows: layout, texts, boxes"
else
  fail "windows:"
  cat "$scratch/window.log" >&2
fi
expect_files "$drive_c/inetpub/wwwroot/orvade_estado" && pass "state window: files written"
[[ $(patch_level) == 3201 ]] && pass "state window: patch level 3201" || fail "patch level $(patch_level)"

# 9. The server stopped: the test's own instance goes down.
env --chdir=/ runuser -u postgres -- "$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)/pg_ctl" \
  -D "$state/postgres/data" -m fast -w -s stop
run_headless 'C:\orvade-programa\atualizar-orvade.exe' "${state_args[@]}"
expect_output "server stopped" 1 err "${no_connection}connection to server at \"$ORVADE_PG_HOST\", port 5432 failed: Connection refused (0x0000274D/10061)
	Is the server running on that host and accepting TCP/IP connections?"

((failures == 0)) || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all updater runs under Wine passed"
