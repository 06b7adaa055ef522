<?php
// Recordings of the games behind the scores: the game uploads the recording
// of each score the server accepted, the verifier (bin/verify.php) plays it
// again with `zorbex --verify` and marks the score, and anyone can download a
// verified one to watch it.
//
// An upload is refused at once for what can be checked cheaply: no score
// accepted for its record id in the last minutes, one already stored, too
// large, not a gzip recording, or header lines that claim another score,
// level or name than the accepted post. Whether the game really ended so is
// only known once the verifier has played it.

declare(strict_types=1);

namespace Zorbex\Scoreboard;

use PDO;
use Throwable;

require_once __DIR__ . '/scoreboard.php';

/** The most the game ever sends, and so the most any setting allows. */
const REPLAY_WIRE_MAX = 8 << 20;

/** Unpacked header text read on upload; a real header is under 1 KiB. */
const REPLAY_HEADER_MAX = 64 << 10;

const REPLAY_FIRST_LINE = 'zorbex game recording';

// Upload replies after "bof".
const REPLAY_STORED = 'stored';

/** What a version may look like: it becomes a folder name for the verifier. */
const VERSION_PATTERN = '/\A[0-9A-Za-z][0-9A-Za-z.+~_-]{0,31}\z/';

// ---------------------------------------------------------------------------
// Endpoints

/** POST /zorbex/uploadReplay.php?recID=R: the recording of the score posted with R. */
function serve_upload(): void
{
    respond(['refused server error'], static function (): array {
        if (request_method() !== 'POST') {
            return [405, ['refused not a POST']];
        }
        $max = replay_max_bytes();
        $length = $_SERVER['CONTENT_LENGTH'] ?? '';
        if (is_numeric($length) && (int) $length > $max) {
            return [413, ['refused too large']];
        }
        $body = (string) file_get_contents('php://input', false, null, 0, $max + 1);
        if (strlen($body) > $max) {
            return [413, ['refused too large']];
        }
        $recId = $_GET['recID'] ?? null;
        if (!is_string($recId) || preg_match('/\A[A-Za-z0-9]{1,64}\z/', $recId) !== 1) {
            return [200, ['refused no accepted score for that recID in the last minutes']];
        }
        $refusal = store_replay(connect(), $recId, $body, time(), client_address());
        if ($refusal === 'too many requests') {
            return [429, ["refused $refusal"]];
        }
        return [200, [$refusal === null ? REPLAY_STORED : "refused $refusal"]];
    });
}

/**
 * GET /recording.php?id=N: the recording of score N as a file, if it is
 * verified or still waiting for the verifier. N is the score's id; nothing
 * of the request but that number is used, and never as a path.
 */
function serve_download(): void
{
    ini_set('display_errors', '0');
    ini_set('log_errors', '1');
    $plain = static function (int $status, string $text): void {
        http_response_code($status);
        header_remove('X-Powered-By');
        header('Content-Type: text/plain; charset=us-ascii');
        header('Cache-Control: no-store');
        echo $text, "\n";
    };
    if (!in_array(request_method(), ['GET', 'HEAD'], true)) {
        $plain(405, 'method not allowed');
        return;
    }
    $id = $_GET['id'] ?? null;
    if (!is_string($id) || preg_match('/\A[1-9][0-9]{0,17}\z/', $id) !== 1) {
        $plain(404, 'no such recording');
        return;
    }
    try {
        $query = connect()->prepare('SELECT s.name, s.score, r.data FROM replays r JOIN scores s ON s.id = r.score_id'
            . " WHERE r.score_id = :id AND r.status IN ('verified', 'pending', 'checking') AND r.data IS NOT NULL");
        $query->execute([':id' => (int) $id]);
        $row = $query->fetch(PDO::FETCH_NUM);
        $data = $row === false ? null : blob($row[2]);
    } catch (Throwable $e) {
        error_log(sprintf('zorbex recording download: %s: %s', $e::class, $e->getMessage()));
        $plain(503, 'the recordings cannot be read just now');
        return;
    }
    if ($data === null) {
        $plain(404, 'no such recording');
        return;
    }
    http_response_code(200);
    header_remove('X-Powered-By');
    header('Content-Type: application/x-zorbex-replay');
    header('Content-Disposition: attachment; filename="' . download_name((string) $row[0], (int) $row[1], (int) $id) . '"');
    header('Content-Length: ' . strlen($data));
    header('X-Content-Type-Options: nosniff');
    // A refused recording stops being served: ask again each time.
    header('Cache-Control: no-cache');
    if (request_method() !== 'HEAD') {
        echo $data;
    }
}

