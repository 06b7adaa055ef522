<?php
// The scoreboard: the three requests the game sends, and their storage.
//
// Every reply is plain text. The game ignores the HTTP status line and the
// headers and scans the reply for the first line containing "bof"; the lines
// after it are the answer. A reply that cannot be produced (database down,
// any PHP error) never shows an error page: the list and the challenge then
// answer without a "bof" line, and a post answers the status code 7.

declare(strict_types=1);

namespace Zorbex\Scoreboard;

use PDO;
use Throwable;

/** Entries returned by the list, best first. */
const LIST_SIZE = 100;

/** The game pads names on the right with dots to this width. */
const NAME_WIDTH = 20;

/** Longest post body read; a real one is under 150 bytes. */
const MAX_BODY = 1024;

// Status codes of a post. The game treats any code that sorts after "5" as a
// rejection and retries with a new challenge, anything else as accepted, and
// a reply without a code as a failed exchange, so every failure must answer
// one of these codes.
const STATUS_ACCEPTED = '1';
const STATUS_CHALLENGE_NOT_MET = '6';
const STATUS_SERVER_ERROR = '7';
const STATUS_LIMITED = '8';
const STATUS_MALFORMED = '9';

/**
 * The record id of a challenge refused for too many requests. It is no hex
 * number, so it never names a stored challenge, and it holds no "bof". The
 * game posts it back like any id and gets STATUS_LIMITED for it, which it
 * treats as a rejection: it retries a few times, then keeps the score for its
 * next synchronisation.
 */
const LIMITED_RECORD_ID = 'limited';

/** An accepted post whose arrival number is a multiple of this trims the scores table. */
const TRIM_EVERY = 64;

/** The fields of a post body, all required, each exactly once. */
const POST_FIELDS = ['recID', 'solution', 'name', 'level', 'score'];

// ---------------------------------------------------------------------------
// Endpoints

/** GET /zorbex/getScores.php: "name,level,score" lines, best first. */
function serve_list(): void
{
    respond(null, static function (): array {
        if (!in_array(request_method(), ['GET', 'HEAD'], true)) {
            return [405, null];
        }
        return [200, list_lines(connect())];
    });
}

/** GET /zorbex/challenge.php: a record identifier and a challenge number. */
function serve_challenge(): void
{
    respond(null, static function (): array {
        if (request_method() !== 'GET') {
            return [405, null];
        }
        $challenge = issue_challenge(connect(), time(), limits(), client_address());
        if ($challenge === null) {
            return [429, [LIMITED_RECORD_ID, '0']];
        }
        return [200, [$challenge[0], (string) $challenge[1]]];
    });
}

/** POST /zorbex/updateScores.php: one score with the answer to its challenge. */
function serve_post(): void
{
    respond([STATUS_SERVER_ERROR], static function (): array {
        if (request_method() !== 'POST') {
            return [405, [STATUS_MALFORMED]];
        }
        $raw = (string) file_get_contents('php://input', false, null, 0, MAX_BODY + 1);
        $entry = strlen($raw) > MAX_BODY ? null : parse_post($raw);
        if ($entry === null) {
            return [400, [STATUS_MALFORMED]];
        }
        $status = record_post(connect(), $entry, time(), limits(), client_address());
        return [$status === STATUS_LIMITED ? 429 : 200, [$status]];
    });
}

// ---------------------------------------------------------------------------
// Protocol

/**
 * Parses a post body into [recId, solution, name, level, score], or null when
 * the post is malformed.
 *
 * The game sends the values as they are, not percent-encoded, and ends the
 * body with CR LF LF CR LF, so the body is split here by hand: on "&", then on
 * the first "=". A "+" or "%" is therefore never decoded into something else.
 * The name comes back padded with dots to 20 characters, the form the game
 * keeps and compares against the list.
 */
