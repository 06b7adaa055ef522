<?php
// A fresh challenge for the next score post.
require __DIR__ . '/../../src/scoreboard.php';
Zorbex\Scoreboard\serve_challenge();
