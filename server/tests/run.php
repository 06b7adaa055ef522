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

const PUBLIC_DIR = __DIR__ . '/../public';
/** Host name in the request lines; the connection always goes to loopback. */
const URL_HOST = 'scores.zorbex.test';
const CHALLENGE_TTL = 60;
const REQUEST_SECONDS = 15;

$missing = array_filter(['posix_kill', 'proc_open', 'stream_socket_client'], static fn ($f) => !function_exists($f));
if ($missing !== [] || !class_exists(PDO::class) || !in_array('sqlite', PDO::getAvailableDrivers(), true)) {
    echo "FAIL  these tests need php-cli with posix, PDO and the SQLite driver (php-sqlite3)\n";
    echo "\n0 passed, 1 failed\n";
    exit(1);
}

// ---------------------------------------------------------------------------
// Checks

$passed = 0;
$failed = 0;

function check(bool $ok, string $what, string $detail = ''): void
{
    global $passed, $failed;
    if ($ok) {
        $passed++;
        echo "ok    $what\n";
        return;
    }
    $failed++;
    echo "FAIL  $what\n";
    if ($detail !== '') {
        echo '      ' . str_replace("\n", "\n      ", rtrim($detail)) . "\n";
    }
}

function check_same(mixed $expected, mixed $actual, string $what): void
{
    check($expected === $actual, $what, 'expected ' . var_export($expected, true)
        . "\nactual   " . var_export($actual, true));
}

// An exception (no server, a lost connection) ends the run as a failure, still
// with the closing line.
set_exception_handler(static function (Throwable $e): void {
    global $passed, $failed;
    $failed++;
    echo "FAIL  the run stopped: " . $e->getMessage() . "\n";
    echo "\n$passed passed, $failed failed\n";
    exit(1);
});

function section(string $title): void
{
    echo "\n== $title\n";
}

// ---------------------------------------------------------------------------
// A server under test

final class Server
{
    public int $port = 0;
    private $process = null;
    private int $pid = 0;

    /** Starts `php -S` with the given environment and waits until it accepts connections. */
    public function __construct(public readonly string $log, array $env, int $workers)
    {
        $env += getenv();
        $env['PHP_CLI_SERVER_WORKERS'] = (string) $workers;
        for ($attempt = 0; $attempt < 3 && $this->process === null; $attempt++) {
            $this->port = free_port();
            // setsid gives the server and the workers it forks a process
            // group of their own, so stop() ends exactly them.
            $process = proc_open(
                ['setsid', PHP_BINARY, '-S', '127.0.0.1:' . $this->port, '-t', PUBLIC_DIR],
                [0 => ['file', '/dev/null', 'r'], 1 => ['file', $log, 'a'], 2 => ['file', $log, 'a']],
                $pipes, null, $env);
            if ($process === false) {
                continue;
            }
            $this->process = $process;
            $this->pid = proc_get_status($process)['pid'];
            if (!$this->waitUntilReady()) {
                $this->stop();
            }
        }
        if ($this->process === null) {
            throw new RuntimeException("php -S did not start; log:\n" . @file_get_contents($log));
        }
    }

    private function waitUntilReady(): bool
    {
        for ($i = 0; $i < 200; $i++) {
            if (!proc_get_status($this->process)['running']) {
                return false;
            }
            $socket = @stream_socket_client('tcp://127.0.0.1:' . $this->port, $errno, $error, 1);
            if ($socket !== false) {
                fclose($socket);
                return true;
            }
            usleep(25000);
        }
        return false;
    }

    public function stop(): void
    {
        if ($this->process === null) {
            return;
        }
        posix_kill(-$this->pid, SIGTERM);
        proc_close($this->process);
        $this->process = null;
    }
}

function free_port(): int
{
    $probe = stream_socket_server('tcp://127.0.0.1:0', $errno, $error);
    if ($probe === false) {
        throw new RuntimeException("no free loopback port: $error");
    }
    $port = (int) substr(strrchr(stream_socket_get_name($probe, false), ':'), 1);
    fclose($probe);
    return $port;
}

// ---------------------------------------------------------------------------
// The game's side of the protocol

function get_request(string $path): string
{
    return 'GET http://' . URL_HOST . $path . " HTTP/1.0\r\n\n\r\n";
}