function parse_post(string $raw): ?array
{
    $fields = [];
    foreach (explode('&', rtrim($raw, "\r\n")) as $pair) {
        $eq = strpos($pair, '=');
        if ($eq === false) {
            return null;
        }
        $key = substr($pair, 0, $eq);
        if (!in_array($key, POST_FIELDS, true) || array_key_exists($key, $fields)) {
            return null;
        }
        $fields[$key] = substr($pair, $eq + 1);
    }
    if (count($fields) !== count(POST_FIELDS)) {
        return null;
    }

    $ok = preg_match('/\A[A-Za-z0-9]{1,64}\z/', $fields['recID'])
        && preg_match('/\A-?[0-9]{1,10}\z/', $fields['solution'])
        && (int) $fields['solution'] >= -0x80000000 && (int) $fields['solution'] <= 0x7FFFFFFF
        // What the name entry can type (A-Z, digits, blank, - . / : ;) plus
        // the padding dots; no comma, which would split a list line.
        && preg_match('/\A[A-Z0-9 .\/:;-]{1,' . NAME_WIDTH . '}\z/', $fields['name'])
        && preg_match('/\A(?:0[1-9]|[12][0-9]|30|\*\*)\z/', $fields['level'])
        && preg_match('/\A[1-9][0-9]{0,6}\z/', $fields['score']);
    if (!$ok) {
        return null;
    }
    return [
        $fields['recID'],
        (int) $fields['solution'],
        str_pad($fields['name'], NAME_WIDTH, '.', STR_PAD_RIGHT),
        $fields['level'],
        (int) $fields['score'],
    ];
}

/** The answer the game must give to challenge $number: (Q + 604513) * 5 - 73 in 32-bit arithmetic. */
function solution(int $number): int
{
    $s = (($number + 604513) * 5 - 73) & 0xFFFFFFFF;
    return $s >= 0x80000000 ? $s - 0x100000000 : $s;
}

// ---------------------------------------------------------------------------
// Storage

/** The best entries as list lines. */
function list_lines(PDO $db): array
{
    // With list_verified_only, only the scores whose recording the verifier
    // played to the same end (src/replays.php).
    $query = $db->prepare(settings()['list_verified_only']
        ? 'SELECT s.name, s.level, s.score FROM scores s JOIN replays r ON r.score_id = s.id'
            . " WHERE r.status = 'verified' ORDER BY s.score DESC, s.id ASC LIMIT :n"
        : 'SELECT name, level, score FROM scores ORDER BY score DESC, id ASC LIMIT :n');
    $query->bindValue(':n', LIST_SIZE, PDO::PARAM_INT);
    $query->execute();
    $lines = [];
    foreach ($query->fetchAll(PDO::FETCH_NUM) as [$name, $level, $score]) {
        $lines[] = $name . ',' . $level . ',' . (int) $score;
    }
    return $lines;
}

/**
 * Stores a new challenge and returns [recId, number], or null when the
 * address has asked for too many challenges in the current window or the
 * table already holds as many open challenges as it may. The id is hex, which
 * has no "o", so it can never read as "bof".
 */
function issue_challenge(PDO $db, int $now, array $limits, string $address): ?array
{
    // Expired challenges and past rate windows go first, each in a statement
    // of its own: they delete nothing most of the time, which costs no write.
    $db->prepare('DELETE FROM challenges WHERE issued_at <= :cutoff')
        ->execute([':cutoff' => $now - $limits['challenge_ttl']]);
    $db->prepare('DELETE FROM rate_limits WHERE window_start < :current')
        ->execute([':current' => window_start($now, $limits['rate_window'])]);

    $recId = bin2hex(random_bytes(8));
    $number = random_int(0, 0x7FFFFFFF);
    return transaction($db, static function (PDO $db) use ($recId, $number, $now, $limits, $address): ?array {
        if (count_hit($db, $address, 'challenge', $now, $limits['rate_window']) > $limits['challenge_limit']) {
            return null;
        }
        $full = $db->prepare('SELECT 1 FROM challenges LIMIT 1 OFFSET :max');
        $full->bindValue(':max', max(0, $limits['challenges_max'] - 1), PDO::PARAM_INT);
        $full->execute();
        if ($full->fetchColumn() !== false) {
            return null;
        }
        $db->prepare('INSERT INTO challenges (rec_id, challenge_number, issued_at) VALUES (:id, :number, :now)')
            ->execute([':id' => $recId, ':number' => $number, ':now' => $now]);
        return [$recId, $number];
    });
}

/**
 * Checks the answer and stores the entry, in one transaction, and returns the
 * status code. The challenge is deleted by the first post that names it,
 * right or wrong, so it can be neither guessed at nor replayed.
 */
