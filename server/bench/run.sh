#!/usr/bin/env bash
# usage: server/bench/run.sh [--seconds S] [--clients "8 64"] [--configs "php-s fpm-sqlite fpm-pgsql"] [--workers N] [--profile]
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
# is accepted and stays in the database to be checked. --profile adds a line
# per run with the CPU seconds that nginx, PHP (php -S or PHP-FPM), PostgreSQL
# and the generator used (from /proc: processes of those names still running
# at the end, which may include others' of the same name) and the machine's
# idle share.
set -euo pipefail
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
here=$(cd "$(dirname "$0")" && pwd)
seconds=20 clients="8 64" configs="php-s fpm-sqlite fpm-pgsql" workers=8 profile=0
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --clients) clients=$2; shift 2 ;;
    --configs) configs=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    --profile) profile=1; shift ;;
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

# CPU seconds so far of every running process ("pid name"), and the machine's idle time.
cpu_snapshot() {
  php -r '
    $tick = 100;
    $by = [];
    foreach (glob("/proc/[0-9]*/stat") as $f) {
      $s = @file_get_contents($f);
      if ($s === false) continue;
      $name = substr($s, strpos($s, "(") + 1, strrpos($s, ")") - strpos($s, "(") - 1);
      $f = explode(" ", substr($s, strrpos($s, ")") + 2));
      $by[strtok($s, " ") . " $name"] = ($f[11] + $f[12]) / $tick;
    }
    $cpu = preg_split("/\s+/", trim(strtok(file_get_contents("/proc/stat"), "\n")));
    $by["(idle)"] = $cpu[4] / $tick;
    $by["(all)"] = array_sum(array_slice($cpu, 1, 8)) / $tick;
    echo json_encode($by);'
}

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
    before=$(cpu_snapshot)
    result=$(php "$here/loadgen.php" "${args[@]}")
    after=$(cpu_snapshot)
    echo "$result" >>"$out"
    echo "$result" | php -r '
      $r = json_decode(stream_get_contents(STDIN), true);
      $pair = fn ($k) => sprintf("%.1f/%.1f", $r["{$k}_p50_ms"] ?? -1, $r["{$k}_p99_ms"] ?? -1);
      printf("%-11s %4d %8.1f %15s %15s %15s %6d %5d %7d %6.1f\n", $r["label"], $r["clients"], $r["cycles_per_s"],
        $pair("list"), $pair("challenge"), $pair("post"), $r["errors"], $r["lost"], $r["doubled"], $r["generator_cpu_s"]);'
    if [ "$profile" = 1 ]; then
      php -r '
        [$b, $a, $gen] = [json_decode($argv[1], true), json_decode($argv[2], true), (float) json_decode($argv[3], true)["generator_cpu_s"]];
        // Processes still running at the end, by name (the generator has ended).
        $d = function ($name) use ($a, $b) {
          $sum = 0;
          foreach ($a as $key => $cpu) {
            if ($key === $name || str_ends_with($key, " $name")) $sum += $cpu - ($b[$key] ?? 0);
          }
          return $sum;
        };
        printf("  cpu s: nginx %.1f, php %.1f, php-fpm %.1f, postgres %.1f, generator %.1f; idle %.0f%% of %.1f\n",
          $d("nginx"), $d("php"), $d("php-fpm8.2"), $d("postgres"), $gen,
          100 * $d("(idle)") / max(0.001, $d("(all)")), $d("(all)"));' "$before" "$after" "$result"
    fi
    cleanup
  done
done
echo "raw results: $out"
