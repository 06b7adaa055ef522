// Bouncers on the virtual platform: patrolling between walls, the freeze,
// keeping inside the field, killing the player, swallowing shots, and how
// they are drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "controls/controls.h"
#include "engine/clock.h"
#include "engine/collision.h"
#include "engine/display.h"
#include "engine/sound.h"
#include "levels/level_loader.h"
#include "objects/bouncer.h"
#include "objects/effects.h"
#include "objects/player.h"
#include "objects/shot.h"
#include "screens/play_loop.h"
#include "support/play_fixture.h"
#include "support/sound_starts.h"
#include "world/game_state.h"
#include "world/light_map.h"
#include "world/sounds.h"

namespace {

constexpr int kKeyRight = 39;

class BouncerTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    LoadLevelOne();
    Empty();
    levelLost = 0;
    scrollX = 0;
    slideY = 0;
    player->x = 800;  // out of the way unless a test puts him somewhere
    player->y = 100;
    player->shieldTicks = player->freezeTicks = 0;
    Place();
    SetSoundTrace(&trace);
  }
  void TearDown() override {
    SetSoundTrace(nullptr);
    PlayTest::TearDown();
  }

  // Walls from x 200 to 220 and from 600 to 620, nothing else.
  static void DrawWalls() {
    ClearCollisionLayers(0);
    Place();
    CollideRect(200, 0, 20, 480, 0, 1, nullptr);
    CollideRect(600, 0, 20, 480, 0, 1, nullptr);
  }
  static int Sparks() {
    int n = 0;
    effects.Walk([&](TObject* o) {
      auto* s = dynamic_cast<TShotBlur*>(o);
      if (s != nullptr && s->style == BLUR_SPARK) ++n;
    });
    return n;
  }

  std::vector<SoundEvent> trace;
};

TEST_F(BouncerTest, ABouncerPatrolsBetweenWallsTurningAtEachWithItsSound) {
  TBouncer* b = NewBouncer(400, 240, 4);
  int turns = 0;
  int lastSpeed = b->speed;
  for (int tick = 0; tick < 400; ++tick) {
    DrawWalls();
    b->Update();
    ASSERT_EQ(std::abs(b->speed), 4) << tick;
    if (b->speed != lastSpeed) ++turns;
    lastSpeed = b->speed;
    // It turns before it would touch the wall, so it never overlaps one.
    ASSERT_TRUE(CollideRect(static_cast<float>(b->x - 16), static_cast<float>(b->y - 16), 33, 33, 1, 0, nullptr).empty())
        << tick << ": x " << b->x;
  }
  EXPECT_GE(turns, 4) << "about 95 ticks from wall to wall";
  const std::vector<float> bumps = RatesOf(trace, sndWallHit);
  EXPECT_EQ(bumps.size(), static_cast<std::size_t>(turns)) << "one bump per turn";
  for (float rate : bumps) EXPECT_EQ(rate, 0.5f);
  EXPECT_EQ(b->y, 240) << "at a fixed height";
}

TEST_F(BouncerTest, AFrozenBouncerStandsStillWithoutGlowButStillTurnsAndKills) {
  struct Case {
    int freeze;
    int endX;
    int blueAdded;
  } cases[] = {{0, 404, 1000}, {100, 400, 0}};
  for (const Case& c : cases) {
    Empty();
    player->freezeTicks = c.freeze;
    TBouncer* b = NewBouncer(400, 240, 4);
    ClearCollisionLayers(0);
    Place();
    const int blue = lightGrid[41][25][2];
    b->Update();
    EXPECT_EQ(b->x, c.endX) << c.freeze;
    EXPECT_EQ(lightGrid[41][25][2] - blue, c.blueAdded) << c.freeze << ": the blue glow";

    // Something solid overlapping its way turns it all the same.
    CollideRect(420, 200, 10, 80, 0, 1, nullptr);
    trace.clear();
    b->Update();
    EXPECT_EQ(b->speed, -4) << c.freeze;
    EXPECT_EQ(RatesOf(trace, sndWallHit), std::vector<float>{0.5f}) << c.freeze;

    // And it kills.
    player->x = b->x;
    player->y = b->y + 20;
    b->Update();
    EXPECT_EQ(levelLost, 1) << c.freeze;
    levelLost = 0;
    player->x = 800;
  }
  player->freezeTicks = 0;
}

TEST_F(BouncerTest, TouchingABouncerKillsUnlessShielded) {
  // The bouncer's centre against the player's middle, 20 pixels above his y.
  struct Case {
    int dx, dy;  // player's x and y - 20, from the bouncer's centre
    int shield;
    bool kills;
  } cases[] = {
      {0, 0, 0, true},   {24, 0, 0, true},   {-24, 0, 0, true}, {25, 0, 0, false}, {-25, 0, 0, false},
      {0, 49, 0, true},  {0, -49, 0, true},  {0, 50, 0, false}, {0, -50, 0, false}, {0, 0, 1, false},
      {10, 10, 250, false},
  };
  for (const Case& c : cases) {
    Empty();
    levelLost = 0;
    TBouncer* b = NewBouncer(400, 240, 0);
    player->x = 400 + c.dx;
    player->y = 240 + c.dy + 20;
    player->shieldTicks = c.shield;
    b->Update();
    EXPECT_EQ(levelLost, c.kills ? 1 : 0) << c.dx << "," << c.dy << " shield " << c.shield;
  }
  levelLost = 0;
  player->shieldTicks = 0;
}

