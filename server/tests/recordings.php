<?php
// run.php's tests of the recordings: upload, the verifier, the verified-only
// list, the page's marks and links, the download, the storage bounds.
// Included by run.php, whose server ($port), database and scratch folder it uses.

declare(strict_types=1);

/** The recording's header as the upload checks it, gzip'd as the game sends it. */
function recording_file(array $header, string $frames = "0 clock 16\n1 clock 33\n"): string
{
    return gzencode(recording_text($header, $frames));
}

/** The replays row of the entry posted with $recId: [status, size, has data, verdict], or null. */
function replay_row(string $recId): ?array
{
    $query = db()->prepare('SELECT r.status, r.size, CASE WHEN r.data IS NULL THEN 0 ELSE 1 END, r.verdict'
        . ' FROM replays r JOIN scores s ON s.id = r.score_id WHERE s.rec_id = ?');
    $query->execute([$recId]);
    $row = $query->fetch(PDO::FETCH_NUM);
    $query->closeCursor();   // an open SQLite cursor would hold a read lock
    return $row === false ? null : [$row[0], (int) $row[1], (int) $row[2] === 1, $row[3]];
}

function score_id(string $recId): int
{
    $query = db()->prepare('SELECT id FROM scores WHERE rec_id = ?');
    $query->execute([$recId]);
    $id = (int) $query->fetchColumn();
    $query->closeCursor();
    return $id;
}

/** Runs a server script (bin/...) with the test's database and $env; [exit code, output]. */
function run_job(string $script, array $env): array
{
    global $database;
    $job = proc_open([PHP_BINARY, __DIR__ . "/../bin/$script"], [0 => ['file', '/dev/null', 'r'], 1 => ['pipe', 'w'],
        2 => ['pipe', 'w']], $pipes, null, $env + $database + getenv());
    $output = stream_get_contents($pipes[1]) . stream_get_contents($pipes[2]);
    return [proc_close($job), $output];
}

function http_get(int $port, string $path): array
{
    $reply = exchange($port, "GET $path HTTP/1.0\r\nHost: localhost\r\n\r\n");
    [$head, $body] = explode("\r\n\r\n", $reply, 2) + ['', ''];
    return [$head, $body];
}

// ---------------------------------------------------------------------------
section('a recording is stored once, for a score accepted minutes ago, if its claims are the post\'s');

db()->exec('DELETE FROM scores');
db()->exec('DELETE FROM replays');
$uploadStatus = static fn (string $recId, string $body): string => upload($port, $recId, $body);

[$status, $recId] = post_entry_id($port, pad('ACE'), '07', '4321');
check_same('1', $status, 'an entry is posted');
$good = recording_file(claims('ACE', '07', 4321));
check_same('stored', $uploadStatus($recId, $good), 'its recording is stored');
check_same(['pending', strlen($good), true, null], replay_row($recId), 'as the bytes sent, waiting for the verifier');
$stored = db()->prepare('SELECT data FROM replays WHERE score_id = ?');
$stored->execute([score_id($recId)]);
$data = $stored->fetchColumn();
check_same($good, is_resource($data) ? stream_get_contents($data) : $data, 'byte for byte');
$stored->closeCursor();
check_same('refused already stored', $uploadStatus($recId, $good), 'the same recording again is refused');
check_same('refused already stored', $uploadStatus($recId, recording_file(claims('ACE', '07', 4321, ['random' => '9']))),
    'and so is another one for the same score');

[, $raceId] = post_entry_id($port, pad('RACE'), '07', '4000');
$raceFile = recording_file(claims('RACE', '07', 4000));
$replies = array_map(static fn (string $r): string => (answer_lines($r) ?? [''])[0] ?? '',
    exchange_all($port, array_fill(0, 4, upload_request($raceId, $raceFile))));
sort($replies);
check_same(['refused already stored', 'refused already stored', 'refused already stored', 'stored'], $replies,
    'four uploads at once for one score: one is stored');

