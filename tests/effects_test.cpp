// Particle effects: lifetimes, motion, and the LOW effects level that drops
// trails and sparks during normal play.
#include <gtest/gtest.h>

#include "engine/display.h"
#include "objects/effects.h"
#include "support/play_fixture.h"
#include "world/game_state.h"

namespace {

class EffectsTest : public PlayTest {
 protected:
  // Each test starts from empty object lists, a game not lost, full effects and origin (0, 0), so
  // every effect and lit pixel comes from the test itself.
  void SetUp() override {
    PlayTest::SetUp();
    ClearObjectLists();
    levelLost = 0;
    effectsLevel = EFFECTS_HIGH;
    SetDrawOrigin(0, 0);
  }
  // Puts back the effects level and lost flag that tests change, so later tests in the same
  // process start from the defaults.
  void TearDown() override {
    effectsLevel = EFFECTS_HIGH;
    levelLost = 0;
    PlayTest::TearDown();
  }
  // Updates an effect until it removes itself; the ticks it lived.
  static int Lifetime(TObject* effect, int limit = 1000) {
    // An effect counts as finished when List() returns null; the limit makes an effect that never
    // removes itself return the limit instead of looping forever.
    int ticks = 0;
    while (effect->List() != nullptr && ticks < limit) {
      effect->Update();
      ++ticks;
    }
    return ticks;
  }
  static int LitPixels() {
    int lit = 0;
    const std::uint32_t* p = BackBuffer();
    // Masks off the top byte, so a pixel with only alpha set never counts as lit.
    for (int i = 0; i < kDisplayWidth * kDisplayHeight; ++i) lit += (p[i] & 0xFFFFFFu) != 0;
    return lit;
  }
};

TEST_F(EffectsTest, TrailsLiveFourTicksAndTheHomingTrailTen) {
  struct Case {
    int kind, ticks;
  } cases[] = {{1, 4}, {2, 4}, {3, 10}};
  // Streaming the kind labels a failure with the trail kind that failed.
  for (const Case& c : cases) EXPECT_EQ(Lifetime(SpawnTrail(300, 200, c.kind, 90)), c.ticks) << c.kind;
}

TEST_F(EffectsTest, SparksBounceOffTheSidesAndTheTopAndFallOutOfTheBottom) {
  // Starting at 958 with dx 5, one update flips dx and leaves x at 953, which is 958 minus 5.
  TShotBlur* right = SpawnSpark(958, 200, 5, 0, 0.001f, 200, 200, 200, 1);
  right->Update();
  EXPECT_EQ(right->dx, -5) << "turned back at x = 960";
  EXPECT_FLOAT_EQ(right->x, 953);

  TShotBlur* left = SpawnSpark(2, 200, -5, 0, 0.001f, 200, 200, 200, 1);
  left->Update();
  EXPECT_EQ(left->dx, 5);

  TShotBlur* top = SpawnSpark(300, 1, 0, -3, 0.001f, 200, 200, 200, 1);
  top->Update();
  // The 0.05 beyond 3 is gravity added after the upward dy of -3 is turned down.
  EXPECT_FLOAT_EQ(top->dy, 3.05f) << "turned down, then gravity";

  TShotBlur* falling = SpawnSpark(300, 518, 0, 3, 0.001f, 200, 200, 200, 1);
  falling->Update();
  EXPECT_EQ(falling->List(), nullptr) << "gone below y = 520 with life left";
  // Alpha above 0.9 shows the spark was removed for its position, not because it faded out.
  EXPECT_GT(falling->alpha, 0.9f);
}

TEST_F(EffectsTest, AtLowEffectsTrailsAndSparksShowOnlyOnceTheAttemptIsLost) {
  effectsLevel = EFFECTS_LOW;
  // Each pass clears the frame and the object lists, so the lost pass sees nothing left over from
  // the normal-play pass.
  for (int lost : {0, 1}) {
    levelLost = lost;
    ClearFrame();
    ClearObjectLists();
    TShotBlur* trail = SpawnTrail(300, 200, 1, 90);
    TShotBlur* spark = SpawnSpark(400, 200, 1, 1, 0.001f, 255, 255, 255, 1);
    SetBlendMode(BLEND_ADD);
    trail->Draw();
    spark->Draw();
    if (lost == 0) {
      EXPECT_EQ(LitPixels(), 0) << "nothing drawn in normal play";
    } else {
      EXPECT_GT(LitPixels(), 0) << "drawn again once the player is lost";
    }
    trail->Update();
    spark->Update();
    // In normal play at low effects, one Update removes both effects; once the attempt is lost
    // they stay.
    EXPECT_EQ(trail->List() == nullptr, lost == 0);
    EXPECT_EQ(spark->List() == nullptr, lost == 0);
  }
}

TEST_F(EffectsTest, ScorePicturesRiseAHundredPixelsInTwoSecondsAndSmallOnesDoNotGrow) {
  TScore* big = SpawnScore(300, 300, 3, 0);
  TScore* small = SpawnScore(300, 300, 1, 1);
  // A hundredth of its life a tick (in single precision: 100 or 101 ticks).
  EXPECT_NEAR(Lifetime(big), 100, 1);
  // The picture starts at y 300, so ending near 200 is a rise of 100 pixels over its life.
  EXPECT_NEAR(big->y, 200, 1);
  // A small picture draws at half size in one pass: the same size all its life.
  ClearFrame();
  SetBlendMode(BLEND_ALPHA);
  small->alpha = 0.4f;  // an opaque draw (alpha 0.8) for a stable measure
  small->Draw();
  const int early = LitPixels();
  // If a small picture grew with scale, this draw would light more pixels than the first.
  small->scale = 1.0f;
  ClearFrame();
  small->Draw();
  EXPECT_EQ(LitPixels(), early);
  EXPECT_GT(early, 0);
}

TEST_F(EffectsTest, WavesAndDebrisEndWhenTheirLifeRunsOut) {
  // A life of 1.0 with 0.25 taken off each tick lasts 4 ticks.
  EXPECT_EQ(Lifetime(SpawnWave(300, 200, 1.0f, 1.0f, 0.25f)), 4);
  TDebris* d = SpawnDebris(300, 200, 2, -1, 1.0f, 0.125f);
  // At 0.125 a tick the life reaches 0 after 8 ticks, and the debris ends on the ninth, when the
  // life drops below 0.
  EXPECT_EQ(Lifetime(d), 9) << "ends below 0, not at 0";
  // Nine ticks at dx 2 carry x from 300 to 318.
  EXPECT_FLOAT_EQ(d->x, 318);
}

}  // namespace
