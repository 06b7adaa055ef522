<?php
// The checks of one stack test case; server/tests/stack_test.sh starts the
// stack in DIR and stops it afterwards.
//   php stack.php CASE DIR [HARNESS] [OUTPUT-DIR] [GAME]

declare(strict_types=1);

require __DIR__ . '/lib.php';

[, $case, $dir] = $argv + [null, '', ''];
$harness = $argv[3] ?? '';
$output = ($argv[4] ?? '') !== '' ? $argv[4] : "$dir/out";

$env = [];
foreach (file("$dir/stack.env", FILE_IGNORE_NEW_LINES) as $line) {
    [$name, $value] = explode('=', $line, 2);
    // The values are written with bash's printf %q: only "\" escapes here.
    $env[$name] = preg_replace('/\\\\(.)/', '$1', $value);
}
$port = (int) $env['ZORBEX_STACK_PORT'];
$dsn = $env['ZORBEX_STACK_DSN'];
$db = new PDO($dsn, $env['ZORBEX_STACK_DB_USER'] ?: null, null, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);

function column(PDO $db, string $sql): array
{
    return $db->query($sql)->fetchAll(PDO::FETCH_COLUMN);
}

/** Runs a command and returns [exit code, standard output, standard error]. */
function run(array $command, array $env = []): array
{
    $process = proc_open($command, [0 => ['file', '/dev/null', 'r'], 1 => ['pipe', 'w'], 2 => ['pipe', 'w']],
        $pipes, null, $env + getenv());
    $out = stream_get_contents($pipes[1]);
    $err = stream_get_contents($pipes[2]);
    return [proc_close($process), $out, $err];
}


// ---------------------------------------------------------------------------

function case_postgres(array $env, PDO $db): void
{
    section('the server tests on PostgreSQL');
    // The tables deploy/postgresql/schema.sql made, before run.php drops them.
    $describe = static fn (PDO $db): array => [
        column($db, "SELECT table_name || '.' || column_name || ' ' || data_type || ' ' || is_nullable"
            . " FROM information_schema.columns WHERE table_schema = 'public' ORDER BY 1"),
        column($db, "SELECT indexdef FROM pg_indexes WHERE schemaname = 'public' ORDER BY 1"),
    ];
    $fromFile = $describe($db);
    [$code, $out] = run([PHP_BINARY, __DIR__ . '/run.php'], [
        'ZORBEX_TEST_DSN' => $env['ZORBEX_STACK_DSN'],
        'ZORBEX_TEST_DB_USER' => $env['ZORBEX_STACK_DB_USER'],
    ]);
    echo preg_replace('/^/m', '    ', $out);
    check($code === 0 && preg_match('/^(\d+) passed, 0 failed$/m', $out) === 1, 'run.php passes on PostgreSQL');

    // run.php dropped the tables and the scripts made them again.
    check_same($fromFile, $describe($db), 'the tables the scripts make are those of deploy/postgresql/schema.sql');
}

