// One game: level attempts from the first level until the lives run out, the
// last level is cleared or the player quits from the pause screen.
//
// Each displayed frame draws the whole play-field, then runs as many fixed
// 20 ms logic ticks as the real time elapsed calls for (none, one, or more to
// catch up). An attempt at a level slides the play-field in, shows READY for
// three seconds, plays until the rocks are gone or the player is lost, and
// slides the play-field out.
#pragma once

inline constexpr int kTicksPerSecond = 50;
inline constexpr int kLastLevel = 30;

// What follows a game.
struct GameOutcome {
  bool lastLevelCleared = false;  // level 30 was cleared: the ending runs
  bool enterScore = false;        // lives >= 0: the score goes to the high-score entry
};

GameOutcome PlayGame();

// One frame's draw phase: backdrop, scenery (written into collision layer 1),
// blocks, bonuses, rocks (layer 8), player, bouncers, shots, effects, light
// and HUD. The layers must have been cleared first.
void DrawPlayfield();

// The backdrop of a level: the three pictures take turns every five levels.
struct TImage;
TImage* BackdropFor(int level);
// scrollX for a player at play-field x: the 640-pixel window follows him
// across the 960-pixel field.
int ScrollFor(int playerX);