// Each refused upload is for an entry of its own, accepted just before.
$refusals = [
    'a record id never issued' => [null, $good, 'refused no accepted score for that recID in the last minutes'],
    'a score accepted 11 minutes ago' => ['age', $good, 'refused no accepted score for that recID in the last minutes'],
    'a plain-text recording' => [[], recording_text(claims('BOB', '03', 500)), 'refused not a recording'],
    'gzip magic, then garbage' => [[], "\x1f\x8b\x08\x00" . str_repeat("\xff\x00junk", 50), 'refused not a recording'],
    'a gzip file that is no recording' => [[], gzencode("hello\nframes\n"), 'refused not a recording'],
    'a recording cut before its frames' => [[], substr(recording_file(claims('BOB', '03', 500)), 0, 40), 'refused not a recording'],
    'no entry line' => [[], recording_file(claims('BOB', '03', 500, ['entry' => null])),
        "refused its score, level or name is not the accepted post's"],
    'no score line' => [[], recording_file(claims('BOB', '03', 500, ['score' => null])), 'refused not a recording'],
    'a version that reads as a path' => [[], recording_file(claims('BOB', '03', 500, ['version' => '../../bin'])),
        'refused not a recording'],
    'another score' => [[], recording_file(claims('BOB', '03', 501)), "refused its score, level or name is not the accepted post's"],
    'another level' => [[], recording_file(claims('BOB', '04', 500)), "refused its score, level or name is not the accepted post's"],
    'another name' => [[], recording_file(claims('ROB', '03', 500)), "refused its score, level or name is not the accepted post's"],
    'the right entry but another final score' => [[], recording_file(['score' => '9999'] + claims('BOB', '03', 500)),
        "refused its score, level or name is not the accepted post's"],
    'an invulnerable player' => [[], recording_file(claims('BOB', '03', 500, ['invulnerable' => 'yes'])),
        'refused not a game the game plays (an invulnerable player)'],
    'a game begun at level 20' => [[], recording_file(claims('BOB', '03', 500, ['start-level' => '20'])),
        'refused not a game the game plays (begun past level 1)'],
];
foreach ($refusals as $what => [$setup, $body, $expected]) {
    if ($setup === null) {
        $id = '0123456789abcdef';
    } else {
        [, $id] = post_entry_id($port, pad('BOB'), '03', '500');
        if ($setup === 'age') {
            db()->prepare('UPDATE scores SET posted_at = posted_at - 660 WHERE rec_id = ?')->execute([$id]);
        }
    }
    check_same($expected, $uploadStatus($id, $body), "$what: refused");
    if ($setup !== null) {
        check_same(null, replay_row($id), "$what: nothing stored");
    }
}
// After a refusal the right recording still gets in.
[, $id] = post_entry_id($port, pad('BOB'), '03', '500');
check_same("refused its score, level or name is not the accepted post's",
    $uploadStatus($id, recording_file(claims('BOB', '03', 600))), 'a wrong recording first');
check_same('stored', $uploadStatus($id, recording_file(claims('BOB', '03', 500))), 'then the right one is stored');

// The wire limit is 8 MiB; a recording of exactly that size is taken (PHP's
// own post_max_size must not cut it), one byte more is not.
$max = sized_recording(8 << 20, claims('BIG', '05', 7000));
check_same(8 << 20, strlen($max), 'a recording file of 8 MiB');
[, $id] = post_entry_id($port, pad('BIG'), '05', '7000');
check_same('refused too large', $uploadStatus($id, $max . 'x'), 'with one byte more it is refused');
check_same(null, replay_row($id), 'and nothing is stored');
check_same('stored', $uploadStatus($id, $max), 'as it is it is stored');
check_same(8 << 20, replay_row($id)[1] ?? 0, 'whole');

$reply = exchange($port, 'GET http://' . URL_HOST . "/zorbex/uploadReplay.php?recID=$id HTTP/1.0\r\n\n\r\n");
check_same(['refused not a POST'], answer_lines($reply), 'a GET is refused');

// Uploads count against the address's post limit, refused ones too.
$servers['uploads'] = new Server("$scratch/uploads.log", $database + ['ZORBEX_RATE_WINDOW' => '1000000000',
    'ZORBEX_POST_LIMIT' => '5'], 2);
$replies = [];
for ($i = 0; $i < 7; $i++) {
    $replies[] = upload($servers['uploads']->port, '0123456789abcdef', $good, '127.0.0.8');
}
check_same(array_merge(array_fill(0, 5, 'refused no accepted score for that recID in the last minutes'),
    ['refused too many requests', 'refused too many requests']), $replies, 'past 5 uploads an address is refused');
[, $id] = post_entry_id($servers['uploads']->port, pad('NEIGHBOUR'), '01', '50', '127.0.0.9');
check_same('stored', upload($servers['uploads']->port, $id, recording_file(claims('NEIGHBOUR', '01', 50)), '127.0.0.9'),
    'while another address uploads');
$servers['uploads']->stop();

// ---------------------------------------------------------------------------
section('the verifier plays each pending recording with its version\'s game and marks it');