TEST_F(BouncerTest, ABouncerThatLeftTheFieldIsPutBackInside) {
  struct Case {
    int x, speed;
    int endX;
  } cases[] = {
      {19, 0, 60},   {20, 0, 20},   {941, 0, 900}, {940, 0, 940},
      {22, -4, 60},  // moved to 18 this tick
      {938, 4, 900},
      {500, 0, 500},  // still: never moves, never turns
  };
  for (const Case& c : cases) {
    Empty();
    TBouncer* b = NewBouncer(c.x, 240, c.speed);
    trace.clear();
    for (int tick = 0; tick < (c.speed == 0 ? 50 : 1); ++tick) b->Update();
    EXPECT_EQ(b->x, c.endX) << c.x;
    EXPECT_EQ(b->speed, c.speed) << c.x << ": no turn";
    EXPECT_TRUE(trace.empty()) << c.x << ": no bump";
  }
}

TEST_F(BouncerTest, AShotMeetingABouncerDiesWithTheHigherWallSoundAndNoSparks) {
  TBouncer* b = NewBouncer(400, 240, 4);
  TShot* shot = NewShot(370, 240, 90, SHOT_STANDARD);  // 386 after its move: 14 short of the centre
  shot->Update();
  EXPECT_EQ(shot->List(), nullptr);
  EXPECT_EQ(RatesOf(trace, sndWallHit), std::vector<float>{0.75f});
  EXPECT_EQ(Sparks(), 0);
  EXPECT_NE(b->List(), nullptr) << "unharmed";
  EXPECT_EQ(b->speed, 4);
  // Bouncers leave nothing in the layers: only the distance test stops shots.
  TShot* past = NewShot(370, 258, 90, SHOT_STANDARD);  // 18 below the centre
  past->Update();
  EXPECT_NE(past->List(), nullptr);
}

// A bouncer of level 8 crossing the player on the floor, in real frames.
TEST_F(BouncerTest, AShieldedPlayerWalksThroughBouncers) {
  for (int shield : {1000, 0}) {
    levelNumber = 8;
    LoadLevel(8);
    levelLost = 0;
    bouncers.Clear();
    TBouncer* b = NewBouncer(600, 440, -4);
    rocks.Clear();
    player->x = 480;
    player->y = 446;
    player->dy = 0;
    player->shieldTicks = shield;
    KeyDown(kKeyRight);
    int firstContact = -1;
    for (int tick = 0; tick < 40; ++tick) {
      ClearCollisionLayers(0);
      ReleaseRemovedObjects();
      DrawPlayfield();
      SetDrawOrigin(static_cast<float>(scrollX), 0);
      SetDrawScale(1, 1);
      SetDrawRotation(0);
      if (levelLost == 0) player->Update();
      b->Update();
      if (levelLost != 0 && firstContact < 0) firstContact = tick;
    }
    KeyUp(kKeyRight);
    if (shield != 0) {
      EXPECT_EQ(levelLost, 0);
      EXPECT_GT(player->x, 640) << "walked on past it";
      EXPECT_LT(b->x, 480) << "and it went on its way";
    } else {
      EXPECT_GE(firstContact, 0) << "unshielded, he dies";
      EXPECT_LT(firstContact, 15) << "about 11 ticks to close the gap";
    }
  }
  levelLost = 0;
  player->shieldTicks = 0;
}

// The picture has its eye on the left, the way it moves; moving right it is
// turned round. Frozen, it blinks dark.
TEST_F(BouncerTest, ABouncerFacesItsWayGlowsVioletAndDarkensWhileFrozen) {
  auto pixel = [](int x, int y) { return BackBuffer()[y * kDisplayWidth + x]; };
  auto brightness = [&](int x, int y) {
    const std::uint32_t p = pixel(x, y);
    return static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
  };
  auto draw = [](int speed, int freeze) {
    Empty();
    player->freezeTicks = freeze;
    TBouncer* b = NewBouncer(300, 240, speed);
    ClearFrame();
    Place();
    SetBlendMode(BLEND_ALPHA);
    b->Draw();
  };
  // Glow off: the saw-tooth is at 0 in the first 50 ms of each 500.
  for (int i = 0; i < 600 && ClockNow() / 50 % 10 != 0; ++i) platform.Advance(1);
  ASSERT_EQ(ClockNow() / 50 % 10, 0u);
  // The eye sits 5 pixels from the centre on the leading side.
  draw(-4, 0);
  const int leftEye = brightness(295, 240);
  const int leftBack = brightness(305, 240);
  draw(4, 0);
  const int rightEye = brightness(305, 240);
  const int rightBack = brightness(295, 240);
  EXPECT_GT(leftEye, leftBack + 150);
  EXPECT_GT(rightEye, rightBack + 150);
  EXPECT_EQ(CurrentDrawState().alpha8, 255) << "alpha back to 1";

  draw(-4, 250);  // 250 ticks of freeze left: dark the whole of every 250 ms
  const int frozenEye = brightness(295, 240);
  EXPECT_LT(frozenEye * 2, leftEye);

  // The glow at its height, violet at alpha 0.45 over the white eye.
  player->freezeTicks = 0;
  draw(-4, 0);
  const std::uint32_t plain = pixel(295, 240);
  for (int i = 0; i < 600 && ClockNow() / 50 % 10 != 9; ++i) platform.Advance(1);
  draw(-4, 0);
  const std::uint32_t glowing = pixel(295, 240);
  EXPECT_LT(((glowing >> 8) & 0xFF) + 30, (plain >> 8) & 0xFF) << "less green";
  EXPECT_GT(glowing & 0xFF, (plain & 0xFF) + 15) << "more blue";
}

}  // namespace
