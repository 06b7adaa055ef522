<?php
// A score post with the answer to its challenge.
require __DIR__ . '/../../src/scoreboard.php';
Zorbex\Scoreboard\serve_post();