/** A file name made of safe characters only: zorbex_NAME_score-N_ID.zorbex-replay. */
function download_name(string $name, int $score, int $id): string
{
    $safe = trim((string) preg_replace('/[^A-Z0-9]+/', '-', rtrim($name, '.')), '-');
    return 'zorbex_' . ($safe === '' ? 'player' : $safe) . "_score-{$score}_$id.zorbex-replay";
}

// ---------------------------------------------------------------------------
// Upload

/**
 * Stores the recording $body for the score posted with $recId, or returns
 * why not. The score must have been accepted within replay_window seconds,
 * and a score takes one recording only, refused or not.
 */
function store_replay(PDO $db, string $recId, string $body, int $now, string $address): ?string
{
    $config = settings();
    // Every upload counts, refused or not: a real game uploads once per
    // accepted post at most.
    $hits = transaction($db, static fn (PDO $db): int =>
        count_hit($db, $address, 'upload', $now, (int) $config['rate_window']));
    if ($hits > (int) $config['post_limit']) {
        return 'too many requests';
    }
    $score = $db->prepare('SELECT s.id, s.name, s.level, s.score, s.posted_at, r.score_id'
        . ' FROM scores s LEFT JOIN replays r ON r.score_id = s.id WHERE s.rec_id = :id');
    $score->execute([':id' => $recId]);
    $row = $score->fetch(PDO::FETCH_NUM);
    $score->closeCursor();
    if ($row === false || (int) $row[4] < $now - (int) $config['replay_window']) {
        return 'no accepted score for that recID in the last minutes';
    }
    [$scoreId, $name, $level, $points] = [(int) $row[0], (string) $row[1], (string) $row[2], (int) $row[3]];
    if ($row[5] !== null) {
        return 'already stored';
    }
    $header = replay_header($body, $error);
    if ($header === null) {
        return $error;
    }
    if ($header['invulnerable'] !== 'no') {
        return 'not a game the game plays (an invulnerable player)';
    }
    if ($header['start-level'] !== '1' && !$config['replay_any_start_level']) {
        return 'not a game the game plays (begun past level 1)';
    }
    $entry = $name . $level . sprintf('%07d', $points);
    // The game keeps a recording only for a score it entered in a table, and
    // says which entry: a recording without one is no score's.
    if ($header['score'] !== (string) $points || $header['level'] !== $level || ($header['entry'] ?? '') !== $entry) {
        return 'its score, level or name is not the accepted post\'s';
    }

    try {
        return insert_replay($db, $scoreId, $points, $header['version'], $body, $now);
    } catch (\PDOException $e) {
        // PostgreSQL lets two uploads for one score check at once; the
        // second insert then fails on the key.
        if (in_array($e->getCode(), ['23505', '23000'], true)) {
            return 'already stored';
        }
        throw $e;
    }
}

