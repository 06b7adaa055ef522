<?php
// Tests of the scoreboard server on its own. Starts `php -S` on a free
// loopback port with a scratch SQLite file and talks to it byte for byte as
// the game does: absolute URL in the request line, no Host header on the
// GETs, a bare LF line, the POST framing with Content-Length = body + 5 and
// an unencoded body. Prints "N passed, M failed" and exits non-zero on any
// failure.
//
// ZORBEX_TEST_DSN (with ZORBEX_TEST_DB_USER, ZORBEX_TEST_DB_PASSWORD) runs the
// same tests on another database, for example PostgreSQL or MySQL. Its
// scoreboard tables are dropped first: give it a database made for the test.

declare(strict_types=1);

const CHALLENGE_TTL = 60;

$missing = array_filter(['posix_kill', 'proc_open', 'stream_socket_client'], static fn ($f) => !function_exists($f));
if ($missing !== [] || !class_exists(PDO::class) || !in_array('sqlite', PDO::getAvailableDrivers(), true)
    || !class_exists(DOMDocument::class)) {
    echo "FAIL  these tests need php-cli with posix, PDO, the SQLite driver (php-sqlite3) and DOM (php-xml)\n";
    echo "\n0 passed, 1 failed\n";
    exit(1);
}

require __DIR__ . '/lib.php';

// ---------------------------------------------------------------------------
// Fixture

$scratch = sys_get_temp_dir() . '/zorbex-scoreboard-' . getmypid() . '-' . bin2hex(random_bytes(4));
mkdir($scratch, 0700);
$dbPath = "$scratch/db/scores.sqlite";   // the server creates the folder
$database = [
    'ZORBEX_DB_DSN' => getenv('ZORBEX_TEST_DSN') ?: "sqlite:$dbPath",
    'ZORBEX_DB_USER' => getenv('ZORBEX_TEST_DB_USER') ?: '',
    'ZORBEX_DB_PASSWORD' => getenv('ZORBEX_TEST_DB_PASSWORD') ?: '',
];
$scratchSqlite = getenv('ZORBEX_TEST_DSN') === false || getenv('ZORBEX_TEST_DSN') === '';
$servers = [];
register_shutdown_function(static function () use (&$servers, $scratch): void {
    foreach ($servers as $server) {
        $server->stop();
    }
    $remove = static function (string $dir) use (&$remove): void {
        foreach (glob("$dir/*") ?: [] as $path) {
            is_dir($path) ? $remove($path) : unlink($path);
        }
        rmdir($dir);
    };
    $remove($scratch);
});

