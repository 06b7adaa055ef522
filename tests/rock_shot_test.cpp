// Rocks and shots on the virtual platform: bouncing, breaking into fragments,
// damage and points, homing and short-range shots, and the bomb.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/collision.h"
#include "engine/display.h"
#include "levels/level_loader.h"
#include "objects/effects.h"
#include "objects/player.h"
#include "objects/rock.h"
#include "objects/shot.h"
#include "screens/play_loop.h"
#include "support/play_fixture.h"
#include "world/game_state.h"

namespace {

// Each test starts from level 1 with its object lists, collision layers, score and bonus letters
// emptied and scroll and slide at zero, so only the rocks and shots a test makes itself can meet.
class RockShotTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    levelNumber = 1;
    LoadLevel(1);
    // Emptying the lists and then releasing what they dropped keeps rocks from the loaded level
    // out of Rocks() and rocks.IsEmpty().
    ClearObjectLists();
    ReleaseRemovedObjects();
    ClearCollisionLayers(0);
    ResetScore();
    bonusPool.clear();
    levelLost = 0;
    scrollX = 0;
    slideY = 0;
    Place();
  }
  // A frame of open space: only the rocks in their layer.
  static void DrawRocks() {
    ClearCollisionLayers(0);
    ReleaseRemovedObjects();
    Place();
    // Drawing is what puts each rock's shape into the collision layer that shots test against,
    // which is why a shape outlives its rock until the next clear.
    rocks.Walk([](TObject* r) { r->Draw(); });
    Place();
  }
  static void UpdateRocks() {
    // A rock at zero hit points breaks on its own update, not when the shot lands.
    rocks.Walk([](TObject* r) { r->Update(); });
  }
  static std::vector<TRock*> Rocks() {
    // The walk is copied out so that callers can move rocks or keep pointers while the list later
    // changes; front() is the first rock in walk order.
    std::vector<TRock*> all;
    rocks.Walk<TRock>([&](TRock* r) { all.push_back(r); });
    return all;
  }
  static int Lines(const std::string& out, const std::string& start) {
    int n = 0;
    // Counts occurrences of start anywhere, not only at line starts; the search resumes one past
    // each match, so overlapping matches count too.
    for (std::size_t at = out.find(start); at != std::string::npos; at = out.find(start, at + 1)) ++n;
    return n;
  }
};