function insert_replay(PDO $db, int $scoreId, int $points, string $version, string $body, int $now): ?string
{
    return transaction($db, static function (PDO $db) use ($scoreId, $points, $version, $body, $now): ?string {
        // Checked again in the transaction: with SQLite, which writes one at a
        // time, two uploads at once store one.
        $taken = $db->prepare('SELECT 1 FROM replays WHERE score_id = :id');
        $taken->execute([':id' => $scoreId]);
        if ($taken->fetchColumn() !== false) {
            return 'already stored';
        }
        if (!make_room($db, (int) settings()['replay_storage_max'] - strlen($body), [$points, $scoreId])) {
            return 'no room for recordings of scores this low';
        }
        $insert = $db->prepare('INSERT INTO replays (score_id, version, size, uploaded_at, status, data)'
            . " VALUES (:id, :version, :size, :now, 'pending', :data)");
        $insert->bindValue(':id', $scoreId, PDO::PARAM_INT);
        $insert->bindValue(':version', $version);
        $insert->bindValue(':size', strlen($body), PDO::PARAM_INT);
        $insert->bindValue(':now', $now, PDO::PARAM_INT);
        $insert->bindValue(':data', $body, PDO::PARAM_LOB);
        $insert->execute();
        return null;
    });
}

/**
 * The header lines of a recording file (name => value), read by unpacking
 * only its start, or null with the reason in $error. The lines the server
 * uses must be there.
 */
function replay_header(string $body, ?string &$error): ?array
{
    $error = 'not a recording';
    if (!str_starts_with($body, "\x1f\x8b")) {
        return null;
    }
    $text = '';
    try {
        $inflate = inflate_init(ZLIB_ENCODING_GZIP);
        for ($at = 0; $at < strlen($body) && strlen($text) < REPLAY_HEADER_MAX && !str_contains($text, "\nframes\n"); $at += 4096) {
            $more = inflate_add($inflate, substr($body, $at, 4096), ZLIB_SYNC_FLUSH);
            if ($more === false) {
                return null;
            }
            $text .= $more;
        }
    } catch (Throwable) {
        return null;   // damaged: the inflater gave up
    }
    $end = strpos($text, "\nframes\n");
    if ($end === false) {
        return null;
    }
    $lines = explode("\n", substr($text, 0, $end));
    if (array_shift($lines) !== REPLAY_FIRST_LINE) {
        return null;
    }
    $header = [];
    foreach ($lines as $line) {
        [$key, $value] = explode(' ', $line, 2) + ['', ''];
        if (array_key_exists($key, $header)) {
            return null;
        }
        $header[$key] = $value;
    }
    foreach (['version', 'start-level', 'invulnerable', 'score', 'level'] as $key) {
        if (!isset($header[$key])) {
            return null;
        }
    }
    if (preg_match(VERSION_PATTERN, $header['version']) !== 1) {
        return null;
    }
    return $header;
}

/**
 * Drops the kept recordings of scores ranking below $rank ([score, id]; all
 * of them for null), lowest first, until the kept ones take $budget bytes at
 * most. False when that is not enough. The rows stay, verdicts and all.
 */
function make_room(PDO $db, int $budget, ?array $rank): bool
{
    $total = (int) $db->query('SELECT COALESCE(SUM(size), 0) FROM replays WHERE data IS NOT NULL')->fetchColumn();
    if ($total <= $budget) {
        return true;
    }
    $below = $rank === null ? '' : ' AND (s.score < :score OR (s.score = :same AND s.id > :id))';
    $victims = $db->prepare('SELECT r.score_id, r.size FROM replays r LEFT JOIN scores s ON s.id = r.score_id'
        . " WHERE r.data IS NOT NULL$below ORDER BY s.score ASC, s.id DESC");
    $victims->execute($rank === null ? [] : [':score' => $rank[0], ':same' => $rank[0], ':id' => $rank[1]]);
    $drop = [];
    foreach ($victims->fetchAll(PDO::FETCH_NUM) as [$id, $size]) {
        if ($total <= $budget) {
            break;
        }
        $drop[] = (int) $id;
        $total -= (int) $size;
    }
    if ($total > $budget) {
        return false;
    }
    $update = $db->prepare("UPDATE replays SET data = NULL, status = CASE WHEN status IN ('pending', 'checking')"
        . " THEN 'unverifiable' ELSE status END, verdict = CASE WHEN status IN ('pending', 'checking')"
        . " THEN 'dropped before it was played, to keep the storage bound' ELSE verdict END WHERE score_id = :id");
    foreach ($drop as $id) {
        $update->execute([':id' => $id]);
    }
    return true;
}