function case_nodes(string $dir, int $port, PDO $db): void
{
    section('two PHP-FPM nodes behind one nginx share one PostgreSQL');
    $log = "$dir/nginx/zorbex.access.log";
    $before = count(file($log));
    $statuses = [];
    $names = [];
    for ($i = 0; $i < 12; $i++) {
        // challenge, post, list: three requests a cycle, so round robin
        // sends the challenge and its post through different nodes, both ways.
        $names[] = pad("NODE $i");
        $statuses[] = post_entry($port, end($names), '04', (string) (7000 + $i), '127.0.0.2');
        list_lines($port);
    }
    check_same(array_fill(0, 12, '1'), $statuses, 'twelve posts through nginx are accepted');
    $served = [];
    foreach (array_slice(file($log, FILE_IGNORE_NEW_LINES), $before) as $line) {
        if (preg_match('~"(GET|POST) \S+/zorbex/(\w+)\.php HTTP/1\.0" 200 \d+ \S+ (\S+)$~', $line, $m) === 1) {
            $served[] = [$m[2], $m[3]];
        }
    }
    $crossings = [];
    foreach ($served as $k => [$script, $node]) {
        if ($script === 'challenge' && ($served[$k + 1][0] ?? '') === 'updateScores' && $served[$k + 1][1] !== $node) {
            $crossings[basename(dirname($node)) . ' to ' . basename(dirname($served[$k + 1][1]))] = true;
        }
    }
    ksort($crossings);
    check_same(['fpm-1 to fpm-2', 'fpm-2 to fpm-1'], array_keys($crossings),
        'challenges fetched through one node were answered through the other, both ways');
    $listed = array_map(static fn (string $l): string => explode(',', $l)[0], list_lines($port) ?? []);
    check_same([], array_diff($names, $listed), 'every accepted entry is listed');
    check_same(12, (int) $db->query("SELECT COUNT(*) FROM scores WHERE name LIKE 'NODE %'")->fetchColumn(),
        'and stored once');

    section('a rate limit holds across the nodes');
    // 30 posts a window per address; the requests alternate between the
    // nodes, so a count kept by each node would let about 60 through.
    $statuses = [];
    for ($i = 0; $i < 40; $i++) {
        $statuses[] = post_entry($port, pad("FLOOD $i"), '01', (string) (100 + $i), '127.0.0.3');
    }
    check_same(array_merge(array_fill(0, 30, '1'), array_fill(0, 10, '8')), $statuses,
        'a flooding address gets 8 after its 30th post, whichever node answers');
    check_same('1', post_entry($port, pad('OTHER'), '01', '50', '127.0.0.4'), 'another address still posts');
}

/** Headless Chromium with a scratch profile, nothing fetched but the page. */
function chromium(string $profile): array
{
    return ['chromium', '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-extensions',
        '--hide-scrollbars', "--user-data-dir=$profile"];
}

function case_page(int $port, PDO $db, string $output): void
{
    section('the leaderboard page in headless Chromium');
    $insert = $db->prepare('INSERT INTO scores (name, level, score, rec_id, posted_at) VALUES (?, ?, ?, ?, 0)');
    $expected = [];
    mt_srand(5);
    for ($i = 0; $i < 120; $i++) {
        $name = match ($i) {
            // Never from the game: straight into the table.
            7 => '<script>X</script>',
            8 => 'A&B <i>"Q"</i>\'',
            default => str_pad(sprintf('PLAYER %d', $i), 20, '.'),
        };
        $level = $i % 9 === 0 ? '**' : sprintf('%02d', $i % 30 + 1);
        $score = mt_rand(1, 60) * 1000;
        $insert->execute([$name, $level, $score, "page$i"]);
        $expected[] = [$name, $level, $score, $i];
    }
    usort($expected, static fn (array $a, array $b): int => [$b[2], $a[3]] <=> [$a[2], $b[3]]);
    $expected = array_map(static fn (array $e, int $k): array => [
        (string) ($k + 1),
        rtrim($e[0], '.'),
        $e[1] === '**' ? 'completed' : (string) (int) $e[1],
        number_format($e[2], 0, '.', "\u{202f}"),
        '',   // no recording
    ], array_slice($expected, 0, 100), range(0, 99));

    @mkdir($output, 0777, true);
    $profile = sys_get_temp_dir() . '/zorbex-chromium-' . getmypid();
    $chromium = chromium($profile);
    $url = "http://127.0.0.1:$port/";
    [$code, $dom, $err] = run([...$chromium, '--dump-dom', $url]);
    check($code === 0 && str_contains($dom, '<table'), 'Chromium loads the page from nginx', $err);
    $doc = new DOMDocument();
    @$doc->loadHTML($dom);
    $rows = [];
    foreach ($doc->getElementsByTagName('tbody')->item(0)?->getElementsByTagName('tr') ?? [] as $tr) {
        $rows[] = array_map(static fn ($td) => trim($td->textContent), iterator_to_array($tr->getElementsByTagName('td')));
    }
    check_same($expected, $rows, 'it shows the best 100 in order: places 1-100, names, levels, scores, no recordings');
    check_same([0, 0], [$doc->getElementsByTagName('script')->length, $doc->getElementsByTagName('i')->length],
        'names holding markup show as text: no script or i element');

    foreach (['desktop' => '1280,1500', 'phone' => '390,1400'] as $what => $size) {
        $png = "$output/leaderboard-$what.png";
        @unlink($png);
        [$code, , $err] = run([...$chromium, "--window-size=$size", "--screenshot=$png", $url]);
        $info = is_file($png) ? getimagesize($png) : false;
        check($code === 0 && $info !== false && "$info[0],$info[1]" === $size, "a $what screenshot ($size): $png", $err);
        if ($info !== false && trim(shell_exec('command -v convert') ?? '') !== '') {
            // A dark page with bright text on it, as the game looks.
            $stats = trim((string) shell_exec('convert ' . escapeshellarg($png)
                . ' -colorspace Gray -format "%[fx:mean] %[fx:maxima]" info:'));
            [$mean, $max] = array_map('floatval', explode(' ', $stats) + [0, 0]);
            check($mean < 0.3 && $max > 0.8, "the $what page is dark with bright text", $stats);
        }
    }
    run(['rm', '-rf', $profile]);
}

