<?php
// usage: php loadgen.php --port P [--clients N] [--seconds S] [--dsn DSN [--db-user U]] [--label TEXT]
//
// N simulated games, each doing the game's synchronisation over and over for
// S seconds: list, challenge, post, list, with the game's exact request bytes,
// one connection a request, against 127.0.0.1:P only. Each game sends from an
// address of its own (127.0.1.x) as separate players would. Every post has a
// name of its own; after the run the database (DSN) is read back to check
// that each accepted post is there exactly once. Prints one JSON object.

declare(strict_types=1);

$options = getopt('', ['port:', 'clients:', 'seconds:', 'dsn:', 'db-user:', 'label:']);
$port = (int) ($options['port'] ?? 0);
$clients = (int) ($options['clients'] ?? 8);
$seconds = (float) ($options['seconds'] ?? 20);
if ($port <= 0 || $clients < 1 || $clients > 250 || $seconds <= 0 || $seconds > 600) {
    fwrite(STDERR, "usage: php loadgen.php --port P [--clients 1-250] [--seconds 1-600] [--dsn DSN [--db-user U]] [--label TEXT]\n");
    exit(2);
}
const HOST = '127.0.0.1';
const TIMEOUT = 10.0;   // a request not answered by then is an error

$url = 'http://' . HOST . ":$port";
$requests = [
    'list' => "GET $url/zorbex/getScores.php HTTP/1.0\r\n\n\r\n",
    'challenge' => "GET $url/zorbex/challenge.php HTTP/1.0\r\n\n\r\n",
];
function post_request(string $url, string $body): string
{
    return "POST $url/zorbex/updateScores.php HTTP/1.0\r\nHost: Quillfen\r\n"
        . 'Content-Length: ' . (strlen($body) + 5) . "\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n"
        . $body . "\r\n\n\r\n";
}

/** The lines after the first one holding "bof", as the game reads them; null without one. */
function answer(string $reply): ?array
{
    $lines = explode("\n", str_replace("\r", '', $reply));
    foreach ($lines as $i => $line) {
        if (str_contains($line, 'bof')) {
            return array_values(array_filter(array_slice($lines, $i + 1), static fn ($l) => $l !== ''));
        }
    }
    return null;
}

function solve(int $q): int
{
    $u = (($q + 604513) * 5 - 73) & 0xFFFFFFFF;
    return $u - (($u & 0x80000000) << 1);
}

// The cycle of one game: which request comes next.
const CYCLE = ['list', 'challenge', 'post', 'list2'];

$games = [];
for ($i = 0; $i < $clients; $i++) {
    $games[$i] = ['step' => 0, 'socket' => null, 'started' => 0.0, 'reply' => '', 'challenge' => null,
        'from' => '127.0.1.' . ($i + 1), 'posted' => 0, 'name' => ''];
}
$latency = ['list' => [], 'challenge' => [], 'post' => []];
$errors = ['list' => 0, 'challenge' => 0, 'post' => 0];
$errorSamples = [];
$accepted = [];   // name => score
$cycles = 0;

function open_request(array &$game, string $bytes): bool
{
    $context = stream_context_create(['socket' => ['bindto' => $game['from'] . ':0']]);
    $game['started'] = hrtime(true) / 1e9;
    $socket = @stream_socket_client('tcp://' . HOST . ':' . $GLOBALS['port'], $errno, $error, TIMEOUT,
        STREAM_CLIENT_CONNECT, $context);
    if ($socket === false) {
        return false;
    }
    fwrite($socket, $bytes);
    stream_set_blocking($socket, false);
    $game['socket'] = $socket;
    $game['reply'] = '';
    return true;
}

$begin = hrtime(true) / 1e9;
$deadline = $begin + $seconds;
$cpuBefore = getrusage();

// Starts the next request of game $i; false once its time is up.
$next = static function (int $i) use (&$games, &$errors, &$errorSamples, $requests, $url, $deadline): bool {
    $game = &$games[$i];
    while (true) {
        if (hrtime(true) / 1e9 >= $deadline) {
            return false;
        }
        $kind = CYCLE[$game['step']];
        if ($kind === 'post') {
            [$recId, $q] = $game['challenge'];
            $game['name'] = sprintf('B%03d-%06d', $i, ++$game['posted']);
            $game['score'] = random_int(1, 9999999);
            $bytes = post_request($url, "recID=$recId&solution=" . solve($q) . "&name={$game['name']}&level=05&score={$game['score']}");
        } else {
            $bytes = $requests[$kind === 'list2' ? 'list' : $kind];
        }
        if (open_request($game, $bytes)) {
            return true;
        }
        $errors[$kind === 'list2' ? 'list' : $kind]++;
        $errorSamples[] = "$kind: cannot connect";
        $game['step'] = 0;   // start the cycle again
    }
};