// Stand-ins for the game of each version: they print what the recording
// claims (read from the file they are given) and end as that version's game
// would for the case.
$versions = "$scratch/versions";
$standIn = <<<'SH'
    #!/bin/sh
    [ "$1" = --verify ] && [ -f "$2" ] || exit 2
    score=$(gzip -dc "$2" | sed -n 's/^score //p')
    level=$(gzip -dc "$2" | sed -n 's/^level //p')
    [ -n "$score" ] || { echo "$2 is not a recording" >&2; exit 3; }
    case MODE in
      match) printf 'score %s\nlevel %s\nframes 1742\nmatches yes\n' "$score" "$level" ;;
      other-score) printf 'score %s\nlevel %s\nframes 1742\nmatches yes\n' "$((score + 50))" "$level" ;;
      other-level) printf 'score %s\nlevel 02\nframes 1742\nmatches yes\n' "$score" ;;
      differs) printf 'score %s\nlevel %s\nframes 251\nmatches no\n' "$((score - 300))" "$level"; exit 1 ;;
      damaged) echo "$2: the recording is damaged" >&2; exit 3 ;;
      version) echo "$2 was recorded by zorbex 2.0.0; this is zorbex 1.9.0" >&2; exit 4 ;;
      slow) exec sleep 60 ;;
      crash) kill -SEGV $$ ;;
    esac
    SH;
$cases = [
    // version (its stand-in's behaviour), expected mark
    'match' => 'verified',
    'other-score' => 'refused',
    'other-level' => 'refused',
    'differs' => 'refused',
    'damaged' => 'refused',
    'version' => 'unverifiable',
    'slow' => 'unverifiable',
    'crash' => 'unverifiable',
    'missing' => 'unverifiable',   // no folder for this version
];
foreach (array_keys($cases) as $mode) {
    if ($mode !== 'missing') {
        mkdir("$versions/$mode", 0755, true);
        file_put_contents("$versions/$mode/zorbex", str_replace('MODE', $mode, $standIn));
        chmod("$versions/$mode/zorbex", 0755);
    }
}
$ids = [];
foreach (array_keys($cases) as $i => $mode) {
    $name = 'V ' . strtoupper($mode);
    [, $ids[$mode]] = post_entry_id($port, pad($name), '12', (string) (20000 + $i));
    check_same('stored', $uploadStatus($ids[$mode], recording_file(claims($name, '12', 20000 + $i, ['version' => $mode]))),
        "the recording of version $mode is stored");
}
$began = microtime(true);
[$code, $output] = run_job('verify.php', ['ZORBEX_REPLAY_VERSIONS' => $versions, 'ZORBEX_VERIFY_SECONDS' => '2']);
$took = microtime(true) - $began;
check_same(0, $code, 'bin/verify.php succeeds');
check($took < 20, 'the slow one was stopped at its time limit', sprintf('%.1f s', $took));
foreach ($cases as $mode => $expected) {
    check_same($expected, replay_row($ids[$mode])[0] ?? null, "version $mode: marked $expected");
    check(str_contains($output, '(score ' . (20000 + array_search($mode, array_keys($cases), true)) . "): $expected"),
        "version $mode: the verifier says so", $output);
}
check_same([false, true], [replay_row($ids['differs'])[2], replay_row($ids['version'])[2]],
    'a refused recording is dropped, an unverifiable one kept (a binary for it may come)');
check(str_contains(replay_row($ids['slow'])[3] ?? '', 'longer than 2 s') && str_contains(replay_row($ids['missing'])[3] ?? '',
    'no game binary for version missing'), 'the verdicts say why', var_export([replay_row($ids['slow']), replay_row($ids['missing'])], true));
// What was pending before is played too (ACE, BOB, BIG are of version 1.0.0,
// which has no binary here); nothing is left pending.
check_same(0, (int) db()->query("SELECT COUNT(*) FROM replays WHERE status IN ('pending', 'checking')")->fetchColumn(),
    'nothing is left pending');
[$code, $output] = run_job('verify.php', ['ZORBEX_REPLAY_VERSIONS' => $versions]);
check_same([0, ''], [$code, $output], 'a second run finds nothing to do and says nothing');

