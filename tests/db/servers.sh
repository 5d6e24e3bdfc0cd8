#!/usr/bin/env bash
# Private database servers for the updater's tests and the demo: a Firebird 3
# (local edition) on 127.0.0.1:3050 and a PostgreSQL (state edition) on
# 127.0.0.2:5432, both inside a network namespace of their own, with their own
# data folders and made-up passwords. The machine's own servers, their
# settings and their passwords are never touched: the namespace has a loopback
# of its own, so the ports the updater uses are free there. (PostgreSQL also
# answers on the namespace's 127.0.0.1, so that "localhost" reaches it.)
# Everything that talks to these servers runs inside the namespace (`exec`);
# only the network is separate, the file system and its mounts are shared.
# Run as root.
#
#   servers.sh start [firebird|postgres]
#                             install what is missing, start both servers (or
#                             only the one named); prints the folder that
#                             holds their state
#   servers.sh exec DIR CMD…  run CMD inside the servers' namespace, with
#                             ORVADE_DB_ENV pointing at DIR/db.env
#   servers.sh stop DIR       stop both servers, remove the namespace and DIR
#   servers.sh run firebird|postgres CMD…
#                             start that server, run CMD inside its namespace,
#                             stop it again (also when CMD fails or is
#                             interrupted); exits with CMD's status
#   servers.sh status DIR     show whether each server answers
#
# The servers' own programs run as their users (postgres, firebird) from the
# root folder: the caller's folder may be one they cannot enter (a clone in a
# 0700 folder), which PostgreSQL's tools would report on every start.
#
# DIR/db.env holds the passwords (test settings only; the product never holds
# one) and DIR/work, where tests make their installations (the Firebird
# server, user firebird, creates database files below it).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

fb_home=/usr/lib/x86_64-linux-gnu/firebird/3.0
fb_address=127.0.0.1
pg_address=127.0.0.2

log() { echo "servers.sh: $*" >&2; }
die() { log "$*"; exit 1; }

# Runs a command in the servers' network namespace (nothing else changes).
in_namespace() { nsenter --net="/run/netns/$ORVADE_NETNS" "$@"; }

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

random_word() { tr -dc 'a-z0-9' </dev/urandom | head -c "$1" || true; }

