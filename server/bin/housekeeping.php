<?php
// The scoreboard's periodic job: deletes expired challenges and past rate
// windows, trims the scores to the kept ones with their recordings, and keeps
// the stored recordings under their bound. The requests do the same as they
// go; this covers quiet times. Run it from cron or the systemd timer in
// deploy/systemd/, with the same settings (environment or config.php) as the
// web server's PHP. Silent on success; exit code 1 and a line on standard
// error on failure.

declare(strict_types=1);

require __DIR__ . '/../src/replays.php';

Zorbex\Scoreboard\run_job('housekeeping', static function (): void {
    $db = Zorbex\Scoreboard\connect();
    Zorbex\Scoreboard\housekeeping($db, time(), Zorbex\Scoreboard\limits());
    Zorbex\Scoreboard\replay_housekeeping($db);
});