$active = [];
foreach (array_keys($games) as $i) {
    if ($next($i)) {
        $active[$i] = true;
    }
}
while ($active !== []) {
    $read = [];
    foreach (array_keys($active) as $i) {
        $read[$i] = $games[$i]['socket'];
    }
    $none = null;
    if (@stream_select($read, $none, $none, 0, 100000) === false) {
        break;
    }
    $now = hrtime(true) / 1e9;
    $finished = [];
    foreach ($read as $i => $socket) {
        $chunk = fread($socket, 65536);
        if ($chunk !== false && $chunk !== '') {
            $games[$i]['reply'] .= $chunk;
        } elseif (feof($socket)) {
            $finished[] = $i;
        }
    }
    foreach (array_keys($active) as $i) {
        if (!in_array($i, $finished, true) && $now - $games[$i]['started'] > TIMEOUT) {
            $games[$i]['reply'] = '';
            $finished[] = $i;
        }
    }
    foreach ($finished as $i) {
        $game = &$games[$i];
        fclose($game['socket']);
        $kind = CYCLE[$game['step']];
        $kindKey = $kind === 'list2' ? 'list' : $kind;
        $latency[$kindKey][] = ($now - $game['started']) * 1000;
        $lines = answer($game['reply']);
        $ok = match ($kind) {
            'list', 'list2' => $lines !== null && count($lines) <= 100,
            'challenge' => $lines !== null && preg_match('/\A[0-9a-f]{16}\z/', $lines[0] ?? '') === 1
                && preg_match('/\A[0-9]+\z/', $lines[1] ?? '') === 1,
            'post' => $lines !== null && ($lines[0] ?? '') === '1',
        };
        if ($kind === 'challenge' && $ok) {
            $game['challenge'] = [$lines[0], (int) $lines[1]];
        }
        if ($kind === 'post' && $ok) {
            $accepted[$game['name']] = $game['score'];
        }
        if (!$ok) {
            $errors[$kindKey]++;
            if (count($errorSamples) < 5) {
                $errorSamples[] = "$kind: " . substr(str_replace(["\r", "\n"], ['\r', '\n'], $game['reply']), -120);
            }
            $game['step'] = 0;
        } elseif ($kind === 'list2') {
            $cycles++;
            $game['step'] = 0;
        } else {
            $game['step']++;
        }
        unset($game);
        if (!$next($i)) {
            unset($active[$i]);
        }
    }
}
$elapsed = hrtime(true) / 1e9 - $begin;
$cpuAfter = getrusage();
$cpu = ($cpuAfter['ru_utime.tv_sec'] - $cpuBefore['ru_utime.tv_sec']) + ($cpuAfter['ru_utime.tv_usec'] - $cpuBefore['ru_utime.tv_usec']) / 1e6
    + ($cpuAfter['ru_stime.tv_sec'] - $cpuBefore['ru_stime.tv_sec']) + ($cpuAfter['ru_stime.tv_usec'] - $cpuBefore['ru_stime.tv_usec']) / 1e6;

function percentile(array $values, float $p): ?float
{
    if ($values === []) {
        return null;
    }
    sort($values);
    return round($values[min(count($values) - 1, (int) ceil($p * count($values)) - 1)], 1);
}

$result = [
    'label' => $options['label'] ?? '',
    'clients' => $clients,
    'seconds' => round($elapsed, 1),
    'cycles' => $cycles,
    'cycles_per_s' => round($cycles / $elapsed, 1),
    'requests' => array_sum(array_map('count', $latency)),
    'generator_cpu_s' => round($cpu, 1),
];
foreach ($latency as $kind => $values) {
    $result["{$kind}_p50_ms"] = percentile($values, 0.50);
    $result["{$kind}_p99_ms"] = percentile($values, 0.99);
}
$result['errors'] = array_sum($errors);
$result['errors_by_kind'] = $errors;
$result['error_samples'] = $errorSamples;
$result['accepted'] = count($accepted);

// Every accepted post stored exactly once, with its score.
if (isset($options['dsn'])) {
    $db = new PDO($options['dsn'], $options['db-user'] ?? null, null, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
    $stored = [];
    $doubled = 0;
    foreach ($db->query("SELECT name, score FROM scores WHERE name LIKE 'B%'") as [$name, $score]) {
        $name = rtrim($name, '.');
        $doubled += isset($stored[$name]) ? 1 : 0;
        $stored[$name] = (int) $score;
    }
    $result['lost'] = count(array_filter(array_keys($accepted), static fn ($n) => ($stored[$n] ?? null) !== $accepted[$n]));
    $result['doubled'] = $doubled;
    $result['stored_not_acknowledged'] = count(array_diff_key($stored, $accepted));
}
echo json_encode($result), "\n";
