#include "shell/game_state.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "shell/game_shell.h"

TList rocks;
TList shots;
TList effects;
TList bouncers;
TList bonuses;
TList blocks;
TList spikes;

std::unique_ptr<TPlayer> player;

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

const int playerFrameOffsets[16] = {6, 6, 10, 10, 10, 10, 10, 6, 6, -6, -10, -10, -10, -10, -10, -6};

namespace {

// Keys for the masked copies: a small generator of its own, so that guarding
// never disturbs the game's random sequence.
std::uint32_t NextKey() {
  static std::uint32_t state = 0x9E3779B9u;
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

std::uint32_t RotateLeft(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// A value held twice under one key: masked, and rotated and masked with the
// key's complement. The two agree unless the memory was edited.
class GuardedInt {
 public:
  GuardedInt() { Set(0); }
  void Set(int value) {
    const auto v = static_cast<std::uint32_t>(value);
    key_ = NextKey();
    masked_ = v ^ key_;
    check_ = RotateLeft(v, 11) ^ ~key_;
  }
  bool Read(int& out) const {
    const std::uint32_t v = masked_ ^ key_;
    if (RotateLeft(v, 11) != (check_ ^ ~key_)) return false;
    out = static_cast<int>(v);
    return true;
  }

 private:
  std::uint32_t key_ = 0, masked_ = 0, check_ = 0;
};

GuardedInt guardedScore;
GuardedInt guardedLives;

int SaturatedSum(int a, int b) {
  const long long s = static_cast<long long>(a) + b;
  return static_cast<int>(std::clamp<long long>(s, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The trusted value of a guarded copy; 0 when the copy itself was edited.
int Trusted(const GuardedInt& g) {
  int v = 0;
  return g.Read(v) ? v : 0;
}

// Brings plain and guarded value in line; true when they already were.
bool Repair(GuardedInt& g, int& plain) {
  int v = 0;
  if (!g.Read(v)) {
    g.Set(0);
    plain = 0;
    return false;
  }
  if (plain == v) return true;
  plain = v;
  return false;
}

}  // namespace

void AddScore(int points) {
  const int v = SaturatedSum(Trusted(guardedScore), points);
  guardedScore.Set(v);
  score = v;
}

void ResetScore() {
  guardedScore.Set(0);
  score = 0;
}

void SetLives(int lives) {
  guardedLives.Set(lives);
  if (player) player->lives = lives;
}

void AddLives(int delta) { SetLives(SaturatedSum(Trusted(guardedLives), delta)); }

bool VerifyGuardedState() {
  bool ok = Repair(guardedScore, score);
  if (player) ok = Repair(guardedLives, player->lives) && ok;
  return ok;
}

void ReleaseRemovedObjects() {
  for (TList* l : {&rocks, &shots, &effects, &bouncers, &bonuses, &blocks, &spikes}) l->ReleaseRemoved();
}

void ClearObjectLists() {
  for (TList* l : {&rocks, &shots, &effects, &bouncers, &bonuses, &blocks, &spikes}) l->Clear();
}

void KillPlayer() {
  if (!gameOverrides.invulnerable) levelLost = 1;
}