// ---------------------------------------------------------------------------
// The score file, read and written independently of the game's code: 125
// records of 30 characters, each RC4-enciphered on its own with the file's
// key, then the sum of the scores as a signed 64-bit little-endian integer.

const SCORE_KEY = 'hrygl;71n1916363752;0c7;fgbij6551;y590fur;zxit;jui0v191-921-0351-80x-6vumvcfcy,q,w7v20575692,109i9,8h95 '
    . 'z1ezjv16jz22961p079wf58820228b629';

function rc4(string $text): string
{
    $s = range(0, 255);
    for ($i = 0, $j = 0; $i < 256; $i++) {
        $j = ($j + $s[$i] + ord(SCORE_KEY[$i % strlen(SCORE_KEY)])) & 255;
        [$s[$i], $s[$j]] = [$s[$j], $s[$i]];
    }
    $out = '';
    for ($n = 0, $x = 0, $j = 0; $n < strlen($text); $n++) {
        $x = ($x + 1) & 255;
        $j = ($j + $s[$x]) & 255;
        [$s[$x], $s[$j]] = [$s[$j], $s[$x]];
        $out .= chr(ord($text[$n]) ^ $s[($s[$x] + $s[$j]) & 255]);
    }
    return $out;
}

function write_score_file(string $path, array $records): void
{
    $sum = 0;
    foreach ($records as $r) {
        $sum += (int) substr($r, 22, 7);
    }
    file_put_contents($path, implode('', array_map('rc4', $records)) . pack('P', $sum));
}

function read_online_table(string $path): array
{
    $bytes = (string) @file_get_contents($path);
    return array_map('rc4', str_split(substr($bytes, 0, 3000), 30));
}