function record_post(PDO $db, array $entry, int $now, array $limits, string $address): string
{
    [$recId, $answer, $name, $level, $score] = $entry;
    $status = transaction($db, static function (PDO $db) use ($recId, $answer, $name, $level, $score, $now, $limits, $address): string {
        if (count_hit($db, $address, 'post', $now, $limits['rate_window']) > $limits['post_limit']
            || $recId === LIMITED_RECORD_ID) {
            return STATUS_LIMITED;
        }
        $claim = $db->prepare('DELETE FROM challenges WHERE rec_id = :id AND issued_at > :cutoff'
            . ' RETURNING challenge_number');
        $claim->execute([':id' => $recId, ':cutoff' => $now - $limits['challenge_ttl']]);
        $number = $claim->fetchColumn();
        if ($number === false || solution((int) $number) !== $answer) {
            return STATUS_CHALLENGE_NOT_MET;
        }
        $insert = $db->prepare('INSERT INTO scores (name, level, score, rec_id, posted_at)'
            . ' VALUES (:name, :level, :score, :id, :now) RETURNING id');
        $insert->execute([':name' => $name, ':level' => $level, ':score' => $score, ':id' => $recId, ':now' => $now]);
        return (int) $insert->fetchColumn() % TRIM_EVERY === 0 ? 'trim' : STATUS_ACCEPTED;
    });
    if ($status === 'trim') {
        // The entry is stored whatever happens here: a failed trim is logged
        // and left to the next one, never answered as a failed post.
        try {
            trim_scores($db, $limits['scores_kept']);
        } catch (Throwable $e) {
            error_log('zorbex scoreboard: trimming the scores failed: ' . $e->getMessage());
        }
        return STATUS_ACCEPTED;
    }
    return $status;
}

/**
 * Counts one request of $kind from $address in the current rate window and
 * returns the count so far. The counters live in the database, so every web
 * node that shares it enforces the same limit.
 */
function count_hit(PDO $db, string $address, string $kind, int $now, int $window): int
{
    $bump = $db->prepare('INSERT INTO rate_limits (address, kind, window_start, hits)'
        . ' VALUES (:address, :kind, :window, 1)'
        . ' ON CONFLICT (address, kind, window_start) DO UPDATE SET hits = rate_limits.hits + 1'
        . ' RETURNING hits');
    $bump->execute([':address' => $address, ':kind' => $kind, ':window' => window_start($now, $window)]);
    return (int) $bump->fetchColumn();
}

function window_start(int $now, int $window): int
{
    return $now - $now % max(1, $window);
}

/**
 * Keeps the best $kept entries in board order (score, then arrival) and
 * deletes the rest. The board shows 100; the rest is a reserve that moves up
 * when an entry is taken off by hand.
 */
function trim_scores(PDO $db, int $kept): void
{
    // One transaction that writes from the start: with SQLite, a read that
    // turned into a write would fail at once if another post had committed
    // in between.
    transaction($db, static function (PDO $db) use ($kept): void {
        $edge = $db->prepare('SELECT score, id FROM scores ORDER BY score DESC, id ASC LIMIT 1 OFFSET :kept');
        $edge->bindValue(':kept', max(LIST_SIZE, $kept), PDO::PARAM_INT);
        $edge->execute();
        $row = $edge->fetch(PDO::FETCH_NUM);
        $edge->closeCursor();
        if ($row !== false) {
            $db->prepare('DELETE FROM scores WHERE score < :score OR (score = :same AND id >= :id)')
                ->execute([':score' => (int) $row[0], ':same' => (int) $row[0], ':id' => (int) $row[1]]);
        }
        // The recordings of entries that left, by this trim or by hand.
        $db->exec('DELETE FROM replays WHERE score_id NOT IN (SELECT id FROM scores)');
    });
}

/**
 * What a periodic job does (bin/housekeeping.php): drops expired challenges,
 * past rate windows and the entries beyond the kept ones. The requests do the
 * same as they go; the job covers quiet times and floods of one kind only.
 */
function housekeeping(PDO $db, int $now, array $limits): void
{
    $db->prepare('DELETE FROM challenges WHERE issued_at <= :cutoff')
        ->execute([':cutoff' => $now - $limits['challenge_ttl']]);
    $db->prepare('DELETE FROM rate_limits WHERE window_start < :current')
        ->execute([':current' => window_start($now, $limits['rate_window'])]);
    trim_scores($db, $limits['scores_kept']);
}

/**
 * Runs a command-line job (bin/): refuses to run under a web server, and a
 * failure becomes one line on standard error ("zorbex NAME: ...") and exit
 * code 1.
 */