// A claim left by a verifier that died goes back to the queue.
[, $lateId] = post_entry_id($port, pad('V LATE'), '12', '19000');
$uploadStatus($lateId, recording_file(claims('V LATE', '12', 19000, ['version' => 'match'])));
db()->prepare("UPDATE replays SET status = 'checking', checked_at = ? WHERE score_id = ?")->execute([time() - 60, score_id($lateId)]);
run_job('verify.php', ['ZORBEX_REPLAY_VERSIONS' => $versions, 'ZORBEX_VERIFY_SECONDS' => '100']);
check_same('checking', replay_row($lateId)[0] ?? null, 'a recording another verifier is playing is left to it');
run_job('verify.php', ['ZORBEX_REPLAY_VERSIONS' => $versions, 'ZORBEX_VERIFY_SECONDS' => '10']);
check_same('verified', replay_row($lateId)[0] ?? null, 'one claimed longer ago than twice the time limit (its verifier died) is played');

// ---------------------------------------------------------------------------
section('the page marks verified scores and links their recordings');

[$head, $html] = http_get($port, '/');
$dom = new DOMDocument();
@$dom->loadHTML($html);
$proof = [];
foreach ($dom->getElementsByTagName('tbody')->item(0)?->getElementsByTagName('tr') ?? [] as $tr) {
    $cells = iterator_to_array($tr->getElementsByTagName('td'));
    $link = $cells[4]->getElementsByTagName('a')->item(0);
    $proof[trim($cells[1]->textContent)] = [trim($cells[4]->textContent), $link?->getAttribute('href')];
}
$expectedProof = [
    'V MATCH' => ['✓ verified', '/recording.php?id=' . score_id($ids['match'])],
    'V LATE' => ['✓ verified', '/recording.php?id=' . score_id($lateId)],
    'V DIFFERS' => ['', null],
    'V VERSION' => ['', null],
    'V MISSING' => ['', null],
];
$shown = array_intersect_key($proof, $expectedProof);
ksort($shown);
ksort($expectedProof);
check_same($expectedProof, $shown,
    'verified scores are marked and linked; refused and unverifiable ones are not');
[, $pendingId] = post_entry_id($port, pad('WAITING'), '02', '300');
$uploadStatus($pendingId, recording_file(claims('WAITING', '02', 300)));
[, $html] = http_get($port, '/');
check(str_contains($html, '<a class="pending" href="/recording.php?id=' . score_id($pendingId) . '"'),
    'a recording waiting for the verifier is linked, unmarked');

// ---------------------------------------------------------------------------
section('a recording downloads as its file, if it is verified or pending');

$download = static function (string $query) use ($port): array {
    $reply = exchange($port, "GET /recording.php$query HTTP/1.0\r\nHost: localhost\r\n\r\n");
    [$head, $body] = explode("\r\n\r\n", $reply, 2) + ['', ''];
    return [(int) substr($head, 9, 3), $head, $body];
};
$expectedBytes = recording_file(claims('V MATCH', '12', 20000, ['version' => 'match']));
[$code, $head, $body] = $download('?id=' . score_id($ids['match']));
check_same([200, $expectedBytes], [$code, $body], 'a verified recording: the bytes uploaded');
check(preg_match('~^Content-Type: application/x-zorbex-replay\r?$~mi', $head) === 1
    && preg_match('~^Content-Disposition: attachment; filename="zorbex_V-MATCH_score-20000_' . score_id($ids['match'])
        . '\.zorbex-replay"\r?$~mi', $head) === 1, 'as application/x-zorbex-replay, with a safe file name', $head);
check_same(200, $download('?id=' . score_id($pendingId))[0], 'a pending recording downloads');
[, $bareId] = post_entry_id($port, pad('NONE'), '01', '5');
foreach ([
    'a refused one' => '?id=' . score_id($ids['differs']),
    'an unverifiable one' => '?id=' . score_id($ids['version']),
    'a score without a recording' => '?id=' . score_id($bareId),
    'no id' => '',
    'a path' => '?id=../../config.php',
    'SQL' => '?id=1%20OR%201=1',
    'a list' => '?id[]=1',
    'a huge number' => '?id=99999999999999999999999',
] as $what => $query) {
    [$code, , $body] = $download($query);
    check_same([404, "no such recording\n"], [$code, $body], "$what: 404");
}

// ---------------------------------------------------------------------------
section('with list_verified_only the list and the page hold verified scores only');

$servers['verified'] = new Server("$scratch/verified.log", $database + ['ZORBEX_LIST_VERIFIED_ONLY' => '1'], 2);
$vport = $servers['verified']->port;
$verifiedLines = [pad('V MATCH') . ',12,20000', pad('V LATE') . ',12,19000'];
check_same($verifiedLines, list_lines($vport), 'the list holds the two verified scores, best first');
check(count(list_lines($port)) > 10, 'while the list of a server without the setting holds all');
[, $html] = http_get($vport, '/');
check(str_contains($html, 'V MATCH') && !str_contains($html, 'V DIFFERS') && !str_contains($html, 'WAITING'),
    'the page shows the same entries');
