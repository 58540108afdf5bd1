#!/bin/bash
# A throwaway PostgreSQL for the server's tests and benchmark: Debian's
# initdb and pg_ctl on a Unix socket (no TCP), fsync off, trust
# authentication (only the socket's owner, and root, can reach it). The
# cluster and its socket live in a short folder of their own under /tmp
# (a socket's path is short, and the postgres user must reach it); DIR holds
# the URL and a link to it.
#
#   tools/throwaway_postgres.sh start DIR    makes and starts it; DIR/url is
#                                            the URL of its "postgres" database
#   tools/throwaway_postgres.sh restart DIR  pg_ctl restart -m fast
#   tools/throwaway_postgres.sh stop DIR     stops it and removes it and DIR
#
# Run as root, the server runs as the postgres user.
set -euo pipefail

command=${1:-}
dir=${2:-}
if [ -z "$command" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|restart|stop DIR" >&2
  exit 2
fi

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ] || [ ! -x "$bin/pg_ctl" ]; then
  echo "throwaway_postgres: no PostgreSQL server programs in /usr/lib/postgresql/*/bin:" \
       "install Debian's postgresql package (./test.sh installs it)" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

port=5432  # one server per DIR: the port only names the socket file

stop_cluster() {
  local cluster=$1
  if [ -e "$cluster/data/postmaster.pid" ]; then
    as_owner "$bin/pg_ctl" -D "$cluster/data" -w -t 120 -m fast stop >/dev/null 2>&1 || true
  fi
  rm -rf "$cluster"
}

case "$command" in
  start)
    if [ -L "$dir/cluster" ]; then
      stop_cluster "$(readlink "$dir/cluster")"
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    cluster=$(mktemp -d /tmp/blokzap-pg.XXXXXX)
    ln -s "$cluster" "$dir/cluster"
    user=$(id -un)
    if [ "$(id -u)" -eq 0 ]; then
      user=postgres
      chmod 755 "$cluster"
      chown postgres: "$cluster"
    fi
    as_owner "$bin/initdb" -D "$cluster/data" -U "$user" --auth=trust --no-sync -E UTF8 \
      --locale=C >"$cluster/initdb.log" 2>&1 || { cat "$cluster/initdb.log" >&2; exit 1; }
    as_owner "$bin/pg_ctl" -D "$cluster/data" -l "$cluster/log" -w -t 120 \
      -o "-c listen_addresses='' -c unix_socket_directories='$cluster' -p $port -c fsync=off -c full_page_writes=off -c max_connections=200" \
      start >/dev/null || { cat "$cluster/log" >&2; exit 1; }
    echo "postgresql://$user@/postgres?host=$cluster&port=$port" >"$dir/url"
    cat "$dir/url"
    ;;
  restart)
    cluster=$(readlink "$dir/cluster")
    as_owner "$bin/pg_ctl" -D "$cluster/data" -l "$cluster/log" -w -t 120 -m fast restart >/dev/null
    ;;
  stop)
    if [ -L "$dir/cluster" ]; then
      stop_cluster "$(readlink "$dir/cluster")"
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start|restart|stop DIR" >&2
    exit 2
    ;;
esac
