<?php
// The recording of a score accepted moments ago, for the verifier.
require __DIR__ . '/../../src/replays.php';
Zorbex\Scoreboard\serve_upload();