TEST_F(RockShotTest, AFullSizeRockShotToPiecesGivesFifteenRocksFiftyFourHitsAndThirtyEightHundredPoints) {
  player->freezeTicks = 1000000;  // the rocks stay where they are put
  // The parent is made before stdout is captured, which is why its own "new rock: " line is added
  // back as 1 at the end.
  NewRock(480, 240, 3, 3, 1);
  testing::internal::CaptureStdout();
  int hits = 0;
  // At most one shot per round; the 200-round cap stops the loop if the rocks never run out.
  for (int round = 0; round < 200 && !rocks.IsEmpty(); ++round) {
    // Spread the rocks out so that each shot meets only its target.
    int i = 0;
    for (TRock* r : Rocks()) {
      // Eight columns 110 apart and rows 150 apart, e.g. the ninth rock (i = 8) goes to 100,250.
      r->x = static_cast<float>(100 + (i % 8) * 110);
      r->y = static_cast<float>(100 + (i / 8) * 150);
      ++i;
    }
    DrawRocks();
    TRock* target = Rocks().front();
    // A rock already at zero waits for its update to break, and a further hit would earn nothing,
    // so it is not shot again.
    if (target->hitPoints > 0) {
      TShot* shot = NewShot(target->x, target->y - 16, 0, SHOT_STANDARD);  // reaches the centre this tick
      shot->Update();
      // A shot that hits is gone from its list after the update.
      if (shot->List() == nullptr) ++hits;
    }
    UpdateRocks();
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(rocks.IsEmpty());
  // Scales go 1.0, 0.8, 0.55 and 0.3, each break giving two fragments, and 0.3 vanishes, so 1 + 2
  // + 4 + 8 = 15 rocks.
  EXPECT_EQ(1 + Lines(out, "new rock: "), 15);
  EXPECT_EQ(hits, 54);
  EXPECT_EQ(score, 3800);
}

TEST_F(RockShotTest, OneShotDamagesEveryRockItTouchesAndScoresEachOneItFinishes) {
  TRock* big = NewRock(300, 200, 0, 0, 1);
  TRock* small = NewRock(300, 200, 0, 0, 3);
  TRock* tough = NewRock(300, 200, 0, 0, 2);
  // Only big and small are brought to one hit point so that this shot finishes them; tough keeps
  // its own count and is only damaged.
  big->hitPoints = 1;
  small->hitPoints = 1;
  DrawRocks();
  TShot* shot = NewShot(300, 184, 0, SHOT_STANDARD);
  shot->Update();
  EXPECT_EQ(shot->List(), nullptr);
  EXPECT_LE(big->hitPoints, 0);
  EXPECT_LE(small->hitPoints, 0);
  EXPECT_EQ(tough->hitPoints, 7);
  for (TRock* r : {big, small, tough}) {
    EXPECT_EQ(r->flashTicks, 5);
    EXPECT_EQ(r->hitAngle, 0);
  }
  // Only the two finished rocks score, and each gets its own score picture; the damaged one adds
  // nothing.
  EXPECT_EQ(score, 1000 + 250);
  std::vector<int> pictures;
  effects.Walk([&](TObject* o) {
    if (auto* s = dynamic_cast<TScore*>(o)) pictures.push_back(s->frame);
  });
  EXPECT_EQ(pictures.size(), 2u);
}

TEST_F(RockShotTest, ARockScoresOnlyOnceAndABrokenRockTakesNoMoreHits) {
  TRock* rock = NewRock(300, 200, 0, 0, 4);
  rock->hitPoints = 1;
  DrawRocks();
  // The first shot finishes the one-point rock and scores 100.
  NewShot(300, 184, 0, SHOT_STANDARD)->Update();
  EXPECT_EQ(score, 100);
  // A second shot in the same tick, before the rock breaks on its update.
  NewShot(300, 184, 0, SHOT_STANDARD)->Update();
  EXPECT_EQ(score, 100) << "the second hit earns nothing";
  UpdateRocks();
  ASSERT_TRUE(rocks.IsEmpty());
  // Its shape stays in the layer until the next frame, but it is gone.
  TShot* late = NewShot(300, 184, 0, SHOT_STANDARD);
  late->Update();
  EXPECT_NE(late->List(), nullptr) << "flies on";
  EXPECT_EQ(score, 100);
}

TEST_F(RockShotTest, FragmentsFlyEitherSideOfTheLastShotAtLeastTwoPixelsATickOnEachMovingAxis) {
  struct Case {
    float scale;
    int hitAngle;
    bool bomb;
    float dx1, dy1, dx2, dy2;  // the two fragments
    float fragmentScale, fragmentHitPoints;
  } cases[] = {
      {1.0f, 180, false, 2, -4.698463f, -2, -4.698463f, 0.8f, 6},  // |5 sin| of 1.71 sped up to 2
      {0.8f, 20, false, 0, 5, 3.213938f, 3.830222f, 0.55f, 4},      // exactly 0 stays 0
      {0.55f, 90, false, 4.698463f, 2, 4.698463f, -2, 0.3f, 2},
      {1.0f, 0, true, -2, -4.781524f, -4.193353f, -2.723195f, 0.8f, 6},  // the bomb: back the way it came
      // Right angles are exact: straight up, right and left move on one axis only.
      {1.0f, 160, false, 3.213938f, -3.830222f, 0, -5, 0.8f, 6},
      {0.8f, 110, false, 5, 0, 3.830222f, -3.213938f, 0.55f, 4},
      {0.55f, 250, false, -3.830222f, -3.213938f, -5, 0, 0.3f, 2},
  };
  for (const Case& c : cases) {
    ClearObjectLists();
    ReleaseRemovedObjects();
    // A single letter shows that a break of this size takes exactly one.
    bonusPool = "G";
    player->bombTicks = c.bomb ? 100 : 0;
    // The parent moves 3,4 on its update before breaking, so fragments start at 303,204.
    auto* rock = NewRock(300, 200, 3, 4, 1);
    rock->scale = c.scale;
    rock->hitPoints = 0;
    rock->hitAngle = c.hitAngle;
    // With nothing in the layer the parent's move is not bent before it breaks.
    ClearCollisionLayers(0);
    testing::internal::CaptureStdout();
    rock->Update();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::vector<TRock*> fragments = Rocks();
    ASSERT_EQ(fragments.size(), 2u) << c.hitAngle;
    // Fragments fly at hitAngle -20 and +20 with dx = 5 sin and dy = 5 cos, any nonzero part under
    // 2 raised to 2; e.g. hitAngle 20 gives 0 and 40 degrees, 0,5 and 3.21,3.83. With the bomb the
    // centre is instead the reverse of the rock's own 3,4 motion, 36.87 + 180 = 216.87 degrees,
    // giving 196.87 and 236.87.
    EXPECT_NEAR(fragments[0]->dx, c.dx1, 1e-5) << c.hitAngle;
    EXPECT_NEAR(fragments[0]->dy, c.dy1, 1e-5) << c.hitAngle;
    EXPECT_NEAR(fragments[1]->dx, c.dx2, 1e-5) << c.hitAngle;
    EXPECT_NEAR(fragments[1]->dy, c.dy2, 1e-5) << c.hitAngle;
    for (TRock* f : fragments) {
      EXPECT_FLOAT_EQ(f->scale, c.fragmentScale);
      EXPECT_FLOAT_EQ(f->hitPoints, c.fragmentHitPoints);
      EXPECT_FLOAT_EQ(f->x, 303);  // where the parent broke, after its move
      EXPECT_FLOAT_EQ(f->y, 204);
    }
    EXPECT_EQ(bonusPool, "") << "one letter used";
    EXPECT_EQ(Lines(out, "new rock: x=303.000000 y=204.000000 dx="), 2) << out;
  }
  player->bombTicks = 0;
}

TEST_F(RockShotTest, TheTwoSmallestSizesVanishWithoutFragmentsOrALetter) {
  // 0.3 is the size fragments reach after three breaks; 0.29 checks a size below it too.
  for (float scale : {0.3f, 0.29f}) {
    ClearObjectLists();
    bonusPool = "GGG";
    auto* rock = NewRock(300, 200, 0, 0, 4);
    rock->scale = scale;
    rock->hitPoints = 0;
    rock->Update();
    EXPECT_TRUE(rocks.IsEmpty()) << scale;
    EXPECT_EQ(bonusPool, "GGG") << scale;
    int waves = 0;
    effects.Walk([&](TObject* o) { waves += dynamic_cast<TWave*>(o) != nullptr; });
    EXPECT_EQ(waves, 1) << "it still breaks with a wave";
  }
}

TEST_F(RockShotTest, ARockMovingStraightUpAndDownNeverTurnsSidewaysOrSpins) {
  levelNumber = 15;
  LoadLevel(15);
  TRock* rock = Rocks().front();
  ASSERT_EQ(rock->dx, 0);
  int bounces = 0;
  float lastDy = rock->dy;
  // The playfield is drawn every tick so the rock meets the level's floor and ceiling; any change
  // of dy counts as a bounce.
  for (int tick = 0; tick < 600; ++tick) {
    ClearCollisionLayers(0);
    ReleaseRemovedObjects();
    DrawPlayfield();
    Place();
    rock->Update();
    ASSERT_EQ(rock->dx, 0) << tick;
    ASSERT_EQ(rock->x, 480) << tick;
    ASSERT_EQ(rock->angle, 0) << tick;
    if (rock->dy != lastDy) ++bounces;
    lastDy = rock->dy;
  }
  EXPECT_GE(bounces, 2) << "between floor and ceiling";
}

TEST_F(RockShotTest, RocksBounceOffSceneryOnTheAxisThatMeetsIt) {
  struct Case {
    float x, y, dx, dy;
    float endDx, endDy;
  } cases[] = {
      {300, 240, 3, 2, 3, 2},    // open space: straight on
      {502, 240, 3, 2, -3, 2},   // the wall on the right
      {578, 240, -3, 2, 3, 2},   // the wall on the left: the probe reaches left
      {300, 382, 2, 3, 2, -3},   // the floor below
      {502, 382, 3, 3, -3, -3},  // both at once
  };
  for (const Case& c : cases) {
    ClearObjectLists();
    ClearCollisionLayers(0);
    Place();
    // With the rock's half of 15, 502 + 15 + 3 = 520 is the wall's first column and 382 + 15 + 3 =
    // 400 the floor's first row, so only the axis that meets scenery flips.
    CollideRect(520, 0, 40, 480, 0, 1, nullptr);   // a wall from x = 520 to 560
    CollideRect(0, 400, 960, 80, 0, 1, nullptr);  // a floor from y = 400
    auto* rock = NewRock(0, 0, 0, 0, 4);          // 31 pixels across: a half of 15
    rock->x = c.x;
    rock->y = c.y;
    rock->dx = c.dx;
    rock->dy = c.dy;
    rock->Update();
    EXPECT_EQ(rock->dx, c.endDx) << c.x << "," << c.y;
    EXPECT_EQ(rock->dy, c.endDy) << c.x << "," << c.y;
  }
}

TEST_F(RockShotTest, ARockOutOfTheFieldIsPutBackAndReported) {
  struct Case {
    float x, y, dx, dy;
    float endX, endY, endDx, endDy;
  } cases[] = {
      {965, 200, 4, 1, 940 - 44, 200, -4, 1},
      {-3, 200, -4, 1, 44 + 20, 200, 4, 1},
      {300, -2, 1, -3, 300, 44 + 20, 1, 3},
      {300, 484, 1, 3, 300, 460 - 44, 1, -3},
  };
  player->freezeTicks = 1;  // no move first: just the repair
  for (const Case& c : cases) {
    ClearObjectLists();
    ClearCollisionLayers(0);
    // Repaired positions sit a half inside a field of 20 to 940 across and 20 to 460 down, e.g.
    // 940 - 44 = 896, and the speed on that axis is turned to point inwards.
    auto* rock = NewRock(0, 0, 0, 0, 2);  // 88 across, a half of 44
    rock->x = c.x;
    rock->y = c.y;
    rock->dx = c.dx;
    rock->dy = c.dy;
    testing::internal::CaptureStdout();
    rock->Update();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(rock->x, c.endX) << c.x;
    EXPECT_FLOAT_EQ(rock->y, c.endY) << c.y;
    EXPECT_EQ(rock->dx, c.endDx);
    EXPECT_EQ(rock->dy, c.endDy);
    char line[96];
    // %#.9g keeps nine significant digits with trailing zeros, so 965 prints as 965.000000; the
    // update must print this one line and nothing else.
    std::snprintf(line, sizeof line, "Rock out of bounds: x=%#.9g y=%#.9g\n", c.x, c.y);
    EXPECT_EQ(out, line);
  }
  player->freezeTicks = 0;
}

TEST_F(RockShotTest, AHomingShotSteersOnlyForRocksWithinAThousandPixels) {
  struct Case {
    bool rock;
    float rockX, rockY;
    bool steers;
  } cases[] = {
      {false, 0, 0, false},                 // nothing to chase: straight on
      {true, 480 + 600, 240 + 800, false},  // exactly 1000 away: out of reach
      {true, 480 + 600, 240 + 799, true},   // 999 away
  };
  player->freezeTicks = 1000;
  for (const Case& c : cases) {
    ClearObjectLists();
    ClearCollisionLayers(0);
    // 600 and 800 make exactly 1000, which does not steer; 799 gives about 999.2.
    if (c.rock) NewRock(static_cast<int>(c.rockX), static_cast<int>(c.rockY), 0, 0, 4);
    TShot* shot = NewShot(480, 240, 30, SHOT_HOMING);
    shot->Update();
    // The rock lies at a heading of about 37 degrees: the shot turns 3 towards it.
    EXPECT_FLOAT_EQ(shot->angle, c.steers ? 33 : 30) << c.rockY;
    // The move uses the angle after steering: x grows with sin and y with cos, so angle 0 heads
    // towards larger y, at 8 pixels a tick.
    const double heading = shot->angle * M_PI / 180;
    EXPECT_NEAR(shot->x, 480 + 8 * std::sin(heading), 1e-3) << "8 pixels a tick";
    EXPECT_NEAR(shot->y, 240 + 8 * std::cos(heading), 1e-3);
  }
}

TEST_F(RockShotTest, AHomingShotAimedStraightAtItsRockWeavesAboutTheLine) {
  player->freezeTicks = 1000;
  NewRock(480, 440, 0, 0, 4);
  TShot* shot = NewShot(480, 40, 0, SHOT_HOMING);  // heading down, the rock dead ahead
  std::vector<float> angles;
  for (int tick = 0; tick < 4; ++tick) {
    shot->Update();
    angles.push_back(shot->angle);
  }
  EXPECT_EQ(angles.front(), -3) << "dead ahead still turns";
  // std::remainder maps angles near 360 back near 0, e.g. 357 to -3, so the check holds whichever
  // side the shot turns.
  for (float a : angles) EXPECT_LE(std::fabs(std::remainder(a, 360.0f)), 3) << "about the line to the rock";
}

TEST_F(RockShotTest, TheShortRangeGunsShotsDieAfterTwelveTicksOnlyWhileItIsHeld) {
  for (int weapon : {3, 1}) {
    ClearObjectLists();
    ClearCollisionLayers(0);
    player->weapon = weapon;
    TShot* shot = NewShot(100, 240, 90, SHOT_SHORT);
    int ticks = 0;
    while (shot->List() != nullptr && ticks < 30) {
      shot->Update();
      ++ticks;
    }
    if (weapon == 3) {
      // Twelve ticks at 16 pixels along angle 90 give the 192 pixels checked below.
      EXPECT_EQ(ticks, 12);
      EXPECT_NEAR(shot->x - 100, 192, 1e-3) << "192 pixels at most";
    } else {
      // The loop's 30-tick cap ends the run, as the shot never dies on its own.
      EXPECT_EQ(ticks, 30) << "no range limit with another gun";
    }
  }
  player->weapon = 1;
}

TEST_F(RockShotTest, AShotDiesOnSceneryWithSparksAndOnlyShotsAreHarmed) {
  ClearCollisionLayers(0);
  Place();
  CollideRect(300, 0, 40, 480, 0, 1, nullptr);
  // Heading 90 moves along +x, and 16 pixels short of the wall at 300 it reaches the wall this
  // tick.
  TShot* shot = NewShot(284, 240, 90, SHOT_STANDARD);
  shot->Update();
  EXPECT_EQ(shot->List(), nullptr);
  int sparks = 0;
  effects.Walk([&](TObject* o) {
    auto* b = dynamic_cast<TShotBlur*>(o);
    if (b != nullptr && b->style == BLUR_SPARK) ++sparks;
  });
  EXPECT_EQ(sparks, 6);
  // The placement after the hit must be back to no rotation and unit scale.
  const DrawState& s = CurrentDrawState();
  EXPECT_EQ(s.rotation, 0) << "the hit flash leaves the placement of later shots alone";
  EXPECT_EQ(s.sx, 1);
}

// The bomb in the real play loop: every 25 ticks the first rock breaks and
// every rock flashes.
TEST_F(RockShotTest, TheBombBreaksTheFirstRockEveryTwentyFiveTicks) {
  std::vector<int> breaks;  // frames at which the rocks changed
  int armedAt = 0;
  int lastCount = -1;
  bool allFlashed = true;
  // The callback arms the bomb on the first frame in play, records frames where the rock count
  // changes, and returns true until 300 frames after arming.
  Play(12, [&](int frame) {
    const bool inPlay = slideY == 0 && introDelay == 0 && levelLost == 0;
    if (armedAt == 0 && inPlay) {
      player->bombTicks = 250;
      player->shieldTicks = 100000;
      armedAt = frame;
      lastCount = rocks.Count();
      return true;
    }
    if (armedAt != 0 && rocks.Count() != lastCount) {
      breaks.push_back(frame - armedAt);
      rocks.Walk<TRock>([&](TRock* r) {
        // Rocks above half size are checked for a flash count of 4 on each frame where the count
        // changed.
        if (r->scale > 0.5f && r->flashTicks != 4) allFlashed = false;
      });
    }
    lastCount = rocks.Count();
    return armedAt == 0 || frame < armedAt + 300;
  });
  // 250 bomb ticks hold ten breaks, the first 16 frames after arming and then one every 25.
  EXPECT_EQ(breaks, (std::vector<int>{16, 41, 66, 91, 116, 141, 166, 191, 216, 241}));
  EXPECT_TRUE(allFlashed);
}

}  // namespace
