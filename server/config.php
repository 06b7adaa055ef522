<?php
// Settings of the scoreboard server. Edit the defaults here, or set the
// environment variables named below (the tests do, to use a scratch database).

declare(strict_types=1);

$env = static function (string $name, ?string $default): ?string {
    $value = getenv($name);
    return ($value === false || $value === '') ? $default : $value;
};

return [
    // PDO data source name: SQLite (by default a file outside the web root)
    // or PostgreSQL, for example 'pgsql:host=/var/run/postgresql;dbname=zorbex'.
    'dsn' => $env('ZORBEX_DB_DSN', 'sqlite:' . __DIR__ . '/data/scores.sqlite'),
    'user' => $env('ZORBEX_DB_USER', null),
    'password' => $env('ZORBEX_DB_PASSWORD', null),
    // PostgreSQL: keep the connection open between the requests a PHP-FPM
    // worker serves (1) or open one per request (0).
    'persistent' => $env('ZORBEX_DB_PERSISTENT', '0') === '1',
    // Create missing tables on first use (1), or leave the schema to the host
    // (0: deploy/postgresql/schema.sql) and save a query per request.
    'create_tables' => $env('ZORBEX_DB_CREATE_TABLES', '1') === '1',

    // Seconds during which a challenge can be answered.
    'challenge_ttl' => (int) $env('ZORBEX_CHALLENGE_TTL', '300'),

    // Requests one address may make per rate window of this many seconds.
    // A player's first synchronisation of 100 entries stays well inside
    // them; several players behind one address share them.
    'rate_window' => (int) $env('ZORBEX_RATE_WINDOW', '600'),
    'challenge_limit' => (int) $env('ZORBEX_CHALLENGE_LIMIT', '400'),
    'post_limit' => (int) $env('ZORBEX_POST_LIMIT', '200'),

    // Bounds of the tables: open challenges at most, and scores kept (the
    // best ones; the board lists 100).
    'challenges_max' => (int) $env('ZORBEX_CHALLENGES_MAX', '20000'),
    'scores_kept' => (int) $env('ZORBEX_SCORES_KEPT', '1000'),

    // SQLite only: how long a writer waits for another writer's lock.
    'sqlite_busy_timeout_ms' => (int) $env('ZORBEX_SQLITE_BUSY_MS', '10000'),

    // Recordings (uploadReplay.php, bin/verify.php). A recording is taken
    // for a score accepted this many seconds ago at most, once, up to
    // replay_max_bytes (the game never sends more than 8 MiB); all kept
    // recordings together stay under replay_storage_max bytes.
    'replay_window' => (int) $env('ZORBEX_REPLAY_WINDOW', '600'),
    'replay_max_bytes' => (int) $env('ZORBEX_REPLAY_MAX_BYTES', '8388608'),
    'replay_storage_max' => (int) $env('ZORBEX_REPLAY_STORAGE_MAX', '1073741824'),
    // Only the game's own games: a recording of a game begun past level 1
    // (which only the test harness can start) is refused unless this is 1.
    'replay_any_start_level' => $env('ZORBEX_REPLAY_ANY_START_LEVEL', '0') === '1',
    // The game binaries the verifier plays recordings with, one per version:
    // VERSIONS/<version>/zorbex (for example versions/1.0.0/zorbex).
    'replay_versions' => $env('ZORBEX_REPLAY_VERSIONS', __DIR__ . '/versions'),
    // Longest a `zorbex --verify` may run; the longest game takes a few minutes.
    'verify_seconds' => (int) $env('ZORBEX_VERIFY_SECONDS', '900'),
    // 1: the list the game downloads (and the page) holds verified scores only.
    'list_verified_only' => $env('ZORBEX_LIST_VERIFIED_ONLY', '0') === '1',
];
