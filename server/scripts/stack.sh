#!/usr/bin/env bash
# usage: server/scripts/stack.sh start DIR [--db pgsql|sqlite] [--nodes N] [--workers N]
#        server/scripts/stack.sh stop DIR
# Starts a private scoreboard stack from the configs in server/deploy/, with
# everything it makes inside DIR: PostgreSQL (initdb in DIR, listening on a
# Unix socket in DIR only; with --db pgsql, the default), N PHP-FPM masters
# standing for N web nodes (1 by default; --workers each), and nginx on a free
# loopback port with those nodes as its upstream. It waits until each part
# answers, then writes DIR/stack.env:
#   ZORBEX_STACK_PORT   nginx's port on 127.0.0.1
#   ZORBEX_STACK_DSN    the PDO DSN of the database, ZORBEX_STACK_DB_USER its user
#   ZORBEX_STACK_PSQL   a psql command line for it (pgsql only)
# Variables ZORBEX_* other than the database's, set when starting, reach every
# node (for example ZORBEX_POST_LIMIT); ZORBEX_STACK_PG_OPTIONS adds options to
# postgres (for example "-c synchronous_commit=off"). `stop` ends exactly the processes that
# `start` recorded in DIR (by their pids) and leaves DIR for the caller to
# remove. A failed start stops what it had started.
#
# As root, PostgreSQL runs as the unprivileged user postgres (or nobody), which
# needs to reach DIR (DIR is made o+x; its parents must let it through, as /tmp
# does); nginx and PHP-FPM run as root (php-fpm --allow-to-run-as-root).
set -euo pipefail
case "${1:-}" in -h|--help|"") sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; [ -n "${1:-}" ]; exit $? ;; esac

server_dir=$(cd "$(dirname "$0")/.." && pwd)
deploy="$server_dir/deploy"
pg_bin=${ZORBEX_PG_BIN:-/usr/lib/postgresql/15/bin}
php_fpm=${ZORBEX_PHP_FPM:-$(command -v php-fpm8.2 || command -v php-fpm || echo /usr/sbin/php-fpm8.2)}
nginx=${ZORBEX_NGINX:-$(command -v nginx || echo /usr/sbin/nginx)}

die() { echo "stack: $*" >&2; exit 1; }

# Waits up to $2 tenths of a second for the command $3... to succeed.
wait_for() {
  local what=$1 tenths=$2
  shift 2
  for _ in $(seq "$tenths"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  die "$what did not come up (logs in $dir)"
}

free_port() {
  php -r '$s = stream_socket_server("tcp://127.0.0.1:0"); echo substr(strrchr(stream_socket_get_name($s, false), ":"), 1);'
}

# True while process $1 runs (an exited one that its parent has not reaped yet counts as ended).
alive() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  case "$state" in Z*) return 1 ;; esac
}

# Sends signal $2 to the process whose pid is on the first line of file $1
# and waits up to 10 s for it to end, then kills it.
stop_pidfile() {
  local file=$1 signal=$2 pid
  [ -s "$file" ] || return 0
  pid=$(head -n1 "$file")
  case "$pid" in '' | *[!0-9]*) return 0 ;; esac
  if kill "-$signal" "$pid" 2>/dev/null; then
    for _ in $(seq 100); do alive "$pid" || break; sleep 0.05; done
    alive "$pid" && kill -KILL "$pid" 2>/dev/null
  fi
  rm -f "$file"
}

stop_stack() {
  local d=$1
  local f
  stop_pidfile "$d/nginx/nginx.pid" TERM
  for f in "$d"/fpm-*/php-fpm.pid; do stop_pidfile "$f" TERM; done
  # PostgreSQL's own pid file; SIGINT is its fast shutdown (SIGTERM waits for
  # its clients to leave). It removes the file itself.
  stop_pidfile "$d/pg/data/postmaster.pid" INT
  rm -f "$d/stack.env"
}

# Runs a command as the user PostgreSQL runs as.
as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u "$pg_user" -- "$@"; else "$@"; fi
}

