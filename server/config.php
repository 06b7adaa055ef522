<?php
// Settings of the scoreboard server. Edit the defaults here, or set the
// environment variables named below (the tests do, to use a scratch database).

declare(strict_types=1);

$env = static function (string $name, ?string $default): ?string {
    $value = getenv($name);
    return ($value === false || $value === '') ? $default : $value;
};

return [
    // PDO data source name. SQLite by default: a file outside the web root.
    // Any PDO driver works unchanged, for example
    //   'pgsql:host=localhost;dbname=zorbex'
    //   'mysql:host=localhost;dbname=zorbex;charset=utf8mb4'
    'dsn' => $env('ZORBEX_DB_DSN', 'sqlite:' . __DIR__ . '/data/scores.sqlite'),
    'user' => $env('ZORBEX_DB_USER', null),
    'password' => $env('ZORBEX_DB_PASSWORD', null),

    // Seconds during which a challenge can be answered.
    'challenge_ttl' => (int) $env('ZORBEX_CHALLENGE_TTL', '300'),

    // SQLite only: how long a writer waits for another writer's lock.
    'sqlite_busy_timeout_ms' => (int) $env('ZORBEX_SQLITE_BUSY_MS', '10000'),
];
