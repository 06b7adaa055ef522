#!/usr/bin/env bash
# usage: server/tests/stack_test.sh CASE [HARNESS] [OUTPUT-DIR] [GAME]
# One test of the scoreboard on the real stack (server/scripts/stack.sh):
# PostgreSQL, PHP-FPM and nginx started in a scratch folder under /tmp,
# stopped by their pids and removed however the test ends. CASE is one of
#   postgres  the server's own tests (run.php) on PostgreSQL, and the schema
#             that the scripts make is the one in deploy/postgresql/schema.sql
#   nodes     two PHP-FPM nodes behind nginx sharing PostgreSQL
#   page      the leaderboard page in headless Chromium (screenshots written
#             to OUTPUT-DIR)
#   game      the game (HARNESS, zorbex-harness) synchronising through nginx
#   verify    verified scores: a harness game's score posted by the game and
#             its recording uploaded, played by the verifier with GAME
#             (zorbex; by default beside HARNESS), marked on the page and
#             downloaded; forged recordings never verified (a screenshot of the
#             page goes to OUTPUT-DIR)
# Exits 77 (a skip) when a program the case needs is not installed.
set -uo pipefail
case "${1:-}" in -h|--help|"") sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; [ -n "${1:-}" ]; exit $? ;; esac
case_name=$1
harness=${2:-}
output=${3:-}
game=${4:-}
[ -z "$game" ] && [ -n "$harness" ] && game=$(dirname "$harness")/zorbex
here=$(cd "$(dirname "$0")" && pwd)
stack="$here/../scripts/stack.sh"

skip() { echo "SKIP: $* (scripts/install-deps.sh installs it)"; exit 77; }
pg_bin=${ZORBEX_PG_BIN:-/usr/lib/postgresql/15/bin}
command -v php >/dev/null || skip "php is missing"
[ -x "$pg_bin/postgres" ] || skip "PostgreSQL ($pg_bin/postgres) is missing"
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || skip "nginx is missing"
command -v php-fpm8.2 >/dev/null || [ -x /usr/sbin/php-fpm8.2 ] || skip "php-fpm is missing"
php -r 'exit(in_array("pgsql", PDO::getAvailableDrivers(), true) ? 0 : 1);' || skip "PHP's PostgreSQL driver (php-pgsql) is missing"
case "$case_name" in
  page) command -v chromium >/dev/null || skip "chromium is missing" ;;
  game) [ -x "$harness" ] || { echo "FAIL: the game case needs the path of zorbex-harness"; exit 1; } ;;
  verify)
    [ -x "$harness" ] && [ -x "$game" ] || { echo "FAIL: the verify case needs the paths of zorbex-harness and zorbex"; exit 1; }
    command -v chromium >/dev/null || skip "chromium is missing"
    command -v gzip >/dev/null || skip "gzip is missing" ;;
  postgres | nodes) ;;
  *) echo "unknown case $case_name"; exit 2 ;;
esac

dir=$(mktemp -d "${TMPDIR:-/tmp}/zorbex-stack.XXXXXX")
cleanup() {
  "$stack" stop "$dir"
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Settings every node gets for this case.
case "$case_name" in
  nodes) export ZORBEX_RATE_WINDOW=1000000000 ZORBEX_POST_LIMIT=30 ;;
  # The list holds verified scores only; the harness game begins at level 20.
  verify) export ZORBEX_LIST_VERIFIED_ONLY=1 ZORBEX_REPLAY_ANY_START_LEVEL=1 ;;
esac
nodes=1
[ "$case_name" = nodes ] && nodes=2
if ! "$stack" start "$dir" --nodes "$nodes" --workers 4; then
  for log in "$dir"/pg/*.log "$dir"/fpm-*/*.log "$dir"/nginx/*.log; do
    [ -s "$log" ] && { echo "-- $log"; tail -n 20 "$log"; }
  done
  echo "FAIL: the stack did not start"
  exit 1
fi
# The checks run under a time limit of their own, so that the stack is
# stopped by the trap above even when one of them hangs.
timeout 240 php "$here/stack.php" "$case_name" "$dir" "$harness" "$output" "$game"
status=$?
if [ "$status" -ne 0 ]; then
  for log in "$dir"/fpm-*/php-error.log "$dir"/fpm-*/php-fpm.log "$dir"/nginx/error.log "$dir"/pg/postgres.log; do
    [ -s "$log" ] && { echo "-- $log"; tail -n 20 "$log"; }
  done
fi
exit "$status"
