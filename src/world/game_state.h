// The game state every part of the game shares. It lives for the whole run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "world/object_list.h"

class TPlayer;
struct TImage;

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

// Where a game's recording begins and ends: told when a game starts, before
// its first frame; when its play is over and the score final, before the
// ending; and when its score has been entered in the tables (as a plain
// score record). A replay sets endWithPlay: the game then ends with its play.
struct GameHooks {
  std::function<void()> started;
  std::function<void()> playOver;
  std::function<void(const std::string& record)> scoreEntered;
  bool endWithPlay = false;
};
extern GameHooks gameHooks;

// The seven object lists. effects holds every particle effect.
extern TList rocks;
extern TList shots;
extern TList effects;
extern TList bouncers;
extern TList bonuses;
extern TList blocks;
extern TList spikes;

// The one player, created at start-up and replaced when a game starts
// (objects/player.h says what he is).
extern std::unique_ptr<TPlayer> player;
// The weapon the player holds (1..4), 0 while there is no player.
int HeldWeapon();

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

// The play-field of the current level, as the level loader left it.
// The level image: 480 x 240, masked, handle at the top-left corner; drawn at
// scale 2 it covers the 960 x 480 play-field.
extern TImage* imgLevel;
// Letters still to be dropped by breaking rocks.
extern std::string bonusPool;
// The teleporter pair of the level, when teleportsOn is 1.
struct FieldPoint {
  float x = 0;
  float y = 0;
};
extern int teleportsOn;
extern FieldPoint teleportA;
extern FieldPoint teleportB;

enum : int { EFFECTS_LOW = 1, EFFECTS_MEDIUM = 2, EFFECTS_HIGH = 3 };

// Horizontal head offsets of the player's drawing, by aim direction.
extern const int playerFrameOffsets[16];

// Score and lives are also kept in a masked form, re-keyed on every change, so
// that a memory editor searching for the shown numbers finds nothing to edit.
// The masked copy is the one that counts:
// - a plain value that differs from it was edited and is put back;
// - a masked copy that no longer decodes was edited itself; the value then
//   drops to 0 (no score; no lives, so the game ends with this attempt).
// (The lives are the player's: objects/player.h.)
class GuardedInt {
 public:
  GuardedInt() { Set(0); }
  void Set(int value);
  // The value, or 0 when the masked copy itself was edited.
  int Trusted() const;
  // Brings plain in line with the masked copy; true when it already was.
  bool Repair(int& plain);

 private:
  bool Read(int& out) const;
  std::uint32_t key_ = 0, masked_ = 0, check_ = 0;
};
// a + b, held within the range of int.
int SaturatedSum(int a, int b);

void AddScore(int points);
void ResetScore();
// Checks the score against its masked copy and repairs it as above. Returns
// true when it matched.
bool VerifyGuardedScore();

// The player touched something deadly: the attempt is lost, unless the harness
// made him invulnerable. The level clock and the pause screen end attempts
// without this.
void KillPlayer();

// Releases the objects the seven lists have let go of (between frames, once
// the collision layers no longer refer to them).
void ReleaseRemovedObjects();
// Empties the seven lists.
void ClearObjectLists();