/** The periodic job's part: recordings of scores that left go, the stored total kept under its bound. */
function replay_housekeeping(PDO $db): void
{
    transaction($db, static function (PDO $db): void {
        $db->exec('DELETE FROM replays WHERE score_id NOT IN (SELECT id FROM scores)');
        make_room($db, (int) settings()['replay_storage_max'], null);
    });
}

function replay_max_bytes(): int
{
    return max(1, min(REPLAY_WIRE_MAX, (int) settings()['replay_max_bytes']));
}

/** A BLOB column's value: a string from SQLite, a stream from PostgreSQL. */
function blob(mixed $value): ?string
{
    if (is_resource($value)) {
        return (string) stream_get_contents($value);
    }
    return $value === null ? null : (string) $value;
}

// ---------------------------------------------------------------------------
// Verifier

/**
 * Plays every pending recording with the game binary of its version and
 * marks its score. $report is told of each verdict. Returns how many were
 * played. Several verifiers may run at once: each claims a recording before
 * playing it, and a claim older than twice the time limit (its verifier died)
 * goes back to the queue.
 */
function verify_pending(PDO $db, int $now, callable $report): int
{
    $config = settings();
    $seconds = max(1, (int) $config['verify_seconds']);
    $db->prepare("UPDATE replays SET status = 'pending' WHERE status = 'checking' AND checked_at < :stale")
        ->execute([':stale' => $now - 2 * $seconds]);
    $next = $db->prepare("SELECT r.score_id, r.version, s.score, s.level FROM replays r JOIN scores s ON s.id = r.score_id"
        . " WHERE r.status = 'pending' AND r.data IS NOT NULL ORDER BY r.uploaded_at, r.score_id LIMIT 1");
    $claim = $db->prepare("UPDATE replays SET status = 'checking', checked_at = :now WHERE score_id = :id AND status = 'pending'");
    $read = $db->prepare('SELECT data FROM replays WHERE score_id = :id');
    $played = 0;
    for (;;) {
        $next->execute();
        $row = $next->fetch(PDO::FETCH_NUM);
        $next->closeCursor();
        if ($row === false) {
            return $played;
        }
        [$id, $version, $score, $level] = [(int) $row[0], (string) $row[1], (int) $row[2], (string) $row[3]];
        $claim->execute([':now' => time(), ':id' => $id]);
        if ($claim->rowCount() !== 1) {
            continue;   // another verifier took it
        }
        $read->execute([':id' => $id]);
        $data = blob($read->fetchColumn());
        $read->closeCursor();
        [$status, $verdict] = $data === null
            ? ['unverifiable', 'no recording left to play']
            : judge($data, $version, $score, $level, (string) $config['replay_versions'], $seconds);
        $mark = $db->prepare('UPDATE replays SET status = :status, verdict = :verdict, checked_at = :now'
            . ($status === 'refused' ? ', data = NULL' : '') . " WHERE score_id = :id AND status = 'checking'");
        $mark->execute([':status' => $status, ':verdict' => substr($verdict, 0, 200), ':now' => time(), ':id' => $id]);
        $report($id, $score, $status, $verdict);
        $played++;
    }
}

/**
 * Plays one recording and returns [status, verdict]: 'verified' only for a
 * whole, matching replay that ends with the posted score and level;
 * 'refused' when it ends otherwise or is damaged; 'unverifiable' when this
 * server cannot tell (no binary for the version, the binary says the
 * recording is another version's, it ran out of time or failed itself).
 */
