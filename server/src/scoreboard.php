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
const STATUS_MALFORMED = '9';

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
        [$recId, $number] = issue_challenge(connect(), time(), challenge_ttl());
        return [200, [$recId, (string) $number]];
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
        return [200, [record_post(connect(), $entry, time(), challenge_ttl())]];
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
    $query = $db->prepare('SELECT name, level, score FROM scores ORDER BY score DESC, id ASC LIMIT :n');
    $query->bindValue(':n', LIST_SIZE, PDO::PARAM_INT);
    $query->execute();
    $lines = [];
    foreach ($query->fetchAll(PDO::FETCH_NUM) as [$name, $level, $score]) {
        $lines[] = $name . ',' . $level . ',' . (int) $score;
    }
    return $lines;
}

/**
 * Stores a new challenge and returns [recId, number]; drops expired ones on
 * the way. The id is hex, which has no "o", so it can never read as "bof".
 */
function issue_challenge(PDO $db, int $now, int $ttl): array
{
    $recId = bin2hex(random_bytes(8));
    $number = random_int(0, 0x7FFFFFFF);
    transaction($db, static function (PDO $db) use ($recId, $number, $now, $ttl): void {
        $db->prepare('DELETE FROM challenges WHERE issued_at <= :cutoff')
            ->execute([':cutoff' => $now - $ttl]);
        $db->prepare('INSERT INTO challenges (rec_id, challenge_number, issued_at, used)'
            . ' VALUES (:id, :number, :now, 0)')
            ->execute([':id' => $recId, ':number' => $number, ':now' => $now]);
    });
    return [$recId, $number];
}

/**
 * Checks the answer and stores the entry, in one transaction. The challenge is
 * used up by the first post that names it, right or wrong, so it can be
 * neither guessed at nor replayed.
 */
function record_post(PDO $db, array $entry, int $now, int $ttl): string
{
    [$recId, $answer, $name, $level, $score] = $entry;
    return transaction($db, static function (PDO $db) use ($recId, $answer, $name, $level, $score, $now, $ttl): string {
        $claim = $db->prepare('UPDATE challenges SET used = 1'
            . ' WHERE rec_id = :id AND used = 0 AND issued_at > :cutoff');
        $claim->execute([':id' => $recId, ':cutoff' => $now - $ttl]);
        if ($claim->rowCount() !== 1) {
            return STATUS_CHALLENGE_NOT_MET;
        }
        $query = $db->prepare('SELECT challenge_number FROM challenges WHERE rec_id = :id');
        $query->execute([':id' => $recId]);
        if (solution((int) $query->fetchColumn()) !== $answer) {
            return STATUS_CHALLENGE_NOT_MET;
        }
        $db->prepare('INSERT INTO scores (name, level, score, rec_id, posted_at)'
            . ' VALUES (:name, :level, :score, :id, :now)')
            ->execute([':name' => $name, ':level' => $level, ':score' => $score, ':id' => $recId, ':now' => $now]);
        return STATUS_ACCEPTED;
    });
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
    ]);
    if ($sqlite) {
        // Readers never block the writer in WAL mode; writers queue on the
        // busy timeout instead of failing at once.
        $db->exec('PRAGMA busy_timeout = ' . (int) $config['sqlite_busy_timeout_ms']);
        $db->exec('PRAGMA journal_mode = WAL');
    }
    ensure_schema($db);
    return $db;
}

function ensure_schema(PDO $db): void
{
    try {
        $db->query('SELECT 1 FROM scores, challenges WHERE 1 = 0');
        return;
    } catch (Throwable) {
        // No table yet: create the schema below.
    }
    $driver = $db->getAttribute(PDO::ATTR_DRIVER_NAME);
    $id = match ($driver) {
        'sqlite' => 'INTEGER PRIMARY KEY AUTOINCREMENT',
        'pgsql' => 'BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY',
        'mysql' => 'BIGINT AUTO_INCREMENT PRIMARY KEY',
        default => 'INTEGER PRIMARY KEY',
    };
    $engine = $driver === 'mysql' ? ' ENGINE=InnoDB' : '';
    $db->exec('CREATE TABLE IF NOT EXISTS challenges ('
        . ' rec_id VARCHAR(64) NOT NULL PRIMARY KEY,'
        . ' challenge_number BIGINT NOT NULL,'
        . ' issued_at BIGINT NOT NULL,'
        . ' used SMALLINT NOT NULL DEFAULT 0)' . $engine);
    // id is the order of arrival, which ranks equal scores.
    $db->exec('CREATE TABLE IF NOT EXISTS scores ('
        . " id $id,"
        . ' name VARCHAR(20) NOT NULL,'
        . ' level VARCHAR(2) NOT NULL,'
        . ' score INTEGER NOT NULL,'
        . ' rec_id VARCHAR(64) NOT NULL UNIQUE,'
        . ' posted_at BIGINT NOT NULL)' . $engine);
    foreach ([
        'CREATE INDEX challenges_issued ON challenges (issued_at)',
        'CREATE INDEX scores_rank ON scores (score DESC, id)',
    ] as $sql) {
        try {
            $db->exec($sql);
        } catch (Throwable) {
            // Already made by a request that got here at the same time.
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

function challenge_ttl(): int
{
    return (int) settings()['challenge_ttl'];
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
