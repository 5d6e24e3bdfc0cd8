#!/usr/bin/env bash
# Installs, starts and stops the two database servers that the updater's tests
# talk to: Firebird 3 (local edition) and PostgreSQL 15 (state edition), both on
# loopback only. Idempotent; run as root.
#
#   servers.sh start [firebird]  install what is missing, (re)set the passwords,
#                                start both (or only Firebird)
#   servers.sh stop              stop both
#   servers.sh status  show whether each one answers
#
# The test passwords are made up on first start and kept, with the folder in
# which tests create their databases, in $ORVADE_DB_STATE/db.env (default
# /var/tmp/orvade-db). They are test settings only; the product never holds one.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

state_dir=${ORVADE_DB_STATE:-/var/tmp/orvade-db}
env_file=$state_dir/db.env
fb_conf=/etc/firebird/3.0/firebird.conf
fb_security=/var/lib/firebird/3.0/system/security3.fdb
pg_version=15

log() { echo "servers.sh: $*" >&2; }

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

random_word() { tr -dc 'a-z0-9' </dev/urandom | head -c "$1" || true; }

load_or_make_env() {
  mkdir -p "$state_dir/work"
  chmod 0755 "$state_dir"
  # Tests make their web roots here; the Firebird server (user firebird) must be
  # able to create database files below it.
  chmod 1777 "$state_dir/work"
  if [[ ! -s $env_file ]]; then
    umask 077
    {
      echo "ORVADE_FB_PASSWORD=fb$(random_word 10)"
      echo "ORVADE_PG_PASSWORD=pg$(random_word 10)"
      echo "ORVADE_DB_WORKDIR=$state_dir/work"
    } >"$env_file"
  fi
  # shellcheck disable=SC1090
  source "$env_file"
}

install_packages() {  # [firebird]
  local missing=()
  if ! installed firebird3.0-server; then
    echo "firebird3.0-server shared/firebird/sysdba_password/first_install password $ORVADE_FB_PASSWORD" |
      debconf-set-selections
    missing+=(firebird3.0-server firebird3.0-utils)
  fi
  [[ ${1:-} == firebird ]] || installed postgresql || missing+=(postgresql)
  if ((${#missing[@]})); then
    log "installing ${missing[*]}"
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

wait_port() {  # port; waits until something listens on 127.0.0.1:port
  local i
  for i in $(seq 1 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  log "nothing listens on 127.0.0.1:$1"
  return 1
}

firebird_running() { pgrep -u firebird -x firebird >/dev/null 2>&1 || pgrep -u firebird -x fbguard >/dev/null 2>&1; }

start_firebird() {
  # Loopback only.
  if ! grep -q '^RemoteBindAddress *= *127.0.0.1' "$fb_conf"; then
    sed -i '/^RemoteBindAddress/d' "$fb_conf"
    echo 'RemoteBindAddress = 127.0.0.1' >>"$fb_conf"
  fi
  if firebird_running; then service firebird3.0 stop >/dev/null 2>&1 || true; fi
  # The install-time preseed only works on a first install, so the password is
  # set in the security database every time, with the server down.
  echo "create or alter user SYSDBA password '$ORVADE_FB_PASSWORD';" |
    isql-fb -q -user SYSDBA "$fb_security" >/dev/null
  mkdir -p /tmp/firebird
  chown -R firebird:firebird /tmp/firebird
  service firebird3.0 start >/dev/null
  wait_port 3050
}

start_postgres() {
  pg_lsclusters -h | grep -q "^$pg_version *main " || pg_createcluster "$pg_version" main >/dev/null
  pg_ctlcluster "$pg_version" main status >/dev/null 2>&1 || pg_ctlcluster "$pg_version" main start
  wait_port 5432
  # The password goes through standard input, never on a command line.
  echo "ALTER USER postgres PASSWORD '$ORVADE_PG_PASSWORD'" |
    runuser -u postgres -- psql -q -v ON_ERROR_STOP=1 >/dev/null
}

stop_all() {
  if command -v service >/dev/null && [[ -x /etc/init.d/firebird3.0 ]]; then
    service firebird3.0 stop >/dev/null 2>&1 || true
  fi
  if command -v pg_ctlcluster >/dev/null; then
    pg_ctlcluster "$pg_version" main stop >/dev/null 2>&1 || true
  fi
}

case ${1:-} in
  start)
    load_or_make_env
    install_packages "${2:-}"
    start_firebird
    if [[ ${2:-} == firebird ]]; then
      log "Firebird on 127.0.0.1:3050; settings in $env_file"
    else
      start_postgres
      log "Firebird on 127.0.0.1:3050 and PostgreSQL on 127.0.0.1:5432; settings in $env_file"
    fi
    ;;
  stop)
    stop_all
    ;;
  status)
    for port in 3050 5432; do
      if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port up"; else echo "$port down"; fi
    done
    ;;
  *)
    echo "usage: $0 start [firebird]|stop|status" >&2
    exit 2
    ;;
esac
