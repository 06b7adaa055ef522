// The player on the virtual platform: walking, falling and landing, jumping,
// aiming and firing, against real scenery or grounds the tests lay down.
#include <gtest/gtest.h>

#include <vector>

#include "controls/controls.h"
#include "engine/collision.h"
#include "engine/display.h"
#include "engine/sound.h"
#include "objects/player.h"
#include "objects/shot.h"
#include "screens/play_loop.h"
#include "support/play_fixture.h"
#include "world/game_state.h"
#include "world/sounds.h"

namespace {

constexpr int kKeyRight = 39;
constexpr int kKeyUp = 38;

class PlayerTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    LoadLevelOne();
    rocks.Clear();
    levelLost = 0;
    slideY = 0;
  }

  // The layers as a frame of level 1 draws them.
  void DrawFrame() {
    ClearCollisionLayers(0);
    ReleaseRemovedObjects();
    DrawPlayfield();
  }
  // Only a flat ground whose top is at groundY, everything else open.
  void LayGround(int groundY) {
    ClearCollisionLayers(0);
    SetDrawOrigin(0, 0);
    SetDrawScale(1, 1);
    SetDrawRotation(0);
    CollideRect(0, static_cast<float>(groundY), 960, 16, 0, 1, nullptr);
  }
  void TearDown() override {
    SetSoundTrace(nullptr);
    PlayTest::TearDown();
  }
  // The sound started during the trace, and the rate given to it; null if none.
  const TSound* Started(const std::vector<SoundEvent>& trace, float& rate) const {
    const TSound* sound = nullptr;
    rate = 0;
    for (const SoundEvent& e : trace) {
      if (e.kind == SoundEvent::Kind::Start) sound = e.sound;
      if (e.kind == SoundEvent::Kind::Rate) rate = e.value;
    }
    return sound;
  }
  // One player tick with the placement a tick of the play loop uses.
  void Tick() {
    SetDrawRotation(0);
    SetDrawScale(1, 1);
    SetDrawOrigin(static_cast<float>(scrollX), static_cast<float>(slideY));
    player->Update();
  }
};

TEST_F(PlayerTest, StandingStillOnFlatGroundNeverMoves) {
  // Gravity builds up a quarter pixel a tick; at one pixel the landing test
  // finds the ground and takes the speed back to 0 without any snap.
  ASSERT_EQ(player->x, 480);
  ASSERT_EQ(player->y, 446);
  for (int tick = 0; tick < 300; ++tick) {
    DrawFrame();
    Tick();
    ASSERT_EQ(player->x, 480) << tick;
    ASSERT_EQ(player->y, 446) << tick;
    ASSERT_LE(player->dy, 1.0f) << tick;
  }
  EXPECT_EQ(player->legFrame, 15) << "standing, facing right";
  EXPECT_EQ(levelLost, 0);
}

TEST_F(PlayerTest, AHardLandingPutsTheFeetOnARowLineAndLiftsThemOutOfTheGround) {
  struct Case {
    int startY;
    int groundY;  // top of the ground
    int endY;
  } cases[] = {
      {431, 450, 430},  // snapped up to the row line 430, free there
      {440, 464, 446},  // snapped down to 446, free there
      {432, 455, 436},  // snapped to 446 inside the ground, lifted 2 at a time until free
      {432, 440, 432},  // lifted at most 14 pixels, even when still inside
  };
  for (const Case& c : cases) {
    player->x = 480;
    player->y = c.startY;
    player->dy = 10;
    LayGround(c.groundY);
    std::vector<SoundEvent> trace;
    SetSoundTrace(&trace);
    player->Update();
    SetSoundTrace(nullptr);
    EXPECT_EQ(player->y, c.endY) << "from " << c.startY << " onto " << c.groundY;
    EXPECT_EQ(player->dy, 0.0f);
    float rate = 0;
    EXPECT_EQ(Started(trace, rate), sndWallHit) << "the thud";
    EXPECT_EQ(rate, 0.25f);
  }
}

TEST_F(PlayerTest, ASoftLandingKeepsTheHeight) {
  player->y = 446;
  player->dy = 1.75f;  // 2.0 after gravity: not a hard landing
  LayGround(465);
  std::vector<SoundEvent> trace;
  SetSoundTrace(&trace);
  player->Update();
  SetSoundTrace(nullptr);
  EXPECT_EQ(player->y, 446);
  EXPECT_EQ(player->dy, 0.0f);
  EXPECT_TRUE(trace.empty()) << "no thud";
}

TEST_F(PlayerTest, JumpsRiseAsHighAsTheJumpKeyIsHeld) {
  struct Case {
    bool held;
    int rise, ticks;
  } cases[] = {{true, 112, 28}, {false, 56, 14}};
  for (const Case& c : cases) {
    player->x = 480;
    player->y = 446;
    player->dy = 0;
    DrawFrame();
    Tick();  // settle on the floor
    KeyDown(kKeyUp);
    int top = player->y, ticks = 0;
    for (int tick = 1; tick <= 60; ++tick) {
      if (tick == 2 && !c.held) KeyUp(kKeyUp);
      DrawFrame();
      Tick();
      if (player->y < top) {
        top = player->y;
        ticks = tick;
      }
    }
    KeyUp(kKeyUp);
    EXPECT_EQ(446 - top, c.rise) << (c.held ? "held" : "released");
    EXPECT_EQ(ticks, c.ticks) << (c.held ? "held" : "released");
  }
}

