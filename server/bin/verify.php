<?php
// The verifier: plays every pending recording with `zorbex --verify` of its
// version (replay_versions/<version>/zorbex) and marks its score verified,
// refused or unverifiable. Run it every minute from cron or the systemd timer
// in deploy/systemd/, with the same settings (environment or config.php) as
// the web server's PHP. Prints one line per recording played; exit code 1 and
// a line on standard error on failure.

declare(strict_types=1);

require __DIR__ . '/../src/replays.php';

Zorbex\Scoreboard\run_job('verify', static function (): void {
    Zorbex\Scoreboard\verify_pending(Zorbex\Scoreboard\connect(), time(),
        static function (int $id, int $score, string $status, string $verdict): void {
            echo "entry $id (score $score): $status: $verdict\n";
        });
});
