// The status panel across the top of the screen and the large blinking
// messages over the play-field.
#pragma once

#include <string>

// The status line: score (7 digits, more when needed), clock m:ss, level (2
// digits) and lives, joined by two blanks: "0001234  1:35  03  L:2".
std::string HudStatusLine(int score, int timeLeft, int level, int lives);
// The message of a lost attempt, by the lives still counted and the clock;
// null when none shows (lives <= 0: the game was quit).
const char* LossMessage(int timeLeft, int lives);

// Draws panel, status line and messages from the game state. Leaves the
// origin at (0, slideY), fontMain selected, no rotation, alpha blending and
// alpha 0.75.
void DrawHud();
