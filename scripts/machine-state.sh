#!/usr/bin/env bash
# Prints what a test or demo run could leave changed on this machine: running
# programs, the databases of the machine's own servers, their settings (and
# their password stores, by checksum), and the temporary folders. Run it
# before and after a script and compare:
#   bash scripts/machine-state.sh >before; bash scripts/test.sh; bash scripts/machine-state.sh >after
#   diff before after
set -uo pipefail

section() { printf '\n## %s\n' "$1"; }

section "processes (command names; kernel threads and this script's own left out)"
ps -eo pid=,ppid=,comm= | awk '$1 != 2 && $2 != 2 { print $3 }' |
  grep -vxE 'ps|awk|sort|uniq|bash|grep|machine-state.s' | sort | uniq -c

section "PostgreSQL clusters and their databases"
if command -v pg_lsclusters >/dev/null; then
  pg_lsclusters -h 2>/dev/null
  if runuser -u postgres -- psql -XAtq -c 'select 1' >/dev/null 2>&1; then
    runuser -u postgres -- psql -XAtq -c 'select datname from pg_database order by 1'
  fi
else
  echo "(no PostgreSQL)"
fi

section "server settings and password stores (SHA-256)"
for f in /etc/postgresql/*/*/*.conf /etc/firebird/*/*.conf /var/lib/firebird/*/system/security*.fdb; do
  [[ -e $f ]] && sha256sum "$f"
done
if [[ -d /var/lib/postgresql ]]; then
  # Role passwords live in the cluster's catalog; their hashes say whether one changed.
  runuser -u postgres -- psql -XAtq -c 'select rolname, md5(coalesce(rolpassword, '"''"')) from pg_authid order by 1' 2>/dev/null
fi

section "temporary folders"
for d in /tmp /var/tmp "${TMPDIR:-/tmp}"; do
  [[ -d $d ]] && find "$d" -mindepth 1 -maxdepth 1 -printf '%p\n' 2>/dev/null
done | sort -u