function run_job(string $name, callable $job): void
{
    if (PHP_SAPI !== 'cli') {
        exit(1);
    }
    try {
        $job();
    } catch (Throwable $e) {
        fwrite(STDERR, "zorbex $name: " . $e->getMessage() . "\n");
        exit(1);
    }
}

/** Opens the database named in config.php and creates the tables on first use. */
function connect(): PDO
{
    $config = settings();
    $dsn = $config['dsn'];
    $sqlite = str_starts_with($dsn, 'sqlite:');
    if ($sqlite) {
        $path = substr($dsn, strlen('sqlite:'));
        if ($path !== ':memory:' && !is_dir(dirname($path))) {
            mkdir(dirname($path), 0770, true);
        }
    }
    $db = new PDO($dsn, $config['user'], $config['password'], [
        PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION,
        PDO::ATTR_EMULATE_PREPARES => false,
        // A PHP-FPM worker keeps its connection from one request to the
        // next: opening one costs PostgreSQL a new server process.
        PDO::ATTR_PERSISTENT => !$sqlite && $config['persistent'],
    ]);
    if ($sqlite) {
        // Readers never block the writer in WAL mode; writers queue on the
        // busy timeout instead of failing at once.
        $db->exec('PRAGMA busy_timeout = ' . (int) $config['sqlite_busy_timeout_ms']);
        $db->exec('PRAGMA journal_mode = WAL');
    } elseif ($db->inTransaction()) {
        // A kept connection whose last request died inside a transaction.
        $db->rollBack();
    }
    if ($config['create_tables']) {
        ensure_schema($db);
    }
    return $db;
}

/**
 * Creates the tables when they are missing. deploy/postgresql/schema.sql is
 * the same schema for a host that creates it by hand.
 */
function ensure_schema(PDO $db): void
{
    try {
        $db->query('SELECT 1 FROM scores, challenges, rate_limits, replays WHERE 1 = 0');
        return;
    } catch (Throwable) {
        // A table is missing: create what is missing below.
    }
    $driver = $db->getAttribute(PDO::ATTR_DRIVER_NAME);
    $id = match ($driver) {
        'sqlite' => 'INTEGER PRIMARY KEY AUTOINCREMENT',
        'pgsql' => 'BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY',
        default => throw new \RuntimeException("unsupported database driver $driver"),
    };
    $bytes = $driver === 'pgsql' ? 'BYTEA' : 'BLOB';
    // Open challenges only: a post deletes the one it names, expired ones are
    // deleted as new ones are issued.
    $db->exec('CREATE TABLE IF NOT EXISTS challenges ('
        . ' rec_id VARCHAR(64) NOT NULL PRIMARY KEY,'
        . ' challenge_number BIGINT NOT NULL,'
        . ' issued_at BIGINT NOT NULL)');
    // id is the order of arrival, which ranks equal scores.
    $db->exec('CREATE TABLE IF NOT EXISTS scores ('
        . " id $id,"
        . ' name VARCHAR(20) NOT NULL,'
        . ' level VARCHAR(2) NOT NULL,'
        . ' score INTEGER NOT NULL,'
        . ' rec_id VARCHAR(64) NOT NULL UNIQUE,'
        . ' posted_at BIGINT NOT NULL)');
    // Requests per address, kind and window (the window's first second).
    $db->exec('CREATE TABLE IF NOT EXISTS rate_limits ('
        . ' address VARCHAR(64) NOT NULL,'
        . ' kind VARCHAR(16) NOT NULL,'
        . ' window_start BIGINT NOT NULL,'
        . ' hits INTEGER NOT NULL,'
        . ' PRIMARY KEY (address, kind, window_start))');
    // The recording uploaded for a score, at most one each: waiting for the
    // verifier ('pending', 'checking' while it runs) or its verdict
    // ('verified', 'refused', 'unverifiable'). data is dropped when refused or
    // to keep the stored total under its bound; the row stays, so the score
    // takes no second upload.
    $db->exec('CREATE TABLE IF NOT EXISTS replays ('
        . ' score_id BIGINT NOT NULL PRIMARY KEY,'
        . ' version VARCHAR(32) NOT NULL,'
        . ' size INTEGER NOT NULL,'
        . ' uploaded_at BIGINT NOT NULL,'
        . ' status VARCHAR(16) NOT NULL,'
        . ' checked_at BIGINT,'
        . ' verdict VARCHAR(200),'
        . " data $bytes)");
    foreach ([
        'CREATE INDEX IF NOT EXISTS replays_status ON replays (status)',
        'CREATE INDEX IF NOT EXISTS challenges_issued ON challenges (issued_at)',
        'CREATE INDEX IF NOT EXISTS scores_rank ON scores (score DESC, id)',
        'CREATE INDEX IF NOT EXISTS rate_limits_window ON rate_limits (window_start)',
    ] as $sql) {
        try {
            $db->exec($sql);
        } catch (Throwable) {
            // Made by a request that got here at the same time.
        }
    }
}

