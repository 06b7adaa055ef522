// Every level played for a minute on the virtual platform with random input:
// the player starts standing on a surface, and the whole play loop (scenery,
// bonuses, bouncers, rocks, shots, effects, the pause screen, lost attempts
// and reloads) runs without a crash or a sanitizer report.
//
// The input comes from the test's own seeded generator, never from the game's
// random numbers, so a run repeats exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "controls/controls.h"
#include "engine/collision.h"
#include "engine/display.h"
#include "objects/player.h"
#include "objects/scenery.h"
#include "support/play_fixture.h"
#include "world/game_state.h"

namespace {

constexpr int kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39;
// A minute at 50 frames a second; under the sanitizers, which make a frame
// several times dearer, 12 seconds of every level.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kPlayFrames = 600;
#else
constexpr int kPlayFrames = 3000;
#endif
constexpr int kStandingFrames = 50;  // the first second of play, without input

// Random keys, pointer moves and fire, a few changes a second.
class RandomInput {
 public:
  RandomInput(VirtualPlatform& platform, unsigned seed) : platform_(platform), rng_(seed) {}

  void Step() {
    for (int key : {kKeyLeft, kKeyRight, kKeyUp}) {
      if (Chance(0.08)) Set(key, !held_[key]);
    }
    if (Chance(0.2)) {
      platform_.PushEvent({InputEventType::MouseMove, 0, Uniform(0, 639), Uniform(0, 479)});
    }
    if (Chance(0.1)) {
      firing_ = !firing_;
      platform_.PushEvent({firing_ ? InputEventType::MouseDown : InputEventType::MouseUp, 1});
    }
    // Now and then the pause screen; fire (above) resumes. Escape is never
    // pressed while paused, where it would quit the game.
    if (std::strcmp(currentScreen, "play") == 0 && Chance(0.002)) {
      platform_.PushEvent({InputEventType::KeyDown, kEscape});
      platform_.PushEvent({InputEventType::KeyUp, kEscape});
    }
  }

 private:
  static constexpr int kEscape = 27;
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  void Set(int key, bool down) {
    held_[key] = down;
    platform_.PushEvent({down ? InputEventType::KeyDown : InputEventType::KeyUp, key});
  }

  VirtualPlatform& platform_;
  std::mt19937 rng_;
  bool held_[256] = {};
  bool firing_ = false;
};

class LevelRun : public PlayTest, public ::testing::WithParamInterface<int> {};

TEST_P(LevelRun, StartsStandingAndSurvivesAMinuteOfRandomPlay) {
  const int level = GetParam();
  controlScheme = SCHEME_KEYBOARD_MOUSE;
  RandomInput input(platform, 7919u * static_cast<unsigned>(level));

  int playStart = 0;  // frame at which play first began
  int startX = 0, startY = 0;
  int framesPlayed = 0;
  bool failed = false;
  while (framesPlayed < kPlayFrames && !failed) {
    Play(level, [&](int frame) {
      if (playStart == 0) {
        // Slide-in and READY: the player does not move yet.
        if (introDelay != 0 || slideY != 0) return true;
        playStart = frame;
        startX = player->x;
        startY = player->y;
        // Rocks and bouncers cannot reach him through a shield; spikes can.
        player->shieldTicks = 100000;
      }
      if (frame < playStart + kStandingFrames && framesPlayed == 0) {
        SetDrawOrigin(static_cast<float>(scrollX), static_cast<float>(slideY));
        SetDrawScale(1, 1);
        SetDrawRotation(0);
        // The feet may rest up to 2 pixels into the surface, as on level 25's
        // block row; the rest of the body is free.
        auto box = [](int height) {
          return !CollideRect(static_cast<float>(player->x - 20), static_cast<float>(player->y - 50), 40,
                              static_cast<float>(height), 1, 0, nullptr)
                      .empty();
        };
        EXPECT_FALSE(box(66)) << "level " << level << ": the start overlaps scenery";
        EXPECT_TRUE(box(70)) << "level " << level << ": no surface under his feet";
        EXPECT_EQ(player->x, startX) << "level " << level << " frame " << frame - playStart;
        EXPECT_EQ(player->y, startY) << "level " << level << ": not standing, frame " << frame - playStart;
        EXPECT_LE(player->dy, 1.0f) << "level " << level << ": falling";
        EXPECT_EQ(levelLost, 0) << "level " << level << ": killed standing at the start (spikes?)";
        if (::testing::Test::HasFailure()) {
          failed = true;
          return false;
        }
        if (frame == playStart + kStandingFrames - 1) player->shieldTicks = 0;
        return true;
      }
      // A minute of play: lives are topped up so that the game goes on.
      if (player->lives < 3) SetLives(3);
      input.Step();
      return ++framesPlayed < kPlayFrames;
    });
    // Only the pause screen's quit could end the game early; play on.
  }
  EXPECT_GT(playStart, 0) << "play began";
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, LevelRun, ::testing::Range(1, 31),
                         [](const ::testing::TestParamInfo<int>& info) { return "Level" + std::to_string(info.param); });

}  // namespace