start_postgres() {
  for tool in initdb pg_ctl postgres psql; do
    [ -x "$pg_bin/$tool" ] || die "$pg_bin/$tool is missing (scripts/install-deps.sh installs postgresql)"
  done
  mkdir -p "$dir/pg"
  if [ "$(id -u)" -eq 0 ]; then
    pg_user=postgres
    id -u "$pg_user" >/dev/null 2>&1 || pg_user=nobody
    chmod o+x "$dir"
    chown "$pg_user" "$dir/pg"
    as_pg test -w "$dir/pg" || die "user $pg_user cannot reach $dir: use a DIR under /tmp"
  fi
  as_pg "$pg_bin/initdb" -D "$dir/pg/data" -U postgres --auth=trust --encoding=UTF8 --locale=C.UTF-8 \
    >"$dir/pg/initdb.log" 2>&1 || die "initdb failed: $(tail -n 5 "$dir/pg/initdb.log")"
  # No TCP at all: the socket in DIR is the only way in, and trust is safe there.
  as_pg "$pg_bin/pg_ctl" -D "$dir/pg/data" -l "$dir/pg/postgres.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir/pg' -c max_connections=100 ${ZORBEX_STACK_PG_OPTIONS:-}" start \
    >/dev/null || die "postgres did not start: $(tail -n 5 "$dir/pg/postgres.log")"
  local psql=("$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir/pg")
  "${psql[@]}" -U postgres -d postgres -c "CREATE ROLE zorbex LOGIN" -c "CREATE DATABASE zorbex OWNER zorbex" >/dev/null
  "${psql[@]}" -U zorbex -d zorbex -f "$deploy/postgresql/schema.sql" >/dev/null
  dsn="pgsql:host=$dir/pg;dbname=zorbex"
  db_user=zorbex
  psql_line="$pg_bin/psql -X -q -h $dir/pg -U zorbex -d zorbex"
}

start_fpm() {
  local node=$1 d="$dir/fpm-$1"
  mkdir -p "$d"
  local me
  me=$(id -un)
  # The deploy pool with this stack's socket, user and database.
  sed -e "s|^\[zorbex\]|[zorbex-$node]|" \
      -e "s|^listen = .*|listen = $d/php-fpm.sock|" \
      -e "s|^user = .*|user = $me|" -e "s|^group = .*|group = $(id -gn)|" \
      -e "s|^listen.owner = .*|listen.owner = $me|" -e "s|^listen.group = .*|listen.group = $(id -gn)|" \
      -e "s|^pm.max_children = .*|pm.max_children = $workers|" \
      -e '/^env\[ZORBEX_DB_/d' \
      "$deploy/php-fpm/zorbex.conf" >"$d/pool.conf"
  {
    echo "env[ZORBEX_DB_DSN] = \"$dsn\""
    [ -n "$db_user" ] && echo "env[ZORBEX_DB_USER] = $db_user"
    echo "env[ZORBEX_DB_PERSISTENT] = 1"
    # The tables come from deploy/postgresql/schema.sql; SQLite makes its own.
    [ "$db" = pgsql ] && echo "env[ZORBEX_DB_CREATE_TABLES] = 0"
    env | sed -n 's/^\(ZORBEX_[A-Z_]*\)=\(.*\)$/\1 \2/p' | while read -r name value; do
      case "$name" in ZORBEX_DB_* | ZORBEX_STACK_* | ZORBEX_PG_BIN | ZORBEX_PHP_FPM | ZORBEX_NGINX) continue ;; esac
      echo "env[$name] = \"$value\""
    done
    echo "php_admin_value[error_log] = $d/php-error.log"
  } >>"$d/pool.conf"
  cat >"$d/php-fpm.conf" <<EOF
[global]
pid = $d/php-fpm.pid
error_log = $d/php-fpm.log
daemonize = yes
include = $d/pool.conf
EOF
  local root_flag=()
  [ "$(id -u)" -eq 0 ] && root_flag=(--allow-to-run-as-root)
  "$php_fpm" "${root_flag[@]}" --fpm-config "$d/php-fpm.conf" >"$d/start.log" 2>&1 \
    || die "php-fpm node $node did not start: $(tail -n 5 "$d/start.log" "$d/php-fpm.log" 2>/dev/null)"
  wait_for "php-fpm node $node" 100 test -S "$d/php-fpm.sock"
}

