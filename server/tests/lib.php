<?php
// What the server's tests share: checks that print "ok"/"FAIL" lines and end
// in "N passed, M failed", a `php -S` server on a free loopback port, and the
// game's side of the protocol, byte for byte as the game sends it.

declare(strict_types=1);

const PUBLIC_DIR = __DIR__ . '/../public';
/** Host name in the request lines; the connection always goes to loopback. */
const URL_HOST = 'scores.zorbex.test';
const REQUEST_SECONDS = 15;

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
    echo "FAIL  the run stopped: " . $e->getMessage() . " (" . basename($e->getFile()) . ":" . $e->getLine() . ")\n";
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
function exchange_all(int $port, array $requests, string $from = '127.0.0.1'): array
{
    $sockets = [];
    // Any 127.x.y.z address is this machine: a client bound to another one
    // stands for another player's address.
    $context = stream_context_create(['socket' => ['bindto' => "$from:0"]]);
    foreach ($requests as $i => $request) {
        $socket = stream_socket_client('tcp://127.0.0.1:' . $port, $errno, $error, REQUEST_SECONDS,
            STREAM_CLIENT_CONNECT, $context);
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

function exchange(int $port, string $request, string $from = '127.0.0.1'): string
{
    return exchange_all($port, [$request], $from)[0];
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

function challenge(int $port, string $from = '127.0.0.1'): array
{
    return parse_challenge(exchange($port, get_request('/zorbex/challenge.php'), $from));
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

function post(int $port, string $body, string $from = '127.0.0.1'): string
{
    return status_of(exchange($port, post_request($body), $from));
}

/** Fetches a challenge and posts the entry with the right answer. */
function post_entry(int $port, string $name, string $level, string $score, string $from = '127.0.0.1'): string
{
    [$recId, $q] = challenge($port, $from);
    return post($port, post_body($recId, solve($q), $name, $level, $score), $from);
}

function list_lines(int $port): ?array
{
    return answer_lines(exchange($port, get_request('/zorbex/getScores.php')));
}

// ---------------------------------------------------------------------------
// Recordings

/** The game's upload of a recording, on a connection of its own. */
function upload_request(string $recId, string $body): string
{
    return 'POST http://' . URL_HOST . '/zorbex/uploadReplay.php?recID=' . rawurlencode($recId) . " HTTP/1.0\r\n"
        . 'Host: ' . URL_HOST . "\r\n"
        . 'Content-Length: ' . strlen($body) . "\r\n"
        . "Content-Type: application/x-zorbex-replay\r\n"
        . "\r\n"
        . $body;
}

/** The line after "bof" of an upload's reply ('' without one). */
function upload(int $port, string $recId, string $body, string $from = '127.0.0.1'): string
{
    return (answer_lines(exchange($port, upload_request($recId, $body), $from)) ?? [''])[0] ?? '';
}

/**
 * The text of a recording file as the game writes it: header lines (a null
 * value leaves a line out), "frames", the frames. Only the header matters to
 * the server; the stand-in verifiers read it too.
 */
function recording_text(array $header, string $frames = "0 clock 16\n1 clock 33\n"): string
{
    $header += [
        'version' => '1.0.0', 'random' => '12345', 'controls' => '0100000026000000',
        'input' => 'keys chars 0 mouse 0 0 0 0:1 0:0 0:0 pads 0 0', 'start-level' => '1',
        'invulnerable' => 'no', 'retrace-paced' => 'no', 'score' => '100', 'level' => '01', 'entry' => null,
    ];
    $text = "zorbex game recording\n";
    foreach ($header as $name => $value) {
        if ($value !== null) {
            $text .= "$name $value\n";
        }
    }
    return $text . "frames\n" . $frames;
}

/** The header of a recording for the entry NAME (padded), LEVEL, SCORE. */
function claims(string $name, string $level, int $score, array $more = []): array
{
    return $more + ['score' => (string) $score, 'level' => $level, 'entry' => pad($name) . $level . sprintf('%07d', $score)];
}

/** Posts an entry as post_entry does and returns [status, record id]. */
function post_entry_id(int $port, string $name, string $level, string $score, string $from = '127.0.0.1'): array
{
    [$recId, $q] = challenge($port, $from);
    return [post($port, post_body($recId, solve($q), $name, $level, $score), $from), $recId];
}

/**
 * A recording file of exactly $bytes bytes with the header $header: stored
 * (level 0) gzip, which grows with its text byte for byte between its block
 * edges, around frames of clock lines.
 */
function sized_recording(int $bytes, array $header): string
{
    $text = recording_text($header, '');
    $pad = static fn (int $n): string => substr(str_repeat("0 clock 16\n", intdiv($n, 11) + 1), 0, $n);
    $n = $bytes - strlen($text) - 18 - 5 * intdiv($bytes, 65535) - 5;
    for ($i = 0; $i < 100 && strlen(gzencode($text . $pad($n), 0)) !== $bytes; $i++) {
        $n += $bytes - strlen(gzencode($text . $pad($n), 0));
    }
    return gzencode($text . $pad($n), 0);
}
