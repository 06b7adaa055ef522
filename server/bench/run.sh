#!/usr/bin/env bash
# usage: server/bench/run.sh [--seconds S] [--clients "8 64"] [--configs "php-s fpm-sqlite fpm-pgsql"] [--workers N]
# The scoreboard's load benchmark: for each configuration and client count,
# starts a fresh server on loopback, runs server/bench/loadgen.php against it
# for S seconds (20 by default), stops the server and prints one row of the
# table (cycles a second, p50/p99 latency of each request kind in ms, errors,
# posts lost or doubled, the generator's own CPU seconds). Raw results go to
# server-bench-*.jsonl in the current folder. Configurations:
#   php-s       PHP's built-in server (PHP_CLI_SERVER_WORKERS=4) with SQLite
#   fpm-sqlite  nginx and one PHP-FPM node (--workers, 8 by default) with SQLite
#   fpm-pgsql   nginx and one PHP-FPM node with PostgreSQL
# The rate limits and the kept scores are raised so that every post of the run
# is accepted and stays in the database to be checked.
set -euo pipefail
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
here=$(cd "$(dirname "$0")" && pwd)
seconds=20 clients="8 64" configs="php-s fpm-sqlite fpm-pgsql" workers=8
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --clients) clients=$2; shift 2 ;;
    --configs) configs=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
export ZORBEX_CHALLENGE_LIMIT=1000000000 ZORBEX_POST_LIMIT=1000000000 ZORBEX_SCORES_KEPT=1000000000
out="server-bench-$(date +%Y%m%d-%H%M%S).jsonl"
dir="" php_pid=""
cleanup() {
  if [ -n "$php_pid" ]; then kill -TERM -- "-$php_pid" 2>/dev/null || true; wait "$php_pid" 2>/dev/null || true; fi
  php_pid=""
  if [ -n "$dir" ]; then "$here/../scripts/stack.sh" stop "$dir"; rm -rf "$dir"; fi
  dir=""
}
trap cleanup EXIT

printf '%-11s %4s %8s %15s %15s %15s %6s %5s %7s %6s\n' config clients cycles/s "list p50/p99" "chall p50/p99" \
  "post p50/p99" errors lost doubled gen-cpu
for config in $configs; do
  for n in $clients; do
    dir=$(mktemp -d "${TMPDIR:-/tmp}/zorbex-bench.XXXXXX")
    case "$config" in
      php-s)
        port=$(php -r '$s = stream_socket_server("tcp://127.0.0.1:0"); echo substr(strrchr(stream_socket_get_name($s, false), ":"), 1);')
        dsn="sqlite:$dir/scores.sqlite" user=""
        ZORBEX_DB_DSN=$dsn PHP_CLI_SERVER_WORKERS=4 setsid php -S "127.0.0.1:$port" -t "$here/../public" \
          >"$dir/php-s.log" 2>&1 &
        php_pid=$!
        for _ in $(seq 100); do php -r 'exit(@fsockopen("127.0.0.1", (int) $argv[1]) ? 0 : 1);' "$port" && break; sleep 0.1; done
        ;;
      fpm-sqlite | fpm-pgsql)
        "$here/../scripts/stack.sh" start "$dir" --db "${config#fpm-}" --workers "$workers" >/dev/null
        # shellcheck disable=SC1091
        . "$dir/stack.env"
        port=$ZORBEX_STACK_PORT dsn=$ZORBEX_STACK_DSN user=$ZORBEX_STACK_DB_USER
        ;;
      *) echo "unknown configuration $config" >&2; exit 2 ;;
    esac
    args=(--port "$port" --clients "$n" --seconds "$seconds" --dsn "$dsn" --label "$config")
    [ -n "$user" ] && args+=(--db-user "$user")
    php "$here/loadgen.php" "${args[@]}" | tee -a "$out" | php -r '
      $r = json_decode(stream_get_contents(STDIN), true);
      $pair = fn ($k) => sprintf("%.1f/%.1f", $r["{$k}_p50_ms"] ?? -1, $r["{$k}_p99_ms"] ?? -1);
      printf("%-11s %4d %8.1f %15s %15s %15s %6d %5d %7d %6.1f\n", $r["label"], $r["clients"], $r["cycles_per_s"],
        $pair("list"), $pair("challenge"), $pair("post"), $r["errors"], $r["lost"], $r["doubled"], $r["generator_cpu_s"]);'
    cleanup
  done
done
echo "raw results: $out"
