// The title screen: the hub of the program. A spinning logo over the title
// picture, a mouse-driven menu (control scheme, its configuration, loading
// and saving the controls file, the high-score tables, the special-effects
// level), the last game's score, a sine-wave scroller and three drifting
// lights. Fire starts a game; Escape ends the program.
#pragma once

#include <string>

// The welcome message of the scroller as start-up prepares it: 21 blanks, the
// 200-character message, and its first 22 characters again, upper case.
extern std::string scrollerText;
void PrepareScrollerText();

// Runs the title screen, and the games started from it, until Escape is
// pressed; returns the program's exit code (0).
int TitleScreen();
