// Blocks, barriers, spikes and bonuses on the virtual platform: the shapes
// they leave in the scenery layer and what meets them there, the effects and
// sounds of every bonus, falling, fading and bursting, and the letters that
// breaking rocks drop.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/clock.h"
#include "engine/collision.h"
#include "engine/display.h"
#include "engine/sound.h"
#include "levels/level_loader.h"
#include "objects/bonus.h"
#include "objects/effects.h"
#include "objects/player.h"
#include "objects/rock.h"
#include "objects/scenery.h"
#include "objects/shot.h"
#include "screens/play_loop.h"
#include "support/play_fixture.h"
#include "support/sound_starts.h"
#include "world/assets.h"
#include "world/game_state.h"
#include "world/light_map.h"
#include "world/sounds.h"

namespace {

// Key code that KeyDown and KeyUp take to walk the player right in the spike test.
constexpr int kKeyRight = 39;

// Each test starts on level one with every list emptied, the score, bonus pool and end-of-level
// counters at zero, no scroll, and white opaque alpha drawing, so the pixel checks always compare
// against the same drawing state.
class SceneryBonusTest : public PlayTest {
 protected:
  // The base SetUp runs first and the level loads before Empty, so the lists the level fills are
  // cleared again. The sound trace is hooked up last, so no sound made during setup lands in
  // trace.
  void SetUp() override {
    PlayTest::SetUp();
    LoadLevelOne();
    Empty();
    ResetScore();
    bonusPool.clear();
    levelLost = 0;
    introDelay = 0;
    endCounter = 0;
    scrollX = 0;
    slideY = 0;
    SetBlendMode(BLEND_ALPHA);
    SetDrawAlpha(1);
    SetDrawColour(255, 255, 255);
    Place();
    SetSoundTrace(&trace);
  }
  // The trace is unhooked before the fixture goes away, because trace is a member and a pointer
  // left behind would outlive it.
  void TearDown() override {
    SetSoundTrace(nullptr);
    PlayTest::TearDown();
  }

  // A new frame's scenery layer without the level image: the spikes and
  // blocks, and a floor whose top is at floorY when it is given.
  static void DrawScenery(int floorY = 0) {
    ClearCollisionLayers(0);
    // Objects removed since the last frame are released before drawing, so a block shot away last
    // frame no longer leaves its shape; the plain-block shooting test relies on this.
    ReleaseRemovedObjects();
    Place();
    spikes.Walk([](TObject* o) { o->Draw(); });
    blocks.Walk([](TObject* o) { o->Draw(); });
    // The floor is 960 wide and 16 deep and carries a null object pointer, unlike the spikes and
    // blocks drawn above it.
    if (floorY > 0) CollideRect(0, static_cast<float>(floorY), 960, 16, 0, 1, nullptr);
    Place();
  }
  // Rocks still in play, so that bonuses do not burst (it sits out of the way
  // and is never updated).
  static void KeepARock() { NewRock(900, 40, 0, 0, 4); }
  // Moves the virtual clock forward until test(ClockNow()) holds.
  void AdvanceClockUntil(bool (*test)(std::uint32_t)) {
    // Steps at most 10000 ms, one at a time, and fails the test if the condition never held; for
    // example t / 2 % 60 == 5 is reached within 120 ms.
    for (int i = 0; i < 10000 && !test(ClockNow()); ++i) platform.Advance(1);
    ASSERT_TRUE(test(ClockNow()));
  }
  // Counts only spark blurs among the effects; waves, score pictures and other blur styles are
  // ignored.
  static int Sparks() {
    int n = 0;
    effects.Walk([&](TObject* o) {
      auto* s = dynamic_cast<TShotBlur*>(o);
      if (s != nullptr && s->style == BLUR_SPARK) ++n;
    });
    return n;
  }
  // Collects the shock rings among the effects, in list order.
  static std::vector<TWave*> Waves() {
    std::vector<TWave*> all;
    effects.Walk([&](TObject* o) {
      if (auto* w = dynamic_cast<TWave*>(o)) all.push_back(w);
    });
    return all;
  }
  // The tags a 5 x 5 box round (x, y) meets in the scenery layer.
  static CollisionTags At(int x, int y) {
    // The box spans x - 2 to x + 2 and y - 2 to y + 2; At(304, 156), for example, looks at x
    // 302..306 and y 154..158.
    return CollideRect(static_cast<float>(x - 2), static_cast<float>(y - 2), 5, 5, 1, 0, nullptr);
  }
  // Fields are set directly rather than through a drop, and the bonus list owns the object; the
  // returned pointer stays usable after removal only as far as List() is read, which the tests use
  // to see whether it was taken.
  static TBonus* NewBonus(int kind, int x, int y, float life, float fadeRate, int fallSpeed) {
    auto b = std::make_unique<TBonus>();
    b->kind = kind;
    b->x = x;
    b->y = y;
    b->life = life;
    b->fadeRate = fadeRate;
    b->fallSpeed = fallSpeed;
    return bonuses.Append(std::move(b));
  }
  // These are the values DropBonus gives too: life 1.7, fading 0.01 a tick, and a fall speed of 1.
  // The last test checks them.
  static TBonus* Dropped(int kind, int x, int y) { return NewBonus(kind, x, y, 1.7f, 0.01f, 1); }
  // A placed item starts at life 1 with no fading and a fall speed of 0.
  static TBonus* Placed(int kind, int x, int y) { return NewBonus(kind, x, y, 1.0f, 0, 0); }
  // Updates the bonuses once, each after the other, as a tick does.
  static void UpdateBonuses() {
    Place();
    // Bonuses update in list order, so one bonus sees the effects of those before it.
    bonuses.Walk([](TObject* o) { o->Update(); });
  }

