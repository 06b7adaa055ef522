// Every level can be cleared: the harness autoplay's steering alone (what
// --steer-only --invulnerable runs) shoots every rock of each level before its
// clock runs out. Touching cannot hurt this player, so only the clock ends an
// attempt; a level fails here when it holds a rock that a player on foot
// cannot reach or shoot, or when the steering has lost its aim.
//
// Each level is its own game started at that level, as scripts/
// steered-clears.sh plays them (which also tries other seeds); the clear time
// is printed. Under the sanitizers, whose frames cost several times more, the
// levels are left to the release build: the short soak plays steered games
// there.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "controls/controls.h"
#include "engine/random.h"
#include "harness/autoplay.h"
#include "world/game_state.h"
#include "support/play_fixture.h"

#if !defined(__SANITIZE_ADDRESS__)

namespace {

constexpr unsigned kGameSeed = 9;
constexpr unsigned kAutoplaySeed = 1;

class SteeredPlayer : public PlayTest, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    gameOverrides.invulnerable = false;
    PlayTest::TearDown();
  }
};

TEST_P(SteeredPlayer, ClearsTheLevelBeforeItsClockRunsOut) {
  const int level = GetParam();
  SeedRandom(kGameSeed);
  gameOverrides.invulnerable = true;
  controlScheme = SCHEME_KEYBOARD_MOUSE;
  // Play is the same at every effects level; the lowest draws least.
  effectsLevel = EFFECTS_LOW;
  Autoplay autoplay(platform, kAutoplaySeed, true);

  int playStart = 0;  // the first frame of play, after the slide-in and READY
  int limit = 0;      // the level clock then
  int playFrames = 0;
  bool cleared = false, lost = false;
  Play(level, [&](int frame) {
    autoplay.Step(platform.FramesPresented());
    if (playStart == 0) {
      if (introDelay != 0 || slideY != 0) return true;
      playStart = frame;
      limit = timeLeft;
    }
    playFrames = frame - playStart;
    cleared = rocks.IsEmpty();
    lost = levelLost != 0;
    // A clock that never runs out would leave the game playing: two minutes
    // of play are more than any level allows.
    return !cleared && !lost && playFrames < 6000;
  });

  ASSERT_GT(playStart, 0) << "play began";
  EXPECT_TRUE(cleared) << "level " << level << ": " << rocks.Count() << " rocks left when the " << limit
                       << " s clock ran out";
  if (cleared) std::printf("level %2d: cleared after %5.1f s of %3d s\n", level, playFrames / 50.0, limit);
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, SteeredPlayer, ::testing::Range(1, 31),
                         [](const ::testing::TestParamInfo<int>& info) { return "Level" + std::to_string(info.param); });

}  // namespace

#endif