install_packages() {
  local missing=() package
  # Only the server programs are needed; instances the machine already runs
  # are left as they are.
  for package in firebird3.0-server firebird3.0-utils postgresql iproute2 util-linux; do
    installed "$package" || missing+=("$package")
  done
  if ((${#missing[@]})); then
    log "installing ${missing[*]}"
    # Debian's way to keep a package's installation from starting its
    # service: the machine's own servers are not started for us.
    local guard=false
    if [[ ! -e /usr/sbin/policy-rc.d ]]; then
      printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
      chmod 0755 /usr/sbin/policy-rc.d
      guard=true
    fi
    local status=0
    # shellcheck source=scripts/apt-install.sh
    source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../../scripts/apt-install.sh"
    apt_install_quietly "${missing[@]}" || status=$?
    [[ $guard == false ]] || rm -f /usr/sbin/policy-rc.d
    return "$status"
  fi
}

pg_bin() {
  local dir
  dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  [[ -x $dir/initdb ]] || die "no PostgreSQL server programs under /usr/lib/postgresql"
  echo "$dir"
}

wait_port() {  # address port; inside the namespace
  local i
  for i in $(seq 1 150); do
    if in_namespace bash -c "exec 3<>/dev/tcp/$1/$2" 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  die "nothing listens on $1:$2 in $ORVADE_NETNS"
}

load_env() {  # state folder
  [[ -n ${1:-} && -f $1/db.env ]] || die "no servers' state in '${1:-}' (see servers.sh start)"
  # shellcheck disable=SC1091
  source "$1/db.env"
}

start_firebird() {  # state folder
  local root=$1/firebird
  mkdir -p "$root/lock"
  local item
  for item in lib plugins UDF firebird.msg plugins.conf fbtrace.conf; do
    ln -s "$fb_home/$item" "$root/$item"
  done
  # Character sets (the databases use WIN1252): the server refuses a
  # character-set module that is a symbolic link, so it gets a copy.
  mkdir "$root/intl"
  cp "$fb_home/intl/libfbintl.so" "$root/intl/"
  ln -s "$fb_home/intl/fbintl.conf" "$root/intl/fbintl.conf"
  cat >"$root/firebird.conf" <<CONF
RemoteBindAddress = $fb_address
RemoteServicePort = 3050
UdfAccess = None
SecurityDatabase = $root/security3.fdb
CONF
  cat >"$root/databases.conf" <<CONF
security.db = $root/security3.fdb
{
	RemoteAccess = false
}
CONF
  # A security database of its own, made the way the package makes the
  # machine's, with the SYSDBA password set in it directly (embedded).
  (
    export FIREBIRD=$root FIREBIRD_LOCK=$root/lock LANG=C
    echo "create database '$root/security3.fdb';" | isql-fb -q -b >&2
    isql-fb -q -b -user SYSDBA -i /usr/share/firebird/3.0/security.sql "$root/security3.fdb" >&2
    echo "create or alter user SYSDBA password '$ORVADE_FB_PASSWORD'; commit;" |
      isql-fb -q -b -user SYSDBA "$root/security3.fdb" >&2
  )
  chown -R firebird:firebird "$root/lock" "$root/security3.fdb"
  touch "$root/firebird.log" && chown firebird:firebird "$root/firebird.log"
  chmod 0755 "$root"
  in_namespace setsid env --chdir=/ FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" \
    setpriv --reuid firebird --regid firebird --init-groups /usr/sbin/firebird \
    </dev/null >>"$1/firebird.out" 2>&1 &
  wait_port "$fb_address" 3050
  # $! would be the shell that started it; the server is found by its own
  # settings folder, so that stop ends the server itself.
  firebird_pids "$root" >"$1/firebird.pid"
}

firebird_pids() {  # Firebird root folder: the servers that run with it
  local pid
  for pid in $(pgrep -x firebird || true); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "FIREBIRD=$1"; then echo "$pid"; fi
  done
}

start_postgres() {  # state folder
  local bin data=$1/postgres/data
  bin=$(pg_bin)
  mkdir -p "$1/postgres"
  chown postgres:postgres "$1/postgres"
  # The password reaches initdb through a file only postgres can read.
  (umask 077 && echo "$ORVADE_PG_PASSWORD" >"$1/postgres/password")
  chown postgres:postgres "$1/postgres/password"
  env --chdir=/ runuser -u postgres -- "$bin/initdb" -D "$data" -U postgres --pwfile="$1/postgres/password" \
    --auth-local=peer --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$1/postgres/initdb.log" 2>&1 ||
    { cat "$1/postgres/initdb.log" >&2; return 1; }
  rm -f "$1/postgres/password"
  in_namespace env --chdir=/ runuser -u postgres -- "$bin/pg_ctl" -D "$data" -l "$1/postgres/log" -w -s \
    -o "-p 5432 -c listen_addresses=$pg_address,127.0.0.1 -k $1/postgres" start </dev/null >/dev/null
  wait_port "$pg_address" 5432
}

stop_all() {  # state folder
  local state=$1
  if [[ -f $state/postgres/data/postmaster.pid ]]; then
    env --chdir=/ runuser -u postgres -- "$(pg_bin)/pg_ctl" -D "$state/postgres/data" -m fast -w -s stop >/dev/null 2>&1 ||
      true
  fi
  local pid
  for pid in $(firebird_pids "$state/firebird"); do
    if kill "$pid" 2>/dev/null; then
      for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
  if [[ -n ${ORVADE_NETNS:-} ]] && ip netns list | grep -qw "$ORVADE_NETNS"; then
    ip netns delete "$ORVADE_NETNS"
  fi
  # ip netns leaves its folder (a mount of its own) behind; once no namespace
  # is left in it, it goes too.
  if [[ -d /run/netns && -z $(ls -A /run/netns) ]]; then
    umount /run/netns 2>/dev/null || true
    rmdir /run/netns 2>/dev/null || true
  fi
  rm -rf "$state"
}

case ${1:-} in
  start)
    [[ $(id -u) == 0 ]] || die "run as root"
    case ${2:-both} in
      both) servers="firebird postgres" ;;
      firebird | postgres) servers=$2 ;;
      *) die "unknown server '$2' (firebird or postgres)" ;;
    esac
    install_packages
    state=$(mktemp -d /tmp/orvade-db.XXXXXX)
    chmod 0755 "$state"
    ORVADE_NETNS=orvade-db-${state##*.}
    ORVADE_FB_PASSWORD=fb$(random_word 12)
    ORVADE_PG_PASSWORD=pg$(random_word 12)
    mkdir -p "$state/work"
    chmod 1777 "$state/work"
    (
      umask 077
      cat >"$state/db.env" <<ENV
ORVADE_NETNS=$ORVADE_NETNS
ORVADE_FB_PASSWORD=$ORVADE_FB_PASSWORD
ORVADE_FB_HOST=$fb_address
ORVADE_PG_PASSWORD=$ORVADE_PG_PASSWORD
ORVADE_PG_HOST=$pg_address
ORVADE_DB_WORKDIR=$state/work
ORVADE_SERVERS="$servers"
ENV
    )
    # Whatever fails from here on leaves nothing behind.
    trap 'stop_all "$state"' EXIT
    ip netns add "$ORVADE_NETNS"
    in_namespace ip link set lo up
    started=()
    if [[ " $servers " == *" firebird "* ]]; then
      start_firebird "$state"
      started+=("Firebird on $fb_address:3050")
    fi
    if [[ " $servers " == *" postgres "* ]]; then
      start_postgres "$state"
      started+=("PostgreSQL on $pg_address:5432")
    fi
    trap - EXIT
    log "$(IFS=,; echo "${started[*]}" | sed 's/,/ and /') in network namespace $ORVADE_NETNS"
    echo "$state"
    ;;
  exec)
    load_env "${2:-}"
    state=$2
    shift 2
    exec nsenter --net="/run/netns/$ORVADE_NETNS" env ORVADE_DB_ENV="$state/db.env" "$@"
    ;;
  stop)
    load_env "${2:-}"
    stop_all "$2"
    ;;
  run)
    case ${2:-} in
      firebird | postgres) ;;
      *) die "run: name the server (firebird or postgres), then the command" ;;
    esac
    self=$(realpath "$0")
    state=$(bash "$self" start "$2")
    trap 'bash "$self" stop "$state" >/dev/null 2>&1 || true' EXIT
    shift 2
    bash "$self" exec "$state" "$@"
    ;;
  status)
    load_env "${2:-}"
    for name in ${ORVADE_SERVERS:-firebird postgres}; do
      if [[ $name == firebird ]]; then set -- "$fb_address" 3050; else set -- "$pg_address" 5432; fi
      if in_namespace bash -c "exec 3<>/dev/tcp/$1/$2" 2>/dev/null; then
        echo "$1:$2 up"
      else
        echo "$1:$2 down"
      fi
    done
    ;;
  *)
    echo "usage: $0 start [firebird|postgres] | exec DIR COMMAND... | stop DIR | status DIR |" \
      "run firebird|postgres COMMAND..." >&2
    exit 2
    ;;
esac
