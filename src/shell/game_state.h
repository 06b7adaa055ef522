// The game state every part of the game shares. It lives for the whole run.
#pragma once

#include <memory>

#include "objects/object_list.h"
#include "objects/player.h"

// The seven object lists. effects holds every particle effect.
extern TList rocks;
extern TList shots;
extern TList effects;
extern TList bouncers;
extern TList bonuses;
extern TList blocks;
extern TList spikes;

// The one player, created at start-up and replaced when a game starts.
extern std::unique_ptr<TPlayer> player;

extern int levelNumber;  // 1..30 during a game; 31 once the last level is cleared
extern int scrollX;      // horizontal offset of the play-field on screen, -320..0
// Score of the current game. Change it only through AddScore/ResetScore; a
// direct write is undone as tampering (see VerifyGuardedState).
extern int score;
extern int levelLost;    // 1 once the player is killed or the clock runs out
extern int timeLeft;     // seconds on the level clock
extern int introDelay;   // ticks of the READY phase left
extern int slideY;       // vertical offset of the play-field
extern int endCounter;   // counts since the attempt was won or lost
extern int secondMark;   // clock time of the last level-clock second, ms
extern int effectsLevel; // 1 LOW, 2 MEDIUM, 3 HIGH (glow overlay)

enum : int { EFFECTS_LOW = 1, EFFECTS_MEDIUM = 2, EFFECTS_HIGH = 3 };

// Horizontal head offsets of the player's drawing, by aim direction.
extern const int playerFrameOffsets[16];

// Score and lives are also kept in a masked form, re-keyed on every change, so
// that a memory editor searching for the shown numbers finds nothing to edit.
// The masked copy is the one that counts:
// - a plain value that differs from it was edited and is put back;
// - a masked copy that no longer decodes was edited itself; the value then
//   drops to 0 (no score; no lives, so the game ends with this attempt).
void AddScore(int points);
void ResetScore();
// Lives of the player (player must exist).
void SetLives(int lives);
void AddLives(int delta);
// Checks both values against their masked copies and repairs them as above.
// Returns true when everything matched.
bool VerifyGuardedState();

// The player touched something deadly: the attempt is lost, unless the harness
// made him invulnerable. The level clock and the pause screen end attempts
// without this.
void KillPlayer();

// Releases the objects the seven lists have let go of (between frames, once
// the collision layers no longer refer to them).
void ReleaseRemovedObjects();
// Empties the seven lists.
void ClearObjectLists();