function case_game(int $port, PDO $db, string $harness, string $output): void
{
    section('the game synchronises through nginx, PHP-FPM and PostgreSQL');
    // Someone else's entry is on the board already.
    post_entry($port, pad('RIVAL'), '09', '20000');

    // A score file whose best online entry was placed by this computer and is
    // waiting to be posted; the rest are the defaults.
    $work = "$output/game";
    @mkdir($work, 0777, true);
    $defaults = static function (int $count, int $step): array {
        $rows = [];
        for ($k = 1; $k <= $count; $k++) {
            $rows[] = str_repeat('.', 20) . '01' . sprintf('%07d', ($count + 1 - $k) * $step) . '0';
        }
        return $rows;
    };
    write_score_file("$work/zorbex.hsf",
        [pad('ACE') . '03' . '0012345' . '1', ...array_slice($defaults(100, 100), 1), ...$defaults(25, 1000)]);

    // The title's score-tables button, then the tables' SYNC button; once the
    // synchronisation is over the scroll bar is dragged to the online table,
    // which is captured.
    $sync = static function (string $name, int $done) use ($harness, $work, $port, $output): array {
        $script = "$work/$name.script";
        file_put_contents($script, implode("\n", [
            '20 mouse move 480 315', '22 mouse down 1', '24 mouse up 1',
            '80 mouse move 320 440', '82 mouse down 1', '84 mouse up 1',
            "$done mouse move 590 141", ($done + 2) . ' mouse down 1', ($done + 6) . ' mouse up 1',
            ($done + 100) . ' key tap ESCAPE', ($done + 140) . ' key tap ESCAPE', '',
        ]));
        $shot = "$output/game-$name.png";
        @unlink($shot);
        return [...run([$harness, '--workdir', $work, '--seed', '1', '--script', $script, '--frames', (string) ($done + 300),
            '--scoreboard', "127.0.0.1:$port", '--capture', ($done + 80) . ":$shot"]), $shot];
    };
    [$code, $out, $err, $shot] = $sync('synchronised', 300);
    check($code === 0, 'the harness ran', $err);
    check(str_contains($out, 'returned: >1<') && str_contains($out, 'SAVING SCORES TO DISK!!!'),
        'the game posted its entry, was told 1 and saved the synchronised tables', $out);
    check_same([[pad('RIVAL'), '09', 20000], [pad('ACE'), '03', 12345]],
        array_map(static fn (array $r) => [$r[0], $r[1], (int) $r[2]],
            $db->query('SELECT name, level, score FROM scores ORDER BY score DESC')->fetchAll(PDO::FETCH_NUM)),
        'PostgreSQL holds the entry as the game posted it');
    check_same([pad('RIVAL') . ',09,20000', pad('ACE') . ',03,12345'], list_lines($port), 'the list gives it back');
    $table = read_online_table("$work/zorbex.hsf");
    check_same([pad('RIVAL') . '09' . '0020000' . '0', pad('ACE') . '03' . '0012345' . '0'], array_slice($table, 0, 2),
        "the game's online table is the server's list, its entry no longer waiting");
    check(is_file($shot), "the online table after the sync is captured: $shot");

    section('a game whose address is over its challenge limit keeps its score for later');
    // The game's address has used up its challenges in this rate window and
    // the next (the run may cross into it).
    $window = (int) (getenv('ZORBEX_RATE_WINDOW') ?: 600);
    $now = time();
    foreach ([0, $window] as $ahead) {
        $db->prepare("INSERT INTO rate_limits (address, kind, window_start, hits) VALUES ('127.0.0.1', 'challenge', ?, 1000000)"
            . ' ON CONFLICT (address, kind, window_start) DO UPDATE SET hits = 1000000')
            ->execute([$now - $now % $window + $ahead]);
    }
    // A new score, placed second, between the two entries from the server.
    array_splice($table, 1, 0, [pad('BOB') . '12' . '0015000' . '1']);
    write_score_file("$work/zorbex.hsf", [...array_slice($table, 0, 100), ...$defaults(25, 1000)]);
    [$code, $out, $err, $shot] = $sync('limited', 800);
    check($code === 0, 'the harness ran', $err);
    check(substr_count($out, 'returned: >8<') === 7 && str_contains($out, 'giving up posting entry 2')
        && str_contains($out, 'SAVING SCORES TO DISK!!!'),
        'the game was told 8 seven times (its retries), gave the entry up for now and saved', $out);
    check_same(0, (int) $db->query("SELECT COUNT(*) FROM scores WHERE name LIKE 'BOB%'")->fetchColumn(),
        'nothing was stored');
    check_same([pad('RIVAL') . '090020000' . '0', pad('BOB') . '120015000' . '1', pad('ACE') . '030012345' . '0'],
        array_slice(read_online_table("$work/zorbex.hsf"), 0, 3),
        'the saved online table is the server\'s list with the entry back in its place, waiting to be posted');
    check(is_file($shot), "the online table is captured: $shot");
}

// ---------------------------------------------------------------------------
// Verified scores

/** The recording's text with $edit applied to the first frame line after frame $after that it changes. */
function edit_frames(string $text, int $after, callable $edit): string
{
    $start = strpos($text, "\nframes\n") + strlen("\nframes\n");
    $lines = explode("\n", substr($text, $start));
    foreach ($lines as $i => $line) {
        if ((int) $line > $after && ($changed = $edit($line)) !== $line) {
            $lines[$i] = $changed;
            return substr($text, 0, $start) . implode("\n", $lines);
        }
    }
    throw new RuntimeException("no frame line after $after to change");
}