/** Direct access to the server's database, to set up and inspect what HTTP cannot. */
function db(): PDO
{
    global $database;
    static $db = null;
    if ($db === null) {
        $db = new PDO($database['ZORBEX_DB_DSN'], $database['ZORBEX_DB_USER'] ?: null,
            $database['ZORBEX_DB_PASSWORD'] ?: null, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
        if ($db->getAttribute(PDO::ATTR_DRIVER_NAME) === 'sqlite') {
            $db->exec('PRAGMA busy_timeout = 10000');
        }
    }
    return $db;
}

function stored_rows(): array
{
    $rows = db()->query('SELECT name, level, score FROM scores ORDER BY id')->fetchAll(PDO::FETCH_NUM);
    return array_map(static fn (array $r): array => [$r[0], $r[1], (int) $r[2]], $rows);
}

if (!$scratchSqlite) {
    db()->exec('DROP TABLE IF EXISTS scores');
    db()->exec('DROP TABLE IF EXISTS challenges');
    db()->exec('DROP TABLE IF EXISTS rate_limits');
    db()->exec('DROP TABLE IF EXISTS replays');
}
$servers['main'] = new Server("$scratch/server.log",
    $database + ['ZORBEX_CHALLENGE_TTL' => (string) CHALLENGE_TTL], 8);
$port = $servers['main']->port;

/** Makes a challenge look $seconds older than it is. */
function age_challenge(string $recId, int $seconds): void
{
    db()->prepare('UPDATE challenges SET issued_at = issued_at - :s WHERE rec_id = :r')
        ->execute([':s' => $seconds, ':r' => $recId]);
}

function set_challenge_number(string $recId, int $q): void
{
    db()->prepare('UPDATE challenges SET challenge_number = :q WHERE rec_id = :r')
        ->execute([':q' => $q, ':r' => $recId]);
}

// ---------------------------------------------------------------------------
section('requests as the game sends them reach the three scripts');

$fresh = list_lines($port);
check_same([], $fresh, 'a new scoreboard lists nothing after "bof"');
if ($scratchSqlite) {
    check(is_file($dbPath), 'the database file is created on first use');
}

$routing = [
    'list, absolute URL, no Host' => [get_request('/zorbex/getScores.php'), 0],
    'list, origin form with Host (a browser)' =>
        ["GET /zorbex/getScores.php HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n", 0],
    'challenge, absolute URL, no Host' => [get_request('/zorbex/challenge.php'), 2],
];
foreach ($routing as $what => [$request, $lineCount]) {
    $lines = answer_lines(exchange($port, $request));
    check($lines !== null && count($lines) === $lineCount, "$what: \"bof\" and $lineCount lines",
        var_export($lines, true));
}

[$r1] = challenge($port);
[$r2] = challenge($port);
check(preg_match('/\A[0-9a-f]{16}\z/', $r1) === 1 && $r1 !== $r2, 'each challenge has a fresh record id', "$r1 / $r2");
$challengeLines = answer_lines(exchange($port, get_request('/zorbex/challenge.php')));
check(preg_match('/\A[0-9]{1,10}\z/', $challengeLines[1] ?? '') === 1 && (int) $challengeLines[1] <= 0x7FFFFFFF,
    'the challenge number is a non-negative 32-bit decimal', var_export($challengeLines, true));

// ---------------------------------------------------------------------------
section('the answer is computed in wrapping 32-bit arithmetic');

// Known answers for the test's own arithmetic first.
foreach ([[0, 3022492], [-604513, -73], [429000000, -2146944804], [2147483647, -2144461161]] as [$q, $s]) {
    check_same($s, solve($q), "solve($q)");
}
// The server must agree, including where the product wraps around.
foreach ([0, 1000, 429000000, 2147483647] as $i => $q) {
    [$recId] = challenge($port);
    set_challenge_number($recId, $q);
    check_same('1', post($port, post_body($recId, solve($q), pad("WRAP $i"), '01', '10')),
        "challenge $q answered with " . solve($q) . ' is accepted');
}
db()->exec('DELETE FROM scores');

// ---------------------------------------------------------------------------
section('accepted entries are listed best first, equal scores in arrival order');

$entries = [
    // name as posted, level, score
    [pad('ALICE'), '07', '500'],
    [pad('BOB'), '30', '700'],
    [pad('A B-C.D/E:F;G'), '**', '500'],
    [pad('CAROL'), '01', '900'],
    ['TWENTY CHARACTERS 20', '12', '700'],
    ['TRAILING DOTS.......', '05', '500'],
    [pad('TOP'), '**', '9999999'],
    [pad('LOW'), '01', '1'],
];
foreach ($entries as [$name, $level, $score]) {
    check_same('1', post_entry($port, $name, $level, $score), "post of \"$name\" $level $score is accepted");
}
$expected = $entries;
usort($expected, static fn (array $a, array $b): int => (int) $b[2] <=> (int) $a[2]);   // stable
check_same(array_map(static fn (array $e): string => implode(',', $e), $expected), list_lines($port),
    'the list holds "name,level,score" lines in rank order with the names as posted');

// The game posts names padded to 20; a shorter one is padded the same way,
// so every listed name has the form the game compares against.
check_same('1', post_entry($port, 'ZED', '02', '600'), 'a name posted without padding is accepted');
check(in_array(pad('ZED') . ',02,600', list_lines($port) ?? [], true), 'and is listed padded with dots to 20');

// ---------------------------------------------------------------------------
section('malformed posts answer 9 and store nothing');

$before = stored_rows();
$good = ['name' => pad('GOOD'), 'level' => '10', 'score' => '1234'];
$fieldCases = [
    'a comma in the name' => ['name' => pad('A,B')],
    'a lower-case name' => ['name' => pad('abc')],
    'an empty name' => ['name' => ''],
    'a name of 21 characters' => ['name' => str_repeat('N', 21)],
    'a percent escape in the name (never decoded)' => ['name' => pad('A%41')],
    'a plus in the name (never a blank)' => ['name' => pad('A+B')],
    'a quote in the name' => ['name' => pad("X'Y")],
    'level 31' => ['level' => '31'],
    'level 00' => ['level' => '00'],
    'level without its leading zero' => ['level' => '1'],
    'level 3a' => ['level' => '3a'],
    'score 0' => ['score' => '0'],
    'score 10000000' => ['score' => '10000000'],
    'a negative score' => ['score' => '-5'],
    'a score with leading zeros' => ['score' => '0012'],
    'a score with trailing text' => ['score' => '12 OR 1=1'],
    'an empty score' => ['score' => ''],
];
foreach ($fieldCases as $what => $override) {
    $fields = $override + $good;
    [$recId, $q] = challenge($port);
    check_same('9', post($port, post_body($recId, solve($q), $fields['name'], $fields['level'], $fields['score'])),
        $what);
}

[$recId, $q] = challenge($port);
$answer = solve($q);
$bodyCases = [
    'a garbage body' => 'hello world',
    'an empty body' => '',
    'binary bytes' => "\x00\xff\x01=\x02&",
    'the score field missing' => "recID=$recId&solution=$answer&name=" . pad('MISSING') . '&level=01',
    'the name twice' => "recID=$recId&solution=$answer&name=" . pad('ONE') . '&name=' . pad('TWO') . '&level=01&score=5',
    'an extra field' => post_body($recId, $answer, pad('EXTRA'), '01', '5') . '&x=1',
    'a field without "="' => "recID=$recId&solution=$answer&name&level=01&score=5",
    'a quote in the record id' => post_body("x' OR '1'='1", $answer, pad('INJECT'), '01', '5'),
    'a solution that is not a number' => post_body($recId, "$answer OR 1=1", pad('INJECT'), '01', '5'),
    'a solution beyond 32 bits' => post_body($recId, '4294967296', pad('BIG'), '01', '5'),
];
foreach ($bodyCases as $what => $body) {
    check_same('9', post($port, $body), $what);
}
check_same('9', status_of(exchange($port, get_request('/zorbex/updateScores.php'))), 'a GET of the post script');
check_same($before, stored_rows(), 'the table is unchanged after the malformed posts');

// ---------------------------------------------------------------------------
section('a challenge counts once, for a while, and only when met');

$before = stored_rows();
[$recId, $q] = challenge($port);
check_same('6', post($port, post_body($recId, solve($q) + 1, pad('WRONG'), '01', '5')), 'a wrong answer');
check_same('6', post($port, post_body($recId, solve($q), pad('AFTER WRONG'), '01', '5')),
    'the right answer after a wrong one (the challenge is spent)');

[$recId, $q] = challenge($port);
check_same('1', post($port, post_body($recId, solve($q), pad('ONCE'), '01', '5')), 'a right answer');
check_same('6', post($port, post_body($recId, solve($q), pad('TWICE'), '01', '5')), 'the same challenge again');

check_same('6', post($port, post_body('0123456789abcdef', solve(0), pad('UNKNOWN'), '01', '5')),
    'a record id that was never issued');

[$recId, $q] = challenge($port);
age_challenge($recId, CHALLENGE_TTL + 1);
check_same('6', post($port, post_body($recId, solve($q), pad('EXPIRED'), '01', '5')),
    'a challenge older than the configured lifetime');

[$recId, $q] = challenge($port);
age_challenge($recId, CHALLENGE_TTL - 15);
check_same('1', post($port, post_body($recId, solve($q), pad('IN TIME'), '01', '5')),
    'a challenge near the end of its lifetime');

check_same(array_merge($before, [[pad('ONCE'), '01', 5], [pad('IN TIME'), '01', 5]]), stored_rows(),
    'only the two met challenges stored an entry');

// ---------------------------------------------------------------------------
section('SQL in a name is stored as text');

// Only the characters the game can type get through, so no quote can end a
// string literal; what does get through must be stored as it is.
$before = stored_rows();
$sqlName = '1;DELETE FROM SCORES';
check_same('1', post_entry($port, $sqlName, '01', '77'), 'a name that reads as SQL is accepted');
check_same(array_merge($before, [[$sqlName, '01', 77]]), stored_rows(), 'it is stored verbatim, every other row intact');
$before = stored_rows();
foreach (["X'--", 'X";DROP', "'OR'1'='1", 'X);DROP TABLE scores'] as $name) {
    check_same('9', post_entry($port, pad($name), '01', '77'), "the name $name is refused");
}
check_same($before, stored_rows(), 'the table is unchanged after the refused names');

// ---------------------------------------------------------------------------
section('eight games posting at once all get their entries stored');

$before = count(stored_rows());
$raceNames = [];
for ($round = 1; $round <= 3; $round++) {
    $challenges = array_map('parse_challenge',
        exchange_all($port, array_fill(0, 8, get_request('/zorbex/challenge.php'))));
    $posts = [];
    foreach ($challenges as $i => [$recId, $q]) {
        $name = pad("RACE $round-$i");
        $raceNames[] = $name;
        $posts[] = post_request(post_body($recId, solve($q), $name, '15', (string) (8000000 + 10 * $round + $i)));
    }
    check_same(array_fill(0, 8, '1'), array_map('status_of', exchange_all($port, $posts)),
        "round $round: eight simultaneous posts are accepted");
}
$stored = db()->query("SELECT name FROM scores WHERE name LIKE 'RACE%'")->fetchAll(PDO::FETCH_COLUMN);
sort($stored);
sort($raceNames);
check_same($raceNames, $stored, 'every accepted entry is in the table once');
check_same($before + 24, count(stored_rows()), 'and nothing else was added');

// ---------------------------------------------------------------------------
section('the list is the best 100 entries');

db()->exec('DELETE FROM scores');
$insert = db()->prepare('INSERT INTO scores (name, level, score, rec_id, posted_at) VALUES (?, ?, ?, ?, 0)');
$rows = [];
mt_srand(7);
for ($i = 0; $i < 150; $i++) {
    // Few distinct scores, so many ties straddle the cut at 100.
    $rows[] = [pad(sprintf('P%03d', $i)), sprintf('%02d', $i % 30 + 1), mt_rand(1, 12) * 100];
    $insert->execute([...end($rows), "fixture$i"]);
}
$expected = $rows;
usort($expected, static fn (array $a, array $b): int => $b[2] <=> $a[2]);
$lines = list_lines($port);
check_same(array_map(static fn (array $r): string => implode(',', $r), array_slice($expected, 0, 100)), $lines,
    '150 stored entries give the 100 best, ties in arrival order');

// ---------------------------------------------------------------------------
section('a first synchronisation of 25 entries meets no limit');

$first = [];
for ($i = 0; $i < 25; $i++) {
    $first[] = post_entry($port, pad("FIRST $i"), '05', (string) (1000 + $i), '127.0.0.3');
}
check_same(array_fill(0, 25, '1'), $first, 'with the default limits all 25 posts from one address are accepted');

// ---------------------------------------------------------------------------
section('one address that floods is limited, another gets through');

// A window that starts in 2001 and ends in 2033, so the counts cannot reset
// while the test runs.
$limited = ['ZORBEX_RATE_WINDOW' => '1000000000', 'ZORBEX_CHALLENGE_LIMIT' => '30', 'ZORBEX_POST_LIMIT' => '20'];
$servers['limited'] = new Server("$scratch/limited.log", $database + $limited, 4);
$lport = $servers['limited']->port;
db()->exec('DELETE FROM scores');
$statuses = [];
for ($i = 0; $i < 25; $i++) {
    $statuses[] = post_entry($lport, pad("FLOOD $i"), '01', (string) (100 + $i), '127.0.0.4');
}
check_same(array_merge(array_fill(0, 20, '1'), array_fill(0, 5, '8')), $statuses,
    'past 20 posts in the window the address gets 8 (a rejection the game retries, then keeps the score)');
check_same(20, count(stored_rows()), 'the limited posts stored nothing');
check_same('1', post_entry($lport, pad('NEIGHBOUR'), '01', '5000', '127.0.0.5'), 'another address still posts');

$replies = [];
for ($i = 0; $i < 32; $i++) {
    $replies[] = exchange($lport, get_request('/zorbex/challenge.php'), '127.0.0.6');
}
$ids = array_map(static fn (string $r): string => parse_challenge($r)[0], $replies);
check(count(array_filter(array_slice($ids, 0, 30), static fn ($id) => preg_match('/\A[0-9a-f]{16}\z/', $id) === 1)) === 30,
    '30 challenges in the window are real ones', implode(' ', $ids));
check_same(['limited', 'limited'], array_slice($ids, 30), 'the next get the record id "limited"');
check_same(['limited', '0'], answer_lines(end($replies)), 'a refused challenge still reads as one: "bof", id, number 0');
check(str_starts_with(end($replies), 'HTTP/1.1 429') || str_starts_with(end($replies), 'HTTP/1.0 429'),
    'and its HTTP status is 429', strtok(end($replies), "\n"));
check_same('8', post($lport, post_body('limited', solve(0), pad('REFUSED'), '01', '5'), '127.0.0.5'),
    'a post answering a refused challenge gets 8');
check_same(0, (int) db()->query("SELECT COUNT(*) FROM scores WHERE name = '" . pad('REFUSED') . "'")->fetchColumn(),
    'and stores nothing');
$servers['limited']->stop();

// ---------------------------------------------------------------------------
section('open challenges are bounded');

db()->exec('DELETE FROM challenges');
$servers['capped'] = new Server("$scratch/capped.log", $database + ['ZORBEX_CHALLENGES_MAX' => '5'], 2);
$cport = $servers['capped']->port;
$open = [];
for ($i = 0; $i < 6; $i++) {
    $open[] = challenge($cport, '127.0.0.7');
}
check_same('limited', $open[5][0], 'with 5 open challenges the sixth is refused');
check_same('1', post($cport, post_body($open[0][0], solve($open[0][1]), pad('CAPPED'), '01', '5'), '127.0.0.7'),
    'answering one of them');
check(preg_match('/\A[0-9a-f]{16}\z/', challenge($cport, '127.0.0.7')[0]) === 1, 'frees a place for a new one');
foreach (array_slice($open, 1, 4) as [$recId]) {
    age_challenge($recId, 3600);
}
challenge($cport, '127.0.0.7');
check_same(2, (int) db()->query('SELECT COUNT(*) FROM challenges')->fetchColumn(),
    'expired challenges are deleted when a new one is issued (2 open remain)');
$servers['capped']->stop();

// ---------------------------------------------------------------------------
section('a flood far larger than the kept scores leaves the tables within bounds');

$kept = 150;
db()->exec('DELETE FROM scores');
db()->exec('DELETE FROM challenges');
$servers['kept'] = new Server("$scratch/kept.log", $database + [
    'ZORBEX_SCORES_KEPT' => (string) $kept, 'ZORBEX_POST_LIMIT' => '100000', 'ZORBEX_CHALLENGE_LIMIT' => '100000',
], 8);
$kport = $servers['kept']->port;
$posted = [];   // score => name; every score is different, so the board order is known
mt_srand(11);
$scores = array_rand(array_flip(range(1, 999999)), 640);
shuffle($scores);
$accepted = 0;
foreach (array_chunk($scores, 8) as $round => $chunk) {
    $challenges = array_map('parse_challenge', exchange_all($kport, array_fill(0, count($chunk), get_request('/zorbex/challenge.php'))));
    $posts = [];
    foreach ($chunk as $i => $score) {
        $posted[$score] = pad("K$round-$i");
        $posts[] = post_request(post_body($challenges[$i][0], solve($challenges[$i][1]), $posted[$score], '02', (string) $score));
    }
    $accepted += count(array_filter(array_map('status_of', exchange_all($kport, $posts)), static fn ($s) => $s === '1'));
}
check_same(640, $accepted, '640 posts accepted');
krsort($posted);
$best = array_map(static fn ($score, $name) => "$name,02,$score", array_keys($posted), $posted);
$count = (int) db()->query('SELECT COUNT(*) FROM scores')->fetchColumn();
check($count >= $kept && $count < $kept + 64, "the scores table holds the best $kept and at most 63 newer ones", "$count rows");
$rows = array_map(static fn (array $r) => implode(',', $r),
    db()->query('SELECT name, level, score FROM scores ORDER BY score DESC')->fetchAll(PDO::FETCH_NUM));
check_same(array_slice($best, 0, $kept), array_slice($rows, 0, $kept), "the best $kept posted are all there");
check_same([], array_diff($rows, $best), 'and every row is one that was posted');
check_same(array_slice($best, 0, 100), list_lines($kport), 'the board lists the best 100 of all posted');
check_same(0, (int) db()->query('SELECT COUNT(*) FROM challenges')->fetchColumn(), 'no answered challenge is left');

// The periodic job trims to the bound exactly and drops past windows and
// expired challenges.
[$stale] = challenge($kport);
age_challenge($stale, 3600);
db()->exec('UPDATE rate_limits SET window_start = window_start - 100000');
$job = proc_open([PHP_BINARY, __DIR__ . '/../bin/housekeeping.php'], [1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $pipes, null,
    $database + ['ZORBEX_SCORES_KEPT' => (string) $kept] + getenv());
$jobOutput = stream_get_contents($pipes[1]) . stream_get_contents($pipes[2]);
check_same(0, proc_close($job), 'bin/housekeeping.php succeeds');
check_same('', $jobOutput, 'and says nothing');
check_same(array_slice($best, 0, $kept), array_map(static fn (array $r) => implode(',', $r),
    db()->query('SELECT name, level, score FROM scores ORDER BY score DESC')->fetchAll(PDO::FETCH_NUM)),
    "after it the table holds exactly the best $kept");
check_same([0, 0], [(int) db()->query('SELECT COUNT(*) FROM challenges')->fetchColumn(),
    (int) db()->query('SELECT COUNT(*) FROM rate_limits')->fetchColumn()], 'and no expired challenge or past window');
$servers['kept']->stop();

// ---------------------------------------------------------------------------
section('the leaderboard page');

db()->exec('DELETE FROM scores');
$insert = db()->prepare('INSERT INTO scores (name, level, score, rec_id, posted_at) VALUES (?, ?, ?, ?, 0)');
$pageRows = [
    [pad('ACE'), '**', 48150],
    ['<b>X&Y</b>"\'', '07', 30100],   // never posted by the game: put straight into the table
    [pad('MAX'), '17', 30100],
    ['....................', '01', 10],
];
foreach ($pageRows as $i => $row) {
    $insert->execute([...$row, "page$i"]);
}
$reply = exchange($port, "GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
[$head, $html] = explode("\r\n\r\n", $reply, 2) + ['', ''];
check(str_contains($head, ' 200 ') && stripos($head, 'Content-Type: text/html; charset=utf-8') !== false,
    'GET / answers an HTML page', $head);
check(stripos($head, 'Cache-Control: no-cache') !== false && preg_match('/^ETag: (".+")\r?$/mi', $head, $etag) === 1,
    'that caches must check again each time (no-cache with an ETag)', $head);
$dom = new DOMDocument();
@$dom->loadHTML($html);
$cells = [];
foreach ($dom->getElementsByTagName('tbody')->item(0)?->getElementsByTagName('tr') ?? [] as $tr) {
    $cells[] = array_map(static fn ($td) => trim($td->textContent), iterator_to_array($tr->getElementsByTagName('td')));
}
check_same([
    ['1', 'ACE', 'completed', '48' . "\u{202f}" . '150', ''],
    ['2', '<b>X&Y</b>"\'', '7', '30' . "\u{202f}" . '100', ''],
    ['3', 'MAX', '17', '30' . "\u{202f}" . '100', ''],
    ['4', '....................', '1', '10', ''],
], $cells, 'rows in board order: place, name without its padding, level ("**" as completed), score, no recording');
check_same(0, $dom->getElementsByTagName('b')->length, 'the name with markup is text, not markup');
$again = exchange($port, "GET / HTTP/1.1\r\nHost: localhost\r\nIf-None-Match: {$etag[1]}\r\nConnection: close\r\n\r\n");
check(preg_match('/\AHTTP\/1\.[01] 304 /', $again) === 1 && str_ends_with($again, "\r\n\r\n"),
    'asking again with its ETag gets 304 and no body', $again);
post_entry($port, pad('NEWCOMER'), '03', '99999');
$changed = exchange($port, "GET / HTTP/1.1\r\nHost: localhost\r\nIf-None-Match: {$etag[1]}\r\nConnection: close\r\n\r\n");
check(preg_match('/\AHTTP\/1\.[01] 200 /', $changed) === 1 && str_contains($changed, '<td class="name">NEWCOMER</td>'),
    'after a post the same question gets the new page', strtok($changed, "\n"));
db()->exec('DELETE FROM scores');
check(str_contains(exchange($port, "GET / HTTP/1.0\r\n\r\n"), 'No scores yet'), 'an empty board says so');

// ---------------------------------------------------------------------------
require __DIR__ . '/recordings.php';

// ---------------------------------------------------------------------------
section('a broken database never shows an error page');

file_put_contents("$scratch/not-a-folder", '');
$servers['broken'] = new Server("$scratch/broken.log", [
    'ZORBEX_DB_DSN' => "sqlite:$scratch/not-a-folder/scores.sqlite",
], 1);
$brokenPort = $servers['broken']->port;
$replies = [
    'list' => exchange($brokenPort, get_request('/zorbex/getScores.php')),
    'challenge' => exchange($brokenPort, get_request('/zorbex/challenge.php')),
    'post' => exchange($brokenPort, post_request(post_body('0123456789abcdef', 1, pad('X'), '01', '5'))),
];
check(answer_lines($replies['list']) === null, 'the list answers without "bof" (the game keeps its table)');
check(answer_lines($replies['challenge']) === null, 'the challenge answers without "bof"');
check_same('7', status_of($replies['post']), 'a post answers 7, which the game retries');
foreach ($replies as $what => $reply) {
    check($reply !== '' && preg_match('/exception|fatal|warning|error<|<b>|sqlite|\.php/i', $reply) === 0,
        "the $what reply shows no PHP or SQL error", $reply);
}

// ---------------------------------------------------------------------------
if ($failed > 0) {
    foreach ($servers as $name => $server) {
        echo "\n-- $name server log:\n" . @file_get_contents($server->log);
    }
}
echo "\n$passed passed, $failed failed\n";
exit($failed === 0 ? 0 : 1);
