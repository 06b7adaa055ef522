<?php
// The leaderboard page at the web root: the best 100 entries as HTML, for
// people rather than for the game. No script, one inline style sheet, the
// game's logo; readable from a phone's width up.

declare(strict_types=1);

namespace Zorbex\Scoreboard;

use PDO;
use Throwable;

require_once __DIR__ . '/replays.php';

/** GET / : the page, with an ETag so that a browser's reload costs a 304 while nothing changed. */
function serve_page(): void
{
    ini_set('display_errors', '0');
    ini_set('log_errors', '1');
    if (!in_array(request_method(), ['GET', 'HEAD'], true)) {
        page_reply(405, render_message('This address only shows the board.'));
        return;
    }
    try {
        $rows = board_rows(connect());
    } catch (Throwable $e) {
        error_log(sprintf('zorbex scoreboard page: %s: %s', $e::class, $e->getMessage()));
        page_reply(503, render_message('The board cannot be read just now. Try again in a minute.'));
        return;
    }
    $html = render_page($rows);
    // The page changes with every accepted post: browsers and proxies may
    // keep it but must ask again each time, and get a 304 if it is the same.
    $etag = '"' . substr(hash('sha256', $html), 0, 32) . '"';
    header('Cache-Control: no-cache');
    header('ETag: ' . $etag);
    $asked = array_map('trim', explode(',', (string) ($_SERVER['HTTP_IF_NONE_MATCH'] ?? '')));
    if (in_array($etag, $asked, true) || in_array('W/' . $etag, $asked, true)) {
        page_reply(304, '');
        return;
    }
    page_reply(200, $html);
}

/**
 * [name, level, score, id, recording status or null, whether its recording
 * is kept] of the best entries, best first, as stored: the entries the game's
 * list holds (verified ones only with list_verified_only).
 */
function board_rows(PDO $db): array
{
    $query = $db->prepare('SELECT s.name, s.level, s.score, s.id, r.status,'
        . ' CASE WHEN r.data IS NULL THEN 0 ELSE 1 END FROM scores s LEFT JOIN replays r ON r.score_id = s.id'
        . (settings()['list_verified_only'] ? " WHERE r.status = 'verified'" : '')
        . ' ORDER BY s.score DESC, s.id ASC LIMIT :n');
    $query->bindValue(':n', LIST_SIZE, PDO::PARAM_INT);
    $query->execute();
    return $query->fetchAll(PDO::FETCH_NUM);
}

/**
 * The recording cell of a row: the verified mark, a link to the recording
 * while it is kept and verified or still waiting for the verifier, nothing
 * for a score without a recording or whose recording was not verified.
 */
function proof_cell(int $id, ?string $status, bool $kept): string
{
    $link = '/recording.php?id=' . $id;
    return match (true) {
        $status === 'verified' && $kept => '<a class="verified" href="' . $link . '" title="Verified: its recording,'
            . ' played again by the server, ends with this score. Download it to watch the game.">&#10003; verified</a>',
        $status === 'verified' => '<span class="verified" title="Verified: its recording, played again by the'
            . ' server, ends with this score.">&#10003; verified</span>',
        ($status === 'pending' || $status === 'checking') && $kept => '<a class="pending" href="' . $link
            . '" title="Its recording is waiting to be played again by the server.">checking</a>',
        default => '',
    };
}

/** The name as a person reads it: the game's padding dots dropped. */
function display_name(string $name): string
{
    $trimmed = rtrim($name, '.');
    return $trimmed === '' ? $name : $trimmed;
}

function display_level(string $level): string
{
    return $level === '**' ? 'completed' : (string) (int) $level;
}

function html(string $text): string
{
    return htmlspecialchars($text, ENT_QUOTES | ENT_SUBSTITUTE | ENT_HTML5, 'UTF-8');
}

function render_page(array $rows): string
{
    $body = '';
    foreach ($rows as $i => $row) {
        [$name, $level, $score, $id, $status, $kept] = $row + [3 => 0, 4 => null, 5 => 0];
        $place = $i + 1;
        $class = $place <= 3 ? " class=\"top top$place\"" : '';
        $done = $level === '**' ? ' class="done"' : '';
        $body .= "<tr$class><td class=\"place\">$place</td><td class=\"name\">" . html(display_name((string) $name))
            . "</td><td class=\"level\"><span$done>" . html(display_level((string) $level)) . '</span></td>'
            . '<td class="score">' . number_format((int) $score, 0, '.', "\u{202f}") . '</td>'
            . '<td class="proof">' . proof_cell((int) $id, $status === null ? null : (string) $status, (bool) (int) $kept)
            . "</td></tr>\n";
    }
    if ($body === '') {
        $body = "<tr><td colspan=\"5\" class=\"empty\">No scores yet. Be the first!</td></tr>\n";
    }
    return page_shell('Best 100',
        "<table>\n<caption>The best 100</caption>\n"
        . "<thead><tr><th class=\"place\">#</th><th>Name</th><th class=\"level\">Level</th><th class=\"score\">Score</th>"
        . "<th class=\"proof\">Game</th></tr></thead>\n"
        . "<tbody>\n$body</tbody>\n</table>\n"
        . '<p class="legend"><span class="verified">&#10003; verified</span>: the server played the game\'s recording'
        . ' again and it ended with this score. Follow the mark to download the recording and watch it with'
        . " <code>zorbex --watch</code>.</p>\n");
}

