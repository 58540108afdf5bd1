#!/bin/bash
# A throwaway PostgreSQL for the server's tests and benchmark: Debian's
# initdb and pg_ctl on a Unix socket in DIR (no TCP), fsync off, trust
# authentication (only the socket's owner, and root, can reach it).
#
#   tools/throwaway_postgres.sh start DIR    makes and starts it; DIR/url is
#                                            the URL of its "postgres" database
#   tools/throwaway_postgres.sh restart DIR  pg_ctl restart -m fast
#   tools/throwaway_postgres.sh stop DIR     stops it and removes DIR
#
# Run as root, the server runs as the postgres user (DIR is given to it).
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

case "$command" in
  start)
    if [ -e "$dir/data/postmaster.pid" ]; then
      as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if [ $((${#dir} + 20)) -gt 107 ]; then
      echo "throwaway_postgres: $dir is too long a path for a Unix socket" >&2
      exit 1
    fi
    user=$(id -un)
    if [ "$(id -u)" -eq 0 ]; then
      user=postgres
      chown postgres: "$dir"
      if ! runuser -u postgres -- test -x "$dir"; then
        echo "throwaway_postgres: the postgres user cannot reach $dir (a folder above it is closed to it)" >&2
        exit 1
      fi
    fi
    as_owner "$bin/initdb" -D "$dir/data" -U "$user" --auth=trust --no-sync -E UTF8 \
      --locale=C >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/log" -w -t 120 \
      -o "-c listen_addresses='' -c unix_socket_directories='$dir' -p $port -c fsync=off -c synchronous_commit=on -c full_page_writes=off -c max_connections=200" \
      start >/dev/null || { cat "$dir/log" >&2; exit 1; }
    echo "postgresql://$user@/postgres?host=$dir&port=$port" >"$dir/url"
    cat "$dir/url"
    ;;
  restart)
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/log" -w -t 120 -m fast restart >/dev/null
    ;;
  stop)
    if [ -e "$dir/data/postmaster.pid" ]; then
      as_owner "$bin/pg_ctl" -D "$dir/data" -w -t 120 -m fast stop >/dev/null || true
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start|restart|stop DIR" >&2
    exit 2
    ;;
esac