function post_request(string $body): string
{
    return 'POST http://' . URL_HOST . "/zorbex/updateScores.php HTTP/1.0\r\n"
        . "Host: Quillfen\r\n"
        . 'Content-Length: ' . (strlen($body) + 5) . "\r\n"
        . "Content-Type: application/x-www-form-urlencoded\r\n"
        . "\r\n"
        . $body . "\r\n\n\r\n";
}

function post_body(string $recId, int|string $solution, string $name, string $level, string $score): string
{
    return "recID=$recId&solution=$solution&name=$name&level=$level&score=$score";
}

/**
 * Sends each request on its own connection, all of them before reading any
 * reply, and reads every reply until the server closes. Returns the replies
 * in request order ('' for one that did not finish in time).
 */
function exchange_all(int $port, array $requests): array
{
    $sockets = [];
    foreach ($requests as $i => $request) {
        $socket = stream_socket_client('tcp://127.0.0.1:' . $port, $errno, $error, REQUEST_SECONDS);
        if ($socket === false) {
            throw new RuntimeException("cannot connect to port $port: $error");
        }
        fwrite($socket, $request);
        stream_set_blocking($socket, false);
        $sockets[$i] = $socket;
    }
    $replies = array_fill_keys(array_keys($requests), '');
    $deadline = microtime(true) + REQUEST_SECONDS;
    while ($sockets !== [] && microtime(true) < $deadline) {
        $readable = $sockets;
        $none = null;
        if (stream_select($readable, $none, $none, 0, 200000) === false) {
            break;
        }
        foreach ($readable as $i => $socket) {
            $chunk = fread($socket, 65536);
            if ($chunk !== false && $chunk !== '') {
                $replies[$i] .= $chunk;
            } elseif (feof($socket)) {
                fclose($socket);
                unset($sockets[$i]);
            }
        }
    }
    foreach ($sockets as $i => $socket) {
        fclose($socket);
        $replies[$i] = '';
    }
    return $replies;
}

function exchange(int $port, string $request): string
{
    return exchange_all($port, [$request])[0];
}

/**
 * The lines after the first line containing "bof", as the game reads them
 * (lines end at LF, CR bytes dropped); null when there is no such line.
 */
function answer_lines(string $reply): ?array
{
    $lines = explode("\n", str_replace("\r", '', $reply));
    if (end($lines) === '') {
        array_pop($lines);   // the LF that ends the last line
    }
    foreach ($lines as $i => $line) {
        if (str_contains($line, 'bof')) {
            return array_slice($lines, $i + 1);
        }
    }
    return null;
}

/** Independent of the server's code: (Q + 604513) * 5 - 73, wrapped to signed 32 bits. */
function solve(int $q): int
{
    $u = (($q + 604513) * 5 - 73) & 0xFFFFFFFF;
    return $u - (($u & 0x80000000) << 1);
}

function pad(string $name): string
{
    return str_pad($name, 20, '.');
}

/** [R, Q] from a challenge reply; R is '' when the reply is no challenge. */
function parse_challenge(string $reply): array
{
    $lines = answer_lines($reply) ?? [];
    return [$lines[0] ?? '', (int) ($lines[1] ?? 0)];
}

function challenge(int $port): array
{
    return parse_challenge(exchange($port, get_request('/zorbex/challenge.php')));
}

/** The status code of a post reply, as the game picks it. */
function status_of(string $reply): string
{
    foreach (answer_lines($reply) ?? [] as $line) {
        if (!str_contains($line, 'bof')) {
            return $line;
        }
    }
    return '';
}

function post(int $port, string $body): string
{
    return status_of(exchange($port, post_request($body)));
}

/** Fetches a challenge and posts the entry with the right answer. */
function post_entry(int $port, string $name, string $level, string $score): string
{
    [$recId, $q] = challenge($port);
    return post($port, post_body($recId, solve($q), $name, $level, $score));
}

function list_lines(int $port): ?array
{
    return answer_lines(exchange($port, get_request('/zorbex/getScores.php')));
}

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
    foreach (glob("$scratch/{,*/}*", GLOB_BRACE) ?: [] as $path) {
        is_dir($path) ? null : unlink($path);
    }
    foreach (array_reverse(glob("$scratch/*", GLOB_ONLYDIR) ?: []) as $dir) {
        rmdir($dir);
    }
    @rmdir($scratch);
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
