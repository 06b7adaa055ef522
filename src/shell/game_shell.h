// What the whole game shares with its two program entries (the game and the
// harness): the screen being shown, the overrides the harness may set, and
// start-up.
#pragma once

#include <functional>
#include <optional>
#include <string>

// The screen being shown: "splash", "title", "play", "pause", "config",
// "scores", "name", "ending" or "message".
extern const char* currentScreen;

// Harness overrides: the random seed of start-up, the first level of a game and
// a player who survives every touch.
struct GameOverrides {
  std::optional<int> seed;
  int startLevel = 0;
  bool invulnerable = false;  // touching rocks, bouncers, spikes or the death letter costs no life
  bool windowed = false;  // start in a window rather than full screen
  std::function<void(int seed)> onSeed;  // told the seed start-up uses (a recording notes it)
};
extern GameOverrides gameOverrides;

// One JSON object (no line end) describing the game's state for the harness.
std::string HarnessStateJson(int frame);

// Start-up: opens the display, shows the splash, chooses the audio driver,
// seeds the random numbers, loads every font, image and sound effect, and
// creates the game state and the player. False when no display can be opened.
bool StartUp();

// Runs the game from start-up through the title screen (and the games
// started from it) until Escape there; returns the exit code.
int RunGame();