/** The header line $name of a recording's text set to $value (added when it has none). */
function set_header(string $text, string $name, string $value): string
{
    $end = strpos($text, "\nframes\n");
    $header = preg_replace('/^' . preg_quote($name, '/') . ' .*$/m', "$name $value", substr($text, 0, $end), 1, $count);
    return $header . ($count === 0 ? "\n$name $value" : '') . substr($text, $end);
}

/** The title's score-tables button, then SYNC; the harness's stdout and stderr. */
function sync_game(string $harness, string $work, int $port, string $name, int $frames): array
{
    $script = "$work/$name.script";
    file_put_contents($script, implode("\n", [
        '20 mouse move 480 315', '22 mouse down 1', '24 mouse up 1',
        '80 mouse move 320 440', '82 mouse down 1', '84 mouse up 1', '',
    ]));
    return run([$harness, '--workdir', $work, '--seed', '1', '--script', $script, '--frames', (string) $frames,
        '--scoreboard', "127.0.0.1:$port"]);
}

/** The page's rows as "name mark" (its second and last cells). */
function page_rows(int $port): array
{
    $reply = exchange($port, "GET / HTTP/1.0\r\nHost: localhost\r\n\r\n");
    $doc = new DOMDocument();
    @$doc->loadHTML(explode("\r\n\r\n", $reply, 2)[1] ?? '');
    $rows = [];
    foreach ($doc->getElementsByTagName('tbody')->item(0)?->getElementsByTagName('tr') ?? [] as $tr) {
        $cells = $tr->getElementsByTagName('td');
        if ($cells->length === 5) {
            $rows[] = trim($cells->item(1)->textContent) . ' ' . trim($cells->item(4)->textContent);
        }
    }
    return $rows;
}

function run_verifier(string $dir, array $env): array
{
    return run([PHP_BINARY, __DIR__ . '/../bin/verify.php'], [
        'ZORBEX_DB_DSN' => $env['ZORBEX_STACK_DSN'], 'ZORBEX_DB_USER' => $env['ZORBEX_STACK_DB_USER'],
        'ZORBEX_REPLAY_VERSIONS' => "$dir/versions",
    ]);
}