TEST_F(PlayerTest, WalkingTakesTheControlsReversedAndSlowed) {
  struct Case {
    int reverse, slow, dx;
  } cases[] = {{0, 0, 5}, {100, 0, -5}, {0, 100, 2}, {100, 100, -2}};
  for (const Case& c : cases) {
    player->x = 480;
    player->y = 446;
    player->reverseTicks = c.reverse;
    player->slowTicks = c.slow;
    KeyDown(kKeyRight);
    DrawFrame();
    Tick();
    KeyUp(kKeyRight);
    EXPECT_EQ(player->dx, c.dx) << c.reverse << "/" << c.slow;
    EXPECT_EQ(player->x, 480 + c.dx);
  }
}

TEST_F(PlayerTest, AShieldCancelsReversedAndSlowedWalking) {
  player->shieldTicks = 10;
  player->reverseTicks = 400;
  player->slowTicks = 200;
  player->freezeTicks = 30;
  DrawFrame();
  Tick();
  EXPECT_EQ(player->shieldTicks, 9);
  EXPECT_EQ(player->reverseTicks, 0);
  EXPECT_EQ(player->slowTicks, 0);
  EXPECT_EQ(player->freezeTicks, 29) << "other timers just count down";
}

TEST(PlayerAim, TheAimPicksTheNearestOfSixteenDirections) {
  struct Case {
    float aim;
    int dir;
  } cases[] = {{372, 0}, {462, 4}, {552, 8}, {642, 12}, {722, 0}, {709, 15}, {382, 0}, {383, 1}};
  for (const Case& c : cases) EXPECT_EQ(AimDirection(c.aim), c.dir) << c.aim;
}

TEST_F(PlayerTest, TheSpreadGunFiresStraightForTwentyFiveTicksThenFansOut) {
  player->weapon = 2;
  player->fireDelay = 9;
  player->fireCooldown = 0;
  player->spreadOffset = 0;
  // Aim straight up: the pointer right above the aiming spot.
  platform.WarpPointer(480 + ScrollFor(480), 100);
  MouseButton(1, true);
  std::vector<std::pair<int, float>> fired;  // tick, heading
  for (int tick = 1; tick <= 60; ++tick) {
    const int before = shots.Count();
    DrawFrame();
    Tick();
    if (shots.Count() > before) {
      const TShot* newest = nullptr;
      shots.Walk<TShot>([&](TShot* s) { newest = s; });
      fired.emplace_back(tick, newest->angle);
    }
  }
  MouseButton(1, false);
  // A shot every 9 ticks; the trigger counts from 1 on the first tick.
  const std::vector<std::pair<int, float>> expected = {{1, 180}, {10, 180}, {19, 180},
                                                       {28, 200}, {37, 160}, {46, 180}, {55, 200}};
  EXPECT_EQ(fired, expected);
}

TEST_F(PlayerTest, EachWeaponFiresItsShotFromTheMuzzleAtItsRate) {
  struct Case {
    int weapon, kind, cooldown;
    TSound* const* sound;
    float rate;  // 0: as recorded
  } cases[] = {{1, SHOT_STANDARD, 9, &sndShot1, 0},
               {2, SHOT_STANDARD, 9, &sndShot1, 0},
               {3, SHOT_SHORT, 2, &sndShot1, 2.5f},
               {4, SHOT_HOMING, 11, &sndShot2, 0.5f}};
  platform.WarpPointer(480 + ScrollFor(480) + 100, 426);  // aim right
  for (const Case& c : cases) {
    shots.Clear();
    player->weapon = c.weapon;
    player->fireDelay = 9;
    player->fireCooldown = 0;
    MouseButton(1, true);
    DrawFrame();
    std::vector<SoundEvent> trace;
    SetSoundTrace(&trace);
    Tick();
    SetSoundTrace(nullptr);
    MouseButton(1, false);
    ASSERT_EQ(shots.Count(), 1) << c.weapon;
    float rate = 0;
    EXPECT_EQ(Started(trace, rate), *c.sound) << c.weapon;
    EXPECT_EQ(rate, c.rate) << c.weapon;
    const TShot* s = static_cast<TShot*>(shots.First());
    EXPECT_EQ(s->kind, c.kind);
    EXPECT_FLOAT_EQ(s->angle, 90);
    EXPECT_NEAR(s->x, 500, 1e-3) << "20 pixels along the aim from the player";
    EXPECT_NEAR(s->y, 446 - 21, 1e-3);
    EXPECT_EQ(player->fireCooldown, c.cooldown);
  }
}

}  // namespace
