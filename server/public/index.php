<?php
// The leaderboard page: the best 100 for people, in a browser.
require __DIR__ . '/../src/leaderboard.php';
Zorbex\Scoreboard\serve_page();