function render_message(string $message): string
{
    return page_shell('Scoreboard', '<p class="message">' . html($message) . "</p>\n");
}

function page_shell(string $title, string $content): string
{
    return <<<HTML
        <!DOCTYPE html>
        <html lang="en">
        <head>
        <meta charset="utf-8">
        <meta name="viewport" content="width=device-width, initial-scale=1">
        <title>Zorbex scoreboard: {$title}</title>
        <style>
        :root { color-scheme: dark; }
        body { margin: 0; min-height: 100vh; color: #dff4ff;
          font: 16px/1.35 "DejaVu Sans Mono", "Menlo", "Consolas", monospace;
          background: #05040f radial-gradient(ellipse at 50% 0%, #2a1660 0%, #120a33 45%, #05040f 100%) fixed; }
        main { max-width: 40rem; margin: 0 auto; padding: 1rem 0.75rem 3rem; }
        h1 { margin: 0.5rem 0 0; text-align: center; }
        h1 img { width: 100%; max-width: 28rem; height: auto; mix-blend-mode: screen; }
        .tagline { text-align: center; color: #b48cff; margin: 0 0 1.25rem; letter-spacing: 0.08em; }
        table { width: 100%; border-collapse: collapse; background: rgba(8, 6, 28, 0.72);
          border: 2px solid #5d3bd1; box-shadow: 0 0 18px rgba(122, 77, 255, 0.45); }
        caption { padding: 0.5rem; font-weight: bold; letter-spacing: 0.2em; text-transform: uppercase;
          color: #ff4fc8; text-shadow: 0 0 8px rgba(255, 79, 200, 0.7); }
        th, td { padding: 0.3rem 0.6rem; text-align: left; white-space: nowrap; }
        th { color: #8fd9ff; border-bottom: 2px solid #ff4fc8; font-size: 0.85em; text-transform: uppercase; }
        tbody tr:nth-child(even) { background: rgba(93, 59, 209, 0.16); }
        td.name { overflow: hidden; text-overflow: ellipsis; max-width: 14rem; color: #ffffff; }
        .place, .level, .score { text-align: right; }
        td.place { color: #8a7fbf; }
        td.score { color: #9fe6ff; font-variant-numeric: tabular-nums; }
        .done { color: #ffd34f; }
        tr.top td.name, tr.top td.score { font-weight: bold; }
        tr.top1 td.place { color: #ffd34f; } tr.top2 td.place { color: #d8e4ff; } tr.top3 td.place { color: #ff9b5a; }
        .empty, .message { text-align: center; padding: 2rem 1rem; color: #b48cff; }
        td.proof { font-size: 0.85em; }
        .verified { color: #5dff9b; text-shadow: 0 0 6px rgba(93, 255, 155, 0.6); }
        .pending { color: #8a7fbf; }
        a.verified, a.pending { text-decoration: none; border-bottom: 1px dotted currentColor; }
        .legend { font-size: 0.8em; color: #9f94d0; margin: 0.75rem 0.25rem 0; }
        footer { margin-top: 1rem; text-align: center; font-size: 0.8em; color: #7b6fb0; }
        @media (max-width: 30rem) {
          body { font-size: 14px; }
          th, td { padding: 0.25rem 0.3rem; }
          td.name { max-width: 7rem; }
        }
        </style>
        </head>
        <body>
        <main>
        <h1><img src="/logo.png" width="566" height="198" alt="Zorbex"></h1>
        <p class="tagline">online scoreboard</p>
        {$content}<footer>Play Zorbex and press SYNC HIGH SCORES on the score tables to join the board.</footer>
        </main>
        </body>
        </html>

        HTML;
}

function page_reply(int $status, string $body): void
{
    http_response_code($status);
    header_remove('X-Powered-By');
    header('Content-Type: text/html; charset=utf-8');
    header('X-Content-Type-Options: nosniff');
    // Nothing on the page runs or loads from elsewhere, whatever a name holds.
    header("Content-Security-Policy: default-src 'none'; img-src 'self'; style-src 'unsafe-inline'");
    if ($status === 503 || $status === 405) {
        header('Cache-Control: no-store');
    }
    if ($status !== 304) {
        header('Content-Length: ' . strlen($body));
        if (request_method() !== 'HEAD') {
            echo $body;
        }
    }
}