  // Sound events recorded since SetUp; tests clear it just before the step whose sounds they
  // check.
  std::vector<SoundEvent> trace;
};

// ---- Blocks, barriers and spikes ----

TEST_F(SceneryBonusTest, EachPieceOfSceneryIsSolidOverItsCellsAndTaggedWithItself) {
  // Cell (10, 10) covers x 288..320, y 144..160; a spike row also the cell below.
  struct Case {
    const char* what;
    // Zero selects a spike instead of a block.
    int blockKind;  // 0: a spike
    // Only a spike row also fills the cell below, y 160..176.
    bool coversCellBelow;
  } cases[] = {
      {"plain block", BLOCK_PLAIN, false},
      {"marked block", BLOCK_MARKED, false},
      {"barrier", BLOCK_BARRIER, false},
      {"spike", 0, true},
  };
  for (const Case& c : cases) {
    // Spikes flip left and right every 100 ms and barriers flicker: the shape
    // stays in place in either phase.
    for (int phase = 0; phase < 2; ++phase) {
      // Empty runs for each phase, so exactly one piece is in the scenery layer when At is asked.
      Empty();
      TObject* piece = c.blockKind != 0 ? static_cast<TObject*>(blocks.Append(std::make_unique<TBlock>(10, 10, c.blockKind)))
                                        : spikes.Append(std::make_unique<TSpike>(10, 10));
      DrawScenery();
      // The box x 302..306, y 154..158 lies inside the cell, so it should meet exactly the piece's
      // own tag.
      const CollisionTags here = At(304, 156);
      ASSERT_EQ(here.size(), 1u) << c.what;
      EXPECT_EQ(here[0], TagOf(piece)) << c.what;
      // The box at y 166..170 lies in the cell below, which only a spike fills.
      EXPECT_EQ(At(304, 168).size(), c.coversCellBelow ? 1u : 0u) << c.what << ": the cell below";
      // The box at y 136..140 ends above the cell's top at 144.
      EXPECT_TRUE(At(304, 138).empty()) << c.what << ": the cell above";
      // The box at x 280..284 ends left of the cell's edge at 288.
      EXPECT_TRUE(At(282, 156).empty()) << c.what << ": the cell to the left";
      // The box at x 324..328 starts right of the cell's edge at 320.
      EXPECT_TRUE(At(326, 156).empty()) << c.what << ": the cell to the right";
      // The 100 ms step puts the second pass into the other phase of the spike flip.
      platform.Advance(100);
    }
  }
}

TEST_F(SceneryBonusTest, AMarkedBlocksMarkerBlinksRedAndBlackOutOfStepWithItsNeighbour) {
  blocks.Append(std::make_unique<TBlock>(10, 10, BLOCK_MARKED));  // phase offset 600: 0 mod 60
  blocks.Append(std::make_unique<TBlock>(11, 10, BLOCK_MARKED));  // 630: 30 mod 60
  // Reads the pixel at row 152 and x col * 32 - 16, so x 304 for column 10 and 336 for column 11.
  // The alpha byte is masked off so only the colour is compared.
  auto marker = [](int col) { return BackBuffer()[152 * kDisplayWidth + col * 32 - 16] & 0xFFFFFFu; };
  // With the offsets 0 and 30 mod 60 from the comments above, the two markers are 30 units of t /
  // 2 apart, half of a 60-unit blink. Waiting for t / 2 % 60 == 5 puts the first marker at red and
  // its neighbour at black.
  AdvanceClockUntil([](std::uint32_t t) { return t / 2 % 60 == 5; });
  DrawScenery();
  EXPECT_EQ(marker(10), 0xFF0000u);
  EXPECT_EQ(marker(11), 0x000000u);
  // 60 ms adds 30 to t / 2, moving each marker into the other half of its blink.
  platform.Advance(60);  // half a blink later
  DrawScenery();
  EXPECT_EQ(marker(10), 0x000000u);
  EXPECT_EQ(marker(11), 0xFF0000u);
}

// A spike row on the floor (as level 15 has one) stands up out of the floor
// row: a player walking into it meets a wall; one landing on it dies.
TEST_F(SceneryBonusTest, SpikesKillOnlyAPlayerWhoLandsOnThem) {
  struct Case {
    const char* what;
    int x, y;
    bool walkRight;
    // Shield ticks given before the run; a shield does not save a player who lands on spikes.
    int shield;
    bool dies;
  } cases[] = {
      {"walking into them", 440, 446, true, 0, false},
      {"landing on them", 496, 380, false, 0, true},
      {"landing on them shielded", 496, 380, false, 1000, true},
  };
  // The floor drawn at 464 lies inside the spike cell's rows 448..480, so the spikes stand 16
  // pixels above the floor top.
  spikes.Append(std::make_unique<TSpike>(16, 29));  // x 480..512, y 448..480
  for (const Case& c : cases) {
    levelLost = 0;
    // Walking in starts at x 440, y 446, left of the spikes; landing starts at x 496, y 380,
    // straight above them.
    player->x = c.x;
    player->y = c.y;
    player->dx = 0;
    player->dy = 0;
    player->shieldTicks = c.shield;
    if (c.walkRight) KeyDown(kKeyRight);
    int diedAt = -1;
    // Runs at most 60 ticks and stops at the first tick that sets levelLost, keeping that tick in
    // diedAt.
    for (int tick = 0; tick < 60 && diedAt < 0; ++tick) {
      DrawScenery(464);
      player->Update();
      if (levelLost != 0) diedAt = tick;
    }
    // The key is released so that no later case or test goes on walking right.
    if (c.walkRight) KeyUp(kKeyRight);
    EXPECT_EQ(diedAt >= 0, c.dies) << c.what;
    if (c.walkRight) {
      // The player's right edge, x + 20, must not pass 481, the first spike's left edge at 480
      // plus one.
      EXPECT_LE(player->x + 20, 481) << "stopped at the first spike";
      EXPECT_EQ(player->y, 446) << "not lifted onto them";
    }
  }
}

// Level 19 lists the cell (21, 21) twice.
TEST_F(SceneryBonusTest, TwoBlocksOnOneCellGoTogetherUnderOneShot) {
  // levelNumber is set to match the level loaded, before LoadLevel.
  levelNumber = 19;
  LoadLevel(19);
  std::vector<TBlock*> pair;
  blocks.Walk<TBlock>([&](TBlock* b) {
    if (b->col == 21 && b->row == 21) pair.push_back(b);
  });
  // The level must give two distinct blocks on the same cell, or the test says nothing.
  ASSERT_EQ(pair.size(), 2u);
  const int before = blocks.Count();
  // Builds this frame's scenery layer from the whole playfield with a plain transform, so the shot
  // meets the loaded level's shapes.
  ClearCollisionLayers(0);
  DrawPlayfield();
  SetDrawOrigin(static_cast<float>(scrollX), 0);
  SetDrawScale(1, 1);
  SetDrawRotation(0);
  trace.clear();
  TShot* shot = NewShot(640, 328, 90, SHOT_STANDARD);  // reaches the cell's centre (656, 328)
  shot->Update();
  EXPECT_EQ(shot->List(), nullptr);
  EXPECT_EQ(pair[0]->List(), nullptr);
  EXPECT_EQ(pair[1]->List(), nullptr);
  // Both blocks on the cell go from the list under one shot update, not just the first one met.
  EXPECT_EQ(blocks.Count(), before - 2);
  EXPECT_EQ(Waves().size(), 2u) << "a shock ring for each";
  // One explosion for each block, both at rate 2.
  EXPECT_EQ(RatesOf(trace, sndExplode), (std::vector<float>{2.0f, 2.0f}));
}

TEST_F(SceneryBonusTest, OnlyPlainBlocksAreShotAwayAndEveryKindStopsTheShot) {
  struct Case {
    int kind;
    bool removed;
  } cases[] = {{BLOCK_PLAIN, true}, {BLOCK_MARKED, false}, {BLOCK_BARRIER, false}};
  for (const Case& c : cases) {
    Empty();
    TBlock* block = blocks.Append(std::make_unique<TBlock>(10, 10, c.kind));
    DrawScenery();
    trace.clear();
    // Starts left of the cell at (280, 152) with angle 90, so the update carries it into the cell.
    TShot* shot = NewShot(280, 152, 90, SHOT_STANDARD);  // moves into the cell
    shot->Update();
    EXPECT_EQ(shot->List(), nullptr) << c.kind;
    EXPECT_EQ(block->List() == nullptr, c.removed) << c.kind;
    EXPECT_EQ(RatesOf(trace, sndExplode).size(), c.removed ? 1u : 0u) << c.kind;
    // Every kind plays the wall sound once at rate 0.5, whether or not the block goes.
    EXPECT_EQ(RatesOf(trace, sndWallHit), std::vector<float>{0.5f}) << c.kind << ": the wall sound";
    // Each hit gives 6 sparks; a plain block shot away gives 21 more, 27 in all.
    EXPECT_EQ(Sparks(), c.removed ? 21 + 6 : 6) << c.kind;
    // A block stays solid for the rest of the frame it was shot in.
    EXPECT_EQ(At(304, 152).size(), 1u);
    // Redrawing releases the removed block, so only a block still in the list fills the cell
    // again.
    DrawScenery();
    EXPECT_EQ(At(304, 152).size(), c.removed ? 0u : 1u) << c.kind << ": the next frame";
  }
}

TEST_F(SceneryBonusTest, RocksBounceOffBlocksBarriersAndSpikes) {
  // Clears any freeze left on the player before the rock is updated.
  player->freezeTicks = 0;
  for (int kind : {int{BLOCK_PLAIN}, int{BLOCK_MARKED}, int{BLOCK_BARRIER}, 0}) {
    Empty();
    if (kind != 0) {
      blocks.Append(std::make_unique<TBlock>(10, 10, kind));
    } else {
      spikes.Append(std::make_unique<TSpike>(10, 10));
    }
    DrawScenery();
    // 31 pixels across, moving right: its leading edge reaches x 290 next tick.
    TRock* rock = NewRock(272, 158, 3, 0, 4);
    rock->Update();
    // The speed turns around instead of carrying the rock into the cell.
    EXPECT_EQ(rock->dx, -3) << kind;
    // 272 - 3: the rock moves with its reversed speed in the same update, so it never enters the
    // cell.
    EXPECT_EQ(rock->x, 269) << kind;
  }
}

// ---- Bonuses ----

// What a pick-up may change.
struct PlayerState {
  int weapon = 1, fireDelay = 9, lives = 3;
  int shield = 0, freeze = 0, bomb = 0, reverse = 0, slow = 0;
  int lost = 0, score = 0;
  // The defaulted comparison checks every field, so an unexpected change anywhere fails the case.
  bool operator==(const PlayerState&) const = default;
};

PlayerState Snapshot() {
  const TPlayer& p = *player;
  return {p.weapon, p.fireDelay, p.lives, p.shieldTicks, p.freezeTicks, p.bombTicks, p.reverseTicks, p.slowTicks,
          levelLost, score};
}

// Google Test calls this to print both states field by field when a comparison fails.
void PrintTo(const PlayerState& s, std::ostream* os) {
  *os << "weapon " << s.weapon << " fireDelay " << s.fireDelay << " lives " << s.lives << " shield " << s.shield
      << " freeze " << s.freeze << " bomb " << s.bomb << " reverse " << s.reverse << " slow " << s.slow << " lost "
      << s.lost << " score " << s.score;
}

TEST_F(SceneryBonusTest, PickingUpABonusGivesItsEffectAndSound) {
  struct Case {
    const char* letter;
    int kind;
    PlayerState before;
    PlayerState after;
    TSound** sound;  // null: silent
    float rate;      // 0: none given
  } cases[] = {
      {"A", BONUS_WEAPON1, {.weapon = 3}, {.weapon = 1}, &sndGunLoad, 0},
      {"B", BONUS_WEAPON2, {}, {.weapon = 2}, &sndGunLoad, 0},
      {"C", BONUS_WEAPON3, {}, {.weapon = 3}, &sndGunLoad, 0},
      {"D", BONUS_WEAPON4, {}, {.weapon = 4}, &sndGunLoad, 0},
      {"E", BONUS_FASTER, {.fireDelay = 9}, {.fireDelay = 8}, &sndGunLoad, 2.0f},
      {"E at 5", BONUS_FASTER, {.fireDelay = 5}, {.fireDelay = 5}, &sndGunLoad, 2.0f},
      {"F", BONUS_SLOWER, {.fireDelay = 9}, {.fireDelay = 10}, &sndGunLoad, 0.5f},
      {"F at 10", BONUS_SLOWER, {.fireDelay = 10}, {.fireDelay = 10}, &sndGunLoad, 0.5f},
      {"G", BONUS_COIN, {}, {.score = 250}, &sndCoin, 0},
      {"H", BONUS_SHIELD, {}, {.shield = 250}, &sndPowerUp, 1.3f},
      {"I", BONUS_FREEZE, {}, {.freeze = 250}, &sndPowerUp, 1.2f},
      {"J", BONUS_BOMB, {}, {.bomb = 250}, &sndPowerUp, 1.1f},
      {"K", BONUS_REVERSE, {}, {.reverse = 500}, &sndPowerUp, 1.0f},
      {"L", BONUS_SLOW, {}, {.slow = 250}, &sndPowerUp, 0.9f},
      {"M", BONUS_DEATH, {}, {.lost = 1}, nullptr, 0},
      {"M shielded", BONUS_DEATH, {.shield = 9}, {.shield = 9}, nullptr, 0},
      {"N", BONUS_LIFE, {}, {.lives = 4}, &sndOneUp, 0},
      {"N at 5 lives", BONUS_LIFE, {.lives = 5}, {.lives = 5}, &sndOneUp, 0},
      {"N shielded", BONUS_LIFE, {.shield = 9}, {.shield = 9}, nullptr, 0},
  };
  for (const Case& c : cases) {
    Empty();
    ResetScore();
    // A rock is kept in play for every case.
    KeepARock();
    TPlayer& p = *player;
    p.weapon = c.before.weapon;
    p.fireDelay = c.before.fireDelay;
    // Lives go through SetLives rather than the field, and they are set back to 3 at the end.
    SetLives(c.before.lives);
    p.shieldTicks = c.before.shield;
    // Timed effects left from the previous case are cleared so only this case's change shows.
    p.freezeTicks = p.bombTicks = p.reverseTicks = p.slowTicks = 0;
    levelLost = 0;
    // The player at (300, 310) is 10 pixels below the bonus at (300, 300), well inside pick-up
    // range.
    p.x = 300;
    p.y = 310;
    // A ground top at 314 is written into the layer before the update, so the bonus rests instead
    // of falling.
    CollideRect(0, 314, 960, 16, 0, 1, nullptr);  // the bonus lies on the ground
    TBonus* bonus = Dropped(c.kind, 300, 300);
    trace.clear();
    UpdateBonuses();
    EXPECT_EQ(bonus->List(), nullptr) << c.letter << ": used up";
    EXPECT_EQ(Snapshot(), c.after) << c.letter;
    const std::vector<SoundStart> starts = SoundStarts(trace);
    if (c.sound == nullptr) {
      EXPECT_TRUE(starts.empty()) << c.letter;
    } else {
      ASSERT_EQ(starts.size(), 1u) << c.letter;
      EXPECT_EQ(starts[0].sound, *c.sound) << c.letter;
      EXPECT_FLOAT_EQ(starts[0].rate, c.rate) << c.letter;
    }
    if (c.kind == BONUS_COIN) {
      std::vector<TScore*> pictures;
      effects.Walk([&](TObject* o) {
        if (auto* s = dynamic_cast<TScore*>(o)) pictures.push_back(s);
      });
      ASSERT_EQ(pictures.size(), 1u);
      EXPECT_EQ(pictures[0]->x, 300);
      // The score picture appears 20 pixels above the coin at y 300.
      EXPECT_EQ(pictures[0]->y, 280) << "above the coin";
      EXPECT_EQ(pictures[0]->frame, 1) << "the 250 picture";
      EXPECT_EQ(pictures[0]->small, 1);
    }
  }
  // Puts lives back for the tests that follow.
  SetLives(3);
}

TEST_F(SceneryBonusTest, ABonusIsPickedUpWithinFortyPixelsAcrossAndFortyFiveUpOrDown) {
  struct Case {
    int dx, dy;
    bool taken;
  } cases[] = {{39, 0, true}, {-39, 44, true}, {40, 0, false}, {-40, 0, false}, {0, 45, false}, {0, -45, false}};
  for (const Case& c : cases) {
    Empty();
    ResetScore();
    KeepARock();
    player->x = 300 + c.dx;
    player->y = 300 + c.dy;
    CollideRect(0, 314, 960, 16, 0, 1, nullptr);
    TBonus* coin = Dropped(BONUS_COIN, 300, 300);
    UpdateBonuses();
    EXPECT_EQ(coin->List() == nullptr, c.taken) << c.dx << "," << c.dy;
    EXPECT_EQ(score, c.taken ? 250 : 0) << c.dx << "," << c.dy;
  }
}

// A bonus lying on the ground stays put and silent; one dropped from higher up
// falls faster and faster, up to 6 pixels a tick, and ticks as it settles.
TEST_F(SceneryBonusTest, AFallingBonusSpeedsUpToSixAndTicksAsItSettles) {
  struct Case {
    int startY;
    bool ticks;
  } cases[] = {{286, false}, {100, true}, {250, true}};
  // The player is out of reach, so the coin is never picked up.
  player->x = 800;  // out of reach
  for (const Case& c : cases) {
    Empty();
    KeepARock();
    TBonus* bonus = Dropped(BONUS_COIN, 300, c.startY);
    trace.clear();
    int fastest = 0;
    for (int tick = 0; tick < 80; ++tick) {
      DrawScenery(300);
      const int y = bonus->y;
      UpdateBonuses();
      // Keeps the largest drop of y in a single tick, which is the top fall speed reached.
      fastest = std::max(fastest, bonus->y - y);
    }
    EXPECT_EQ(bonus->y, 286) << c.startY << ": resting on the ground";
    // The fall speed goes back to 1 once the bonus is at rest.
    EXPECT_EQ(bonus->fallSpeed, 1) << c.startY;
    // The top speed is checked only for the start at y 100.
    if (c.startY < 200) {
      EXPECT_EQ(fastest, 6) << c.startY;
    }
    const std::vector<float> ticks = RatesOf(trace, sndWallHit);
    EXPECT_EQ(!ticks.empty(), c.ticks) << c.startY;
    // Every settling tick is the wall sound at rate 5.
    for (float rate : ticks) EXPECT_EQ(rate, 5.0f) << c.startY;
    EXPECT_EQ(SoundStarts(trace).size(), ticks.size()) << "no other sound";
  }
}

TEST_F(SceneryBonusTest, ADroppedBonusFadesOnlyWhileRestingAndAPlacedItemNeverFades) {
  player->x = 800;
  KeepARock();
  TBonus* dropped = Dropped(BONUS_COIN, 200, 100);
  TBonus* placed = Placed(BONUS_COIN, 400, 286);
  int ticks = 0;
  int restingTicks = 0;
  float lifeWhileFalling = 0;
  // Runs until the dropped coin is removed, with a limit of 400 ticks.
  while (dropped->List() != nullptr && ticks < 400) {
    DrawScenery(300);
    UpdateBonuses();
    ++ticks;
    // A fall speed under 2 counts as resting, the state in which the coin fades.
    if (dropped->fallSpeed < 2) ++restingTicks;
    // At tick 5 the coin dropped from y 100 is still in the air.
    if (ticks == 5) lifeWhileFalling = dropped->life;
  }
  EXPECT_FLOAT_EQ(lifeWhileFalling, 1.7f) << "no fading in the air";
  // 1.7 down to 0.2 by 0.01 a tick: 150 ticks, one more for the float sum.
  EXPECT_GE(restingTicks, 150);
  EXPECT_LE(restingTicks, 151);
  // After 1000 more ticks the placed coin is still there at full life.
  for (int tick = 0; tick < 1000; ++tick) {
    DrawScenery(300);
    UpdateBonuses();
  }
  EXPECT_NE(placed->List(), nullptr);
  EXPECT_EQ(placed->life, 1.0f);
}

TEST_F(SceneryBonusTest, EveryBonusBurstsWhenTheAttemptIsWonOrLost) {
  struct Case {
    const char* what;
    int lost;
    bool rocksLeft;
    bool bursts;
  } cases[] = {
      {"playing", 0, true, false},
      {"lost", 1, true, true},
      {"won", 0, false, true},
  };
  player->x = 800;
  for (const Case& c : cases) {
    Empty();
    if (c.rocksLeft) KeepARock();
    levelLost = c.lost;
    TBonus* dropped = Dropped(BONUS_COIN, 200, 286);
    TBonus* placed = Placed(BONUS_LIFE, 400, 286);
    DrawScenery(300);
    UpdateBonuses();
    EXPECT_EQ(dropped->List() == nullptr, c.bursts) << c.what;
    EXPECT_EQ(placed->List() == nullptr, c.bursts) << c.what;
    // Each bonus that bursts gives 11 sparks, 22 for the two.
    EXPECT_EQ(Sparks(), c.bursts ? 2 * 11 : 0) << c.what;
  }
  // Resets the lost flag for later tests.
  levelLost = 0;
}

TEST_F(SceneryBonusTest, ARestingBonusFallsAgainWhenItsBlockIsShotAway) {
  player->x = 800;
  KeepARock();
  blocks.Append(std::make_unique<TBlock>(10, 10, BLOCK_PLAIN));  // top at y 144
  // Placed 44 pixels above the block's top, the coin falls and rests at 130, 14 above the top, as
  // 286 is over a floor at 300.
  TBonus* item = Placed(BONUS_COIN, 304, 100);
  for (int tick = 0; tick < 40; ++tick) {
    DrawScenery(400);
    UpdateBonuses();
  }
  ASSERT_EQ(item->y, 130) << "resting on the block";
  // Shot away: it stays solid for the rest of this frame, then the bonus falls.
  DrawScenery(400);
  NewShot(280, 152, 90, SHOT_STANDARD)->Update();
  ASSERT_TRUE(blocks.IsEmpty());
  // The layer still holds the block's shape for this frame, so the coin stays at 130.
  UpdateBonuses();
  EXPECT_EQ(item->y, 130);
  DrawScenery(400);
  UpdateBonuses();
  // After the redraw the coin moves by its speed of 1, then its speed becomes 2.
  EXPECT_EQ(item->y, 131) << "from speed 1";
  EXPECT_EQ(item->fallSpeed, 2);
  for (int tick = 0; tick < 80; ++tick) {
    DrawScenery(400);
    UpdateBonuses();
  }
  // It falls to 386, 14 above the floor top of 400.
  EXPECT_EQ(item->y, 386) << "on the floor";
}

TEST_F(SceneryBonusTest, ABonusBlinksWhenNearlyGoneAndDarkensTheLightUnderIt) {
  struct Case {
    float life;
    bool early, late;  // drawn in the first and the second half of each 100 ms
  } cases[] = {{1.0f, true, true}, {0.71f, true, true}, {0.7f, false, true}, {0.3f, false, true}};
  for (const Case& c : cases) {
    for (bool late : {false, true}) {
      Empty();
      TBonus* bonus = Dropped(BONUS_COIN, 300, 200);
      bonus->life = c.life;
      // Both waits also require t / 2 % 200 >= 100, so the early and late runs differ only in the
      // half of each 100 ms.
      if (late) {
        AdvanceClockUntil([](std::uint32_t t) { return t % 100 == 75 && t / 2 % 200 >= 100; });
      } else {
        AdvanceClockUntil([](std::uint32_t t) { return t % 100 == 25 && t / 2 % 200 >= 100; });
      }
      ClearFrame();
      SetDrawColour(255, 255, 255);
      SetBlendMode(BLEND_ALPHA);
      // Drawing lowers the light cell read here by 500 whether or not the bonus is shown.
      const int darkBefore = lightGrid[31][21][0];
      bonus->Draw();
      EXPECT_EQ(lightGrid[31][21][0] - darkBefore, -500) << c.life;
      // After the draw, the draw alpha is back to full, 255 in eight bits.
      EXPECT_EQ(CurrentDrawState().alpha8, 255) << "alpha back to 1";
      int lit = 0;  // pixels of the tile, 32 x 28 round (300, 200)
      for (int y = 187; y < 213; ++y)
        for (int x = 285; x < 315; ++x) lit += (BackBuffer()[y * kDisplayWidth + x] & 0xFFFFFFu) != 0;
      // More than 100 non-black pixels in the 30 x 26 box counts as the bonus being shown.
      const bool drawn = lit > 100;
      EXPECT_EQ(drawn, late ? c.late : c.early) << c.life << (late ? " late" : " early");
    }
  }
}

// ---- Dropping letters of the level's pool ----

TEST_F(SceneryBonusTest, BreakingRocksDropLettersOfThePoolTurnedIntoCoinsOrNothing) {
  struct Case {
    const char* what;
    std::string pool;
    int breaks;
    int weapon, fireDelay, shield;
    // This bonus is placed first and then skipped when the dropped kinds are collected.
    int lying;                 // kind of a bonus already lying, -1 none
    std::vector<int> dropped;  // kinds dropped, in order
  } cases[] = {
      {"a weapon already held drops nothing", "DDD", 3, 4, 9, 0, -1, {}},
      {"a weapon already lying becomes a coin", "A", 1, 2, 9, 0, BONUS_WEAPON1, {BONUS_COIN}},
      {"a weapon both lying and held becomes a coin", "A", 1, 1, 9, 0, BONUS_WEAPON1, {BONUS_COIN}},
      {"faster at the fastest turns slower", "E", 1, 1, 5, 0, -1, {BONUS_SLOWER}},
      {"slower at the slowest turns faster", "F", 1, 1, 10, 0, -1, {BONUS_FASTER}},
      {"a running shield becomes a coin", "H", 1, 1, 9, 100, -1, {BONUS_COIN}},
      {"a lying shield becomes a coin", "H", 1, 1, 9, 0, BONUS_SHIELD, {BONUS_COIN}},
      {"a blank drops nothing", " ", 1, 1, 9, 0, -1, {}},
      {"an empty pool drops nothing", "", 2, 1, 9, 0, -1, {}},
      {"a plain letter drops itself", "N", 1, 1, 9, 0, -1, {BONUS_LIFE}},
  };
  for (const Case& c : cases) {
    Empty();
    bonusPool = c.pool;
    player->weapon = c.weapon;
    player->fireDelay = c.fireDelay;
    player->shieldTicks = c.shield;
    // A bonus already lying in play is placed at (100, 100).
    TBonus* lying = c.lying >= 0 ? Placed(c.lying, 100, 100) : nullptr;
    for (int i = 0; i < c.breaks; ++i) {
      // Each break drops at x 500; y grows by one per break.
      DropBonus(500, 200 + i);
      // One letter goes per break until the pool is empty, after which it stays empty: "DDD" goes
      // 2, 1, 0, and "" stays 0 for both breaks.
      EXPECT_EQ(bonusPool.size(), c.pool.size() > static_cast<std::size_t>(i) ? c.pool.size() - i - 1 : 0u)
          << c.what << ": one letter per break";
    }
    std::vector<int> kinds;
    bonuses.Walk<TBonus>([&](TBonus* b) {
      if (b == lying) return;
      kinds.push_back(b->kind);
      // Every dropped bonus gets the same values as Dropped gives.
      EXPECT_EQ(b->x, 500) << c.what;
      EXPECT_EQ(b->fallSpeed, 1) << c.what;
      EXPECT_FLOAT_EQ(b->life, 1.7f) << c.what;
      EXPECT_FLOAT_EQ(b->fadeRate, 0.01f) << c.what;
    });
    EXPECT_EQ(kinds, c.dropped) << c.what;
  }
  // Sets the player back to the fixture's defaults for later tests.
  player->weapon = 1;
  player->fireDelay = 9;
  player->shieldTicks = 0;
}

}  // namespace