function case_verify(string $dir, array $env, int $port, PDO $db, string $harness, string $game, string $output): void
{
    section('a game played in the harness places a score and synchronises');
    // The stack lists verified scores only (stack_test.sh sets it for this case).
    $work = "$output/verify";
    run(['rm', '-rf', $work]);
    mkdir("$work/other", 0777, true);
    [$code, , $err] = run([$harness, '--workdir', $work, '--seed', '3', '--level', '20', '--autoplay', '7', '--steer-only',
        '--frames', '1900']);
    $kept = glob("$work/replays/*.zorbex-replay") ?: [];
    check($code === 0 && count($kept) === 1, 'the game ended with a score in the tables and kept its recording', $err);
    $file = $kept[0] ?? '';
    $text = (string) @gzdecode((string) @file_get_contents($file));
    preg_match('/^version (\S+)$/m', $text, $version);
    preg_match('/^entry (.{20})(..)(\d{7})$/m', $text, $entry);
    [$name, $level, $score] = [$entry[1] ?? '', $entry[2] ?? '', (int) ($entry[3] ?? 0)];
    check($score > 0, "its recording names the entry: $name, level $level, score $score");

    [$code, $out, $err] = sync_game($harness, $work, $port, 'sync', 400);
    check($code === 0 && str_contains($out, 'returned: >1<'), 'the game synchronised: its post was told 1', $out . $err);
    check(str_contains($out, 'recording of ' . rtrim($name, '.') . " $score sent to the scoreboard"),
        'and then sent its recording, which the server stored', $out);
    $posted = $db->prepare('SELECT id, rec_id FROM scores WHERE name = ? AND level = ? AND score = ?');
    $posted->execute([$name, $level, $score]);
    [$scoreId, $recId] = $posted->fetch(PDO::FETCH_NUM) ?: [0, ''];
    check($scoreId > 0, 'the server holds the entry as the game posted it');
    check_same([], list_lines($port), 'unverified, the list does not hold it yet');

    section('its recording is stored, verified, marked and downloadable');
    $uploaded = static function () use ($db, $scoreId): ?array {
        $row = $db->query('SELECT status, size FROM replays WHERE score_id = ' . (int) $scoreId)->fetch(PDO::FETCH_NUM);
        return $row === false ? null : [$row[0], (int) $row[1]];
    };
    check_same(['pending', filesize($file)], $uploaded(), 'the server holds the recording the game kept, waiting');
    check_same('refused already stored', upload($port, $recId, (string) file_get_contents($file)),
        'the same upload again is refused');

    mkdir("$dir/versions/{$version[1]}", 0777, true);
    symlink($game, "$dir/versions/{$version[1]}/zorbex");
    [$code, $out, $err] = run_verifier($dir, $env);
    check($code === 0 && str_contains($out, "(score $score): verified"), 'the verifier played it with build/zorbex: verified', $out . $err);
    check_same(['verified'], array_slice($uploaded() ?? [], 0, 1), 'the score is marked verified');
    check_same(["$name,$level,$score"], list_lines($port), 'the list now holds it');


    check_same([rtrim($name, '.') . ' ✓ verified'], page_rows($port), 'the page shows it with the verified mark');
    $html = exchange($port, "GET / HTTP/1.0\r\nHost: localhost\r\n\r\n");
    $link = "/recording.php?id=$scoreId";
    check(str_contains($html, '<a class="verified" href="' . $link . '"'), "the page marks it verified and links $link");
    $reply = exchange($port, "GET $link HTTP/1.0\r\nHost: localhost\r\n\r\n");
    [$head, $bytes] = explode("\r\n\r\n", $reply, 2) + ['', ''];
    check(str_contains($head, ' 200 ') && stripos($head, 'Content-Type: application/x-zorbex-replay') !== false,
        'the link downloads a recording through nginx', $head);
    check_same(hash_file('sha256', $file), hash('sha256', $bytes), 'the file the game kept, byte for byte');
    file_put_contents("$work/downloaded.zorbex-replay", $bytes);
    [$code, $out] = run([$game, '--verify', "$work/downloaded.zorbex-replay"]);
    check_same([0, "score $score\nlevel $level\n"], [$code, implode("\n", array_slice(explode("\n", $out), 0, 2)) . "\n"],
        'zorbex --verify on the downloaded file reports the same score and level');

    @mkdir($output, 0777, true);
    $png = "$output/leaderboard-verified.png";
    @unlink($png);
    $profile = sys_get_temp_dir() . '/zorbex-chromium-' . getmypid();
    [$code, , $err] = run([...chromium($profile), '--window-size=900,700', "--screenshot=$png", "http://127.0.0.1:$port/"]);
    run(['rm', '-rf', $profile]);
    check($code === 0 && is_file($png), "a screenshot of the page with the mark: $png", $err);

    section('forgeries are never verified, and never listed');
    // A second game, for "the recording of another game".
    run([$harness, '--workdir', "$work/other", '--seed', '4', '--level', '20', '--autoplay', '9', '--steer-only',
        '--frames', '1900', '--game-recordings', "$work/other/all"]);
    $other = (string) @gzdecode((string) @file_get_contents("$work/other/all/game-1.zorbex-replay"));
    check(str_contains($other, "\nframes\n") && !str_contains($other, "\nscore $score\n"),
        'another game, with another score, was recorded');
    mkdir("$dir/versions/0.9.0");
    symlink($game, "$dir/versions/0.9.0/zorbex");

    $claim = static fn (string $t, string $who): string =>
        set_header(set_header(set_header($t, 'score', (string) $score), 'level', $level), 'entry', pad($who) . $level . sprintf('%07d', $score));
    $gz = static fn (string $t): string => gzencode($t, 9);
    $forgeries = [
        // name posted => [recording uploaded or null, reply to the upload, mark]
        'NO RECORDING' => [null, null, null],
        'OTHER GAME' => [$gz($other), "refused its score, level or name is not the accepted post's", null],
        'OTHER GAME CLAIMS' => [$gz($claim($other, 'OTHER GAME CLAIMS')), 'stored', 'refused'],
        'ONE INPUT' => [$gz(edit_frames($claim($text, 'ONE INPUT'), 250,
            static fn (string $l): string => preg_replace('/^(\d+) key down LEFT$/', '$1 key down RIGHT', $l))), 'stored', 'refused'],
        'ONE CLOCK' => [$gz(edit_frames($claim($text, 'ONE CLOCK'), 300,
            static fn (string $l): string => preg_replace_callback('/^(\d+) clock (\d+)/', static fn ($m) => "$m[1] clock " . ($m[2] + 300), $l))),
            'stored', 'refused'],
        // The gzip trailer's checksum no longer matches: damaged.
        'DAMAGED' => [substr_replace($d = $gz($claim($text, 'DAMAGED')), chr(ord($d[strlen($d) - 7]) ^ 0x40), -7, 1), 'stored', 'refused'],
        'NO SUCH VERSION' => [$gz(set_header($claim($text, 'NO SUCH VERSION'), 'version', '9.9.9')), 'stored', 'unverifiable'],
        // A version this server has a binary for, which finds the recording is not its own.
        'OTHER VERSION' => [$gz(set_header($claim($text, 'OTHER VERSION'), 'version', '0.9.0')), 'stored', 'unverifiable'],
    ];
    foreach ($forgeries as $who => [$bytes, $reply, $mark]) {
        [$status, $forgedId] = post_entry_id($port, pad($who), $level, (string) $score);
        check_same('1', $status, "$who: posted with the game's score");
        if ($bytes !== null) {
            check_same($reply, upload($port, $forgedId, $bytes), "$who: the upload is answered: $reply");
        }
        $forgeries[$who][3] = $forgedId;
    }
    [$code, $out, $err] = run_verifier($dir, $env);
    check_same(0, $code, 'the verifier ran', $err);
    echo preg_replace('/^/m', '      ', $out);
    foreach ($forgeries as $who => [, , $mark, $forgedId]) {
        $row = $db->query('SELECT r.status FROM replays r JOIN scores s ON s.id = r.score_id WHERE s.rec_id = '
            . $db->quote($forgedId))->fetchColumn();
        check_same($mark, $row === false ? null : $row, "$who: " . ($mark ?? 'no recording') . ', not verified');
    }
    check_same(["$name,$level,$score"], list_lines($port), 'the list still holds the real score only');
    check_same([rtrim($name, '.') . ' ✓ verified'], page_rows($port), 'and so does the page, with its mark');

    section('the largest recording passes nginx, PHP-FPM and PostgreSQL');
    [, $bigId] = post_entry_id($port, pad('BIG'), '05', '700');
    $big = sized_recording(8 << 20, claims('BIG', '05', 700, ['version' => '9.9.9']));
    check_same('refused too large', upload($port, $bigId, $big . 'x'), '8 MiB and a byte: refused by the script');
    check_same('stored', upload($port, $bigId, $big), '8 MiB: stored');
    $size = $db->query("SELECT r.size FROM replays r JOIN scores s ON s.id = r.score_id WHERE s.name = '" . pad('BIG') . "'")->fetchColumn();
    check_same(8 << 20, (int) $size, 'whole');
    $id = (int) $db->query("SELECT id FROM scores WHERE name = '" . pad('BIG') . "'")->fetchColumn();
    $reply = exchange($port, "GET /recording.php?id=$id HTTP/1.0\r\nHost: localhost\r\n\r\n");
    check_same(hash('sha256', $big), hash('sha256', explode("\r\n\r\n", $reply, 2)[1] ?? ''),
        'and downloads whole while it waits for the verifier');
}

// ---------------------------------------------------------------------------

match ($case) {
    'postgres' => case_postgres($env, $db),
    'nodes' => case_nodes($dir, $port, $db),
    'page' => case_page($port, $db, $output),
    'game' => case_game($port, $db, $harness, $output),
    'verify' => case_verify($dir, $env, $port, $db, $harness, (string) realpath(($argv[5] ?? '') !== '' ? $argv[5] : dirname($harness) . '/zorbex'), $output),
};
echo "\n$passed passed, $failed failed\n";
exit($failed === 0 ? 0 : 1);