function judge(string $data, string $version, int $score, string $level, string $versions, int $seconds): array
{
    // The version was checked against VERSION_PATTERN on upload: it names one
    // folder, never a path outside $versions.
    if (preg_match(VERSION_PATTERN, $version) !== 1 || $version === '.' || $version === '..') {
        return ['refused', 'the recording names no valid version'];
    }
    $binary = "$versions/$version/zorbex";
    if (!is_file($binary) || !is_executable($binary)) {
        return ['unverifiable', "no game binary for version $version"];
    }
    $scratch = sys_get_temp_dir() . '/zorbex-verify-' . getmypid() . '-' . bin2hex(random_bytes(6));
    mkdir($scratch, 0700);
    try {
        $file = "$scratch/game.zorbex-replay";
        file_put_contents($file, $data);
        [$code, $out, $err] = run_limited([$binary, '--verify', $file], $scratch, $seconds);
    } finally {
        remove_tree($scratch);
    }
    $printed = [];
    foreach (explode("\n", $out) as $line) {
        [$key, $value] = explode(' ', trim($line), 2) + ['', ''];
        $printed[$key] = $value;
    }
    $said = trim((string) strtok($err, "\n"));
    $ended = sprintf('ended with score %s, level %s', $printed['score'] ?? '?', $printed['level'] ?? '?');
    return match (true) {
        $code === null => ['unverifiable', "zorbex --verify took longer than $seconds s"],
        $code === 0 && ($printed['score'] ?? '') === (string) $score && ($printed['level'] ?? '') === $level
            && ($printed['matches'] ?? '') === 'yes' => ['verified', $ended],
        $code === 0 => ['refused', "$ended; the post says score $score, level $level"],
        $code === 1 => ['refused', "the replay differs from the recording: $ended"],
        $code === 3 => ['refused', 'damaged or not a recording' . ($said === '' ? '' : ": $said")],
        $code === 4 => ['unverifiable', 'recorded by another version' . ($said === '' ? '' : ": $said")],
        default => ['unverifiable', "zorbex --verify failed (exit $code)" . ($said === '' ? '' : ": $said")],
    };
}

/** Removes the scratch folder of a verifier run and whatever the run left in it. */
function remove_tree(string $dir): void
{
    foreach (glob("$dir/{,.}[!.]*", GLOB_BRACE) ?: [] as $path) {
        is_dir($path) && !is_link($path) ? remove_tree($path) : @unlink($path);
    }
    @rmdir($dir);
}

/**
 * Runs $command (no shell) in $home with a bare environment and returns
 * [exit code, standard output, standard error]; the exit code is null when
 * it ran longer than $seconds and was killed. Output beyond 64 KiB is cut.
 */
function run_limited(array $command, string $home, int $seconds): array
{
    $process = proc_open($command, [0 => ['file', '/dev/null', 'r'], 1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $pipes,
        $home, ['PATH' => '/usr/local/bin:/usr/bin:/bin', 'HOME' => $home, 'XDG_DATA_HOME' => $home, 'LC_ALL' => 'C']);
    if ($process === false) {
        return [-1, '', 'cannot start ' . $command[0]];
    }
    $output = ['', ''];
    $open = [1 => $pipes[1], 2 => $pipes[2]];
    foreach ($open as $pipe) {
        stream_set_blocking($pipe, false);
    }
    $deadline = microtime(true) + $seconds;
    $code = null;
    while (true) {
        $status = proc_get_status($process);
        // The exit code is reported once only, by the first call after the end.
        if ($code === null && !$status['running']) {
            $code = $status['signaled'] ? 128 + $status['termsig'] : $status['exitcode'];
        }
        $readable = array_values($open);
        if ($readable !== []) {
            $none = null;
            @stream_select($readable, $none, $none, 0, 100000);
            foreach ($open as $i => $pipe) {
                $chunk = fread($pipe, 65536);
                if ($chunk !== false && $chunk !== '') {
                    $output[$i - 1] = substr($output[$i - 1] . $chunk, 0, 65536);
                } elseif (feof($pipe)) {
                    fclose($pipe);
                    unset($open[$i]);
                }
            }
        } elseif ($code === null) {
            usleep(50000);
        }
        if ($code !== null && $open === []) {
            break;
        }
        if (microtime(true) > $deadline) {
            if ($code === null) {
                proc_terminate($process, SIGKILL);
            }
            break;
        }
    }
    foreach ($open as $pipe) {
        fclose($pipe);
    }
    proc_close($process);
    return [$code, $output[0], $output[1]];
}