start_nginx() {
  local d="$dir/nginx"
  mkdir -p "$d/tmp"
  cp /etc/nginx/fastcgi_params "$d/fastcgi_params" 2>/dev/null \
    || die "/etc/nginx/fastcgi_params is missing (scripts/install-deps.sh installs nginx)"
  local servers="" n
  for n in $(seq "$nodes"); do servers+="    server unix:$dir/fpm-$n/php-fpm.sock;\n"; done
  for attempt in 1 2 3; do
    port=$(free_port)
    # The deploy site with this stack's address, folders and nodes.
    sed -e "s|^    listen 80;|    listen 127.0.0.1:$port;|" -e '/^    listen \[::\]:80;/d' \
        -e "s|^    root .*|    root $server_dir/public;|" \
        -e "s|/var/log/nginx/|$d/|g" \
        -e "s|^    server unix:/run/php/zorbex-fpm.sock;|$servers|" \
        "$deploy/nginx/zorbex.conf" >"$d/site.conf"
    {
      [ "$(id -u)" -eq 0 ] && echo "user root;"
      cat <<EOF
worker_processes 1;
pid $d/nginx.pid;
error_log $d/error.log;
events { worker_connections 1024; }
http {
    types { text/html html; image/png png; }
    default_type application/octet-stream;
    client_body_temp_path $d/tmp/body;
    fastcgi_temp_path $d/tmp/fastcgi;
    proxy_temp_path $d/tmp/proxy;
    uwsgi_temp_path $d/tmp/uwsgi;
    scgi_temp_path $d/tmp/scgi;
    include $d/site.conf;
}
EOF
    } >"$d/nginx.conf"
    if "$nginx" -p "$d" -c "$d/nginx.conf" -e "$d/error.log" >"$d/start.log" 2>&1; then
      wait_for nginx 100 php -r 'exit(@fsockopen("127.0.0.1", (int) $argv[1]) ? 0 : 1);' "$port"
      return 0
    fi
    grep -q "Address already in use" "$d/error.log" "$d/start.log" 2>/dev/null || break
  done
  die "nginx did not start: $(tail -n 5 "$d/start.log" "$d/error.log" 2>/dev/null)"
}

command=$1
dir=${2:?usage: stack.sh start|stop DIR}
shift 2
case "$command" in
  stop)
    [ -d "$dir" ] || exit 0
    stop_stack "$(cd "$dir" && pwd)"
    exit 0
    ;;
  start) ;;
  *) die "unknown command $command (start or stop)" ;;
esac

db=pgsql nodes=1 workers=8
while [ $# -gt 0 ]; do
  case "$1" in
    --db) db=$2; shift 2 ;;
    --nodes) nodes=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    *) die "unknown option $1" ;;
  esac
done
case "$db" in pgsql | sqlite) ;; *) die "--db is pgsql or sqlite" ;; esac
[ -x "$php_fpm" ] || die "php-fpm is missing (scripts/install-deps.sh installs php-fpm)"
[ -x "$nginx" ] || die "nginx is missing (scripts/install-deps.sh installs nginx)"

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
[ ! -e "$dir/stack.env" ] || die "$dir already holds a stack (stop it first)"
started=0
trap '[ "$started" = 1 ] || stop_stack "$dir"' EXIT
pg_user="" dsn="" db_user="" psql_line=""
if [ "$db" = pgsql ]; then
  start_postgres
else
  mkdir -p "$dir/sqlite"
  dsn="sqlite:$dir/sqlite/scores.sqlite"
fi
for n in $(seq "$nodes"); do start_fpm "$n"; done
start_nginx
started=1
{
  echo "ZORBEX_STACK_PORT=$port"
  printf 'ZORBEX_STACK_DSN=%q\n' "$dsn"
  echo "ZORBEX_STACK_DB_USER=$db_user"
  printf 'ZORBEX_STACK_PSQL=%q\n' "$psql_line"
} >"$dir/stack.env"
echo "stack: nginx on 127.0.0.1:$port, $nodes PHP-FPM node(s), $db ($dsn)"
