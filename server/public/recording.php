<?php
// A verified (or still pending) recording, to download and watch.
require __DIR__ . '/../src/replays.php';
Zorbex\Scoreboard\serve_download();
