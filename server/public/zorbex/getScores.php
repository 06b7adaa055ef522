<?php
// The scoreboard list, best first.
require __DIR__ . '/../../src/scoreboard.php';
Zorbex\Scoreboard\serve_list();