$servers['verified']->stop();

// ---------------------------------------------------------------------------
section('recordings leave with their scores, and their total is bounded');

// Trimmed with the scores by the periodic job and by the trim of a post.
db()->exec('DELETE FROM replays');
db()->exec('DELETE FROM scores');
$insertScore = db()->prepare('INSERT INTO scores (name, level, score, rec_id, posted_at) VALUES (?, ?, ?, ?, ?)');
$insertReplay = db()->prepare("INSERT INTO replays (score_id, version, size, uploaded_at, status, data)"
    . " VALUES (?, '1.0.0', ?, 0, 'verified', ?)");
for ($i = 1; $i <= 110; $i++) {
    $insertScore->execute([pad("T$i"), '01', 1000 * $i, "trim$i", time()]);
    $insertReplay->bindValue(1, score_id("trim$i"), PDO::PARAM_INT);
    $insertReplay->bindValue(2, 1000, PDO::PARAM_INT);
    $insertReplay->bindValue(3, str_repeat('r', 1000), PDO::PARAM_LOB);
    $insertReplay->execute();
}
[$code, $output] = run_job('housekeeping.php', ['ZORBEX_SCORES_KEPT' => '100', 'ZORBEX_REPLAY_STORAGE_MAX' => '95500']);
check_same([0, ''], [$code, $output], 'bin/housekeeping.php succeeds silently');
$kept = db()->query('SELECT s.score, CASE WHEN r.data IS NULL THEN 0 ELSE 1 END FROM replays r'
    . ' JOIN scores s ON s.id = r.score_id ORDER BY s.score')->fetchAll(PDO::FETCH_NUM);
check_same(100, count($kept), 'the recordings of the 10 trimmed scores are deleted with them');
check_same(range(16000, 110000, 1000), array_map('intval', array_column(array_filter($kept, static fn ($r) => (int) $r[1] === 1), 0)),
    'to stay under 95,500 bytes the lowest-ranked 5 lose their recording (the best 95 keep theirs)');
check_same(0, (int) db()->query("SELECT COUNT(*) FROM replays WHERE status <> 'verified'")->fetchColumn(),
    'and keep their verdict');

$servers['full'] = new Server("$scratch/full.log", $database + ['ZORBEX_REPLAY_STORAGE_MAX' => '96000'], 2);
$fport = $servers['full']->port;
$big = recording_file(claims('HIGH', '09', 50500));
[, $high] = post_entry_id($fport, pad('HIGH'), '09', '50500');
[, $low] = post_entry_id($fport, pad('LOW'), '01', '1');
$lowFile = recording_file(claims('LOW', '01', 1));
$room = 96000 - (int) db()->query('SELECT SUM(size) FROM replays WHERE data IS NOT NULL')->fetchColumn();
check_same('refused no room for recordings of scores this low', upload($fport, $low, $lowFile . str_repeat("\0", $room)),
    'when full, the recording of the lowest score is refused');
check_same('stored', upload($fport, $high, $big . str_repeat("\0", 2000)),
    'a better score\'s recording makes room by dropping those of lower scores');
check((int) db()->query('SELECT SUM(size) FROM replays WHERE data IS NOT NULL')->fetchColumn() <= 96000,
    'and the total stays within the bound');
check_same(range(11000, 17000, 1000), array_map('intval', db()->query('SELECT s.score FROM replays r'
    . ' JOIN scores s ON s.id = r.score_id WHERE r.data IS NULL ORDER BY s.score')->fetchAll(PDO::FETCH_COLUMN)),
    'the two it dropped (16000, 17000) were the lowest-ranked kept');
$servers['full']->stop();

// A post whose arrival number is a multiple of 64 trims, and takes the
// recordings of the scores that left (here by hand) with it.
db()->exec('DELETE FROM scores WHERE score > 50000');
$orphans = static fn (): int => (int) db()->query('SELECT COUNT(*) FROM replays'
    . ' WHERE score_id NOT IN (SELECT id FROM scores)')->fetchColumn();
check($orphans() > 0, 'recordings of scores taken off by hand are left until the next trim');
$i = 0;
do {
    post_entry($port, pad('TRIM ' . $i++), '01', '3');
} while ($i < 64 && (int) db()->query('SELECT MAX(id) FROM scores')->fetchColumn() % 64 !== 0);
check_same(0, $orphans(), 'after the post that trims none is left');