/**
 * Runs $work in one transaction and returns its result. SQLite takes the
 * write lock up front (BEGIN IMMEDIATE), so two posts never deadlock while
 * upgrading a read lock; the busy timeout makes the second one wait.
 */
function transaction(PDO $db, callable $work): mixed
{
    $sqlite = $db->getAttribute(PDO::ATTR_DRIVER_NAME) === 'sqlite';
    $sqlite ? $db->exec('BEGIN IMMEDIATE') : $db->beginTransaction();
    try {
        $result = $work($db);
        $sqlite ? $db->exec('COMMIT') : $db->commit();
        return $result;
    } catch (Throwable $e) {
        try {
            $sqlite ? $db->exec('ROLLBACK') : $db->rollBack();
        } catch (Throwable) {
            // The transaction is already gone; report the first error.
        }
        throw $e;
    }
}

// ---------------------------------------------------------------------------
// Plumbing

function settings(): array
{
    static $settings = null;
    return $settings ??= require __DIR__ . '/../config.php';
}

/** The settings that bound what one address and the tables may take. */
function limits(): array
{
    $keys = ['challenge_ttl', 'rate_window', 'challenge_limit', 'post_limit', 'challenges_max', 'scores_kept'];
    return array_map('intval', array_intersect_key(settings(), array_flip($keys)));
}

/**
 * The address a rate limit counts against: the client's IPv4 address, or the
 * /64 network of an IPv6 one (what one household or server is given).
 */
function client_address(): string
{
    $address = (string) ($_SERVER['REMOTE_ADDR'] ?? '');
    $packed = str_contains($address, ':') ? @inet_pton($address) : false;
    if ($packed === false || strlen($packed) !== 16) {
        return substr($address, 0, 64);
    }
    return inet_ntop(substr($packed, 0, 8) . str_repeat("\0", 8)) . '/64';
}

function request_method(): string
{
    return strtoupper((string) ($_SERVER['REQUEST_METHOD'] ?? ''));
}

/**
 * Runs $handler, which returns [http status, reply lines or null], and sends
 * its reply. Lines are sent after a "bof" line; null sends no "bof" at all.
 * Errors never reach the client: they are logged and $failure is answered
 * with status 500 instead, also after a fatal error.
 */
function respond(?array $failure, callable $handler): void
{
    ini_set('display_errors', '0');
    ini_set('html_errors', '0');
    ini_set('log_errors', '1');
    error_reporting(E_ALL);
    // Warnings (a folder that cannot be made, say) become exceptions, so they
    // end in the failure reply rather than in a half-done one.
    set_error_handler(static function (int $level, string $message, string $file, int $line): bool {
        if ((error_reporting() & $level) === 0) {
            return false;
        }
        throw new \ErrorException($message, 0, $level, $file, $line);
    });

    $sent = false;
    register_shutdown_function(static function () use (&$sent, $failure): void {
        if (!$sent) {
            send(500, $failure);
        }
    });
    ob_start();
    try {
        [$status, $lines] = $handler();
    } catch (Throwable $e) {
        error_log(sprintf('zorbex scoreboard: %s: %s at %s:%d',
            $e::class, $e->getMessage(), $e->getFile(), $e->getLine()));
        [$status, $lines] = [500, $failure];
    }
    send($status, $lines);
    $sent = true;
}

function send(int $status, ?array $lines): void
{
    while (ob_get_level() > 0) {
        ob_end_clean();
    }
    // Without lines the reply must not contain "bof", so the game finds no answer in it.
    $body = $lines === null
        ? ($status === 405 ? "method not allowed\n" : "server error\n")
        : "bof\n" . implode('', array_map(static fn (string $line): string => $line . "\n", $lines));
    if (!headers_sent()) {
        http_response_code($status);
        header_remove('X-Powered-By');
        header('Content-Type: text/plain; charset=us-ascii');
        header('Cache-Control: no-store');
        header('Content-Length: ' . strlen($body));
    }
    echo $body;
}
