/*
 * Defines the shared game state: the seven object lists, screen name, overrides, hooks, counters,
 * and the level's teleport and bonus data. The score is kept twice: as the plain int the game
 * reads, and as a GuardedInt whose masked copy decides its value. AddScore and ResetScore change
 * both. VerifyGuardedScore puts the plain value back when the two differ, and sets both to 0 when
 * the masked copy no longer decodes.
 */
#include "world/game_state.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>

TList rocks;
TList shots;
TList effects;
TList bouncers;
TList bonuses;
TList blocks;
TList spikes;

const char* currentScreen = "splash";
GameOverrides gameOverrides;
GameHooks gameHooks;

int levelNumber = 0;
int scrollX = 0;
int score = 0;
int levelLost = 0;
int timeLeft = 60;
int introDelay = 0;
int slideY = 0;
int endCounter = 0;
int secondMark = 0;
int effectsLevel = EFFECTS_HIGH;

TImage* imgLevel = nullptr;
std::string bonusPool;
int teleportsOn = 0;
FieldPoint teleportA;
FieldPoint teleportB;

const int playerFrameOffsets[16] = {6, 6, 10, 10, 10, 10, 10, 6, 6, -6, -10, -10, -10, -10, -10, -6};

namespace {

// Keys for the masked copies: a small generator of its own, so that guarding
// never disturbs the game's random sequence.
std::uint32_t NextKey() {
  // Keys come from an xorshift sequence, which stays non-zero from a non-zero start.
  static std::uint32_t state = 0x9E3779B9u;
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// n must lie between 1 and 31; only 11 is used.
std::uint32_t RotateLeft(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

GuardedInt guardedScore;

}  // namespace

// A value is held twice under one key: masked, and rotated and masked with the
// key's complement. The two agree unless the memory was edited.
void GuardedInt::Set(int value) {
  // Negative values pass through the unsigned cast and come back unchanged in Read.
  const auto v = static_cast<std::uint32_t>(value);
  key_ = NextKey();
  masked_ = v ^ key_;
  check_ = RotateLeft(v, 11) ^ ~key_;
}

bool GuardedInt::Read(int& out) const {
  const std::uint32_t v = masked_ ^ key_;
  // Decodes the check copy and compares it with the rotated value; any mismatch means one of the
  // words was changed.
  if (RotateLeft(v, 11) != (check_ ^ ~key_)) return false;
  out = static_cast<int>(v);
  return true;
}

int GuardedInt::Trusted() const {
  int v = 0;
  return Read(v) ? v : 0;
}

// If the masked copy fails to decode, both values drop to 0. If the plain value differs, it takes
// the guarded one. Either case returns false; only agreement returns true.
bool GuardedInt::Repair(int& plain) {
  int v = 0;
  if (!Read(v)) {
    Set(0);
    plain = 0;
    return false;
  }
  if (plain == v) return true;
  plain = v;
  return false;
}

int SaturatedSum(int a, int b) {
  // Widened before adding, so INT_MAX plus 1 clamps to INT_MAX instead of wrapping.
  const long long s = static_cast<long long>(a) + b;
  return static_cast<int>(std::clamp<long long>(s, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void AddScore(int points) {
  // Builds on the guarded value, not the plain one, so an edited plain score is overwritten here.
  const int v = SaturatedSum(guardedScore.Trusted(), points);
  guardedScore.Set(v);
  score = v;
}

void ResetScore() {
  guardedScore.Set(0);
  score = 0;
}

bool VerifyGuardedScore() { return guardedScore.Repair(score); }

// Run between frames, once nothing still refers to the removed objects.
void ReleaseRemovedObjects() {
  for (TList* l : {&rocks, &shots, &effects, &bouncers, &bonuses, &blocks, &spikes}) l->ReleaseRemoved();
}

void ClearObjectLists() {
  for (TList* l : {&rocks, &shots, &effects, &bouncers, &bonuses, &blocks, &spikes}) l->Clear();
}

void KillPlayer() {
  if (!gameOverrides.invulnerable) levelLost = 1;
}
