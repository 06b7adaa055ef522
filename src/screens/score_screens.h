// The two high-score screens: name entry after a game that earned a place,
// and the scrolling table screen opened from the title menu, with the button
// that synchronises the online table with the scoreboard server.
#pragma once

#include <string>
#include <string_view>

#include "scores/score_tables.h"

// The name typed last (upper case, at most 20 characters). It lives for the
// whole run, so each name entry opens with the previous name.
extern std::string typedName;
// Vertical offset of the table list in pixels: 0 at the top, negative further
// down (the arrows stop at -2300). The screen reopens where it was left.
extern int tableScroll;

// The synchronisation the table screen's "SYNC HIGH SCORES" button runs, nine
// frames after the click, once the pressed button has shown. Null: the button
// only lights up. The scoreboard client sets it to its SyncOnlineScores.
extern void (*syncOnlineScoresHandler)();

// "Local#" local place, " - ", "online#" online place, each only for a table
// that gave a place (indexes as InsertScore leaves them, 0-based).
std::string PlacementText(int localIndex, int onlineIndex);

// Asks for the player's name until Enter; leaves it in typedName ("ANONYMOUS"
// when nothing was typed). Letters become capitals; only A-Z, blank, digits
// and - . / : ; are taken. Draws with the font the caller selected.
void EnterName();

// Shows both tables until Escape or the right mouse button; returns 0.
int ShowScoreTables();

// At the end of a game: places the current score in both tables, asks for the
// player's name when it earned a place (else shows "UNLUCKY..." for four
// seconds and leaves the file alone) and saves the file.
void InsertScore(std::string_view path = kScoreFile);
