// The game's run, shared by its two program entries (the game and the
// harness): start-up, then the title screen and the games started from it.
#pragma once

// Start-up: opens the display, shows the splash, chooses the audio driver,
// seeds the random numbers, loads every font, image and sound effect, and
// creates the game state and the player. False when no display can be opened.
bool StartUp();

// Runs the game from start-up through the title screen (and the games
// started from it) until Escape there; returns the exit code.
int RunGame();
