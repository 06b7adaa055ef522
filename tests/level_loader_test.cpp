// Building a level from the script: what stays, what goes, and where things go.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/embedded.h"
#include "engine/image.h"
#include "levels/level_loader.h"
#include "objects/bonus.h"
#include "objects/bouncer.h"
#include "objects/player.h"
#include "objects/rock.h"
#include "objects/scenery.h"
#include "world/game_state.h"

namespace {

// Each test gets a new player at 480,446, the place every check expects when the loaded record
// names no start of its own.
class LevelLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    // A function-local static runs its initialiser only on the first SetUp, so the embedded files
    // are registered once per process.
    static const bool registered = [] {
      RegisterBuiltinEmbeddedFiles();
      return true;
    }();
    (void)registered;
    player = std::make_unique<TPlayer>();
    player->x = 480;
    player->y = 446;
  }

  // These helpers copy the live lists in the order Walk visits them, so a test can count the
  // objects and index them.
  static std::vector<TRock*> Rocks() {
    std::vector<TRock*> out;
    rocks.Walk<TRock>([&](TRock* r) { out.push_back(r); });
    return out;
  }
  static std::vector<TBlock*> Blocks() {
    std::vector<TBlock*> out;
    blocks.Walk<TBlock>([&](TBlock* b) { out.push_back(b); });
    return out;
  }
  static std::vector<TBonus*> Items() {
    std::vector<TBonus*> out;
    bonuses.Walk<TBonus>([&](TBonus* b) { out.push_back(b); });
    return out;
  }
  // The pixels of a level image as the loader would load it.
  static std::vector<std::uint32_t> PixelsOf(const char* file) {
    // Loads the image the same way a record's image name is loaded, with IMG_MASKED, and copies
    // frame 0's pixels before the image is freed.
    TImage* img = LoadSprite(std::string("incbin::levels\\") + file, IMG_MASKED);
    std::vector<std::uint32_t> out = img->frames[0].pixels;
    FreeImage(img);
    return out;
  }
};

// Record 19 uses level-14.png and must hold only its own eight rocks, thirty-six blocks and one
// item. Rock size 3 gives scale 0.55 and 6 hit points; size 1 gives 1.0 and 10.
TEST_F(LevelLoader, Level19KeepsOnlyItsOwnObjects) {
  ASSERT_TRUE(LoadLevel(19));
  const auto r = Rocks();
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[0]->x, 480);
  EXPECT_EQ(r[0]->y, 95);
  EXPECT_EQ(r[0]->dx, -2);
  EXPECT_EQ(r[0]->dy, -2);
  EXPECT_FLOAT_EQ(r[0]->scale, 0.55f);
  EXPECT_FLOAT_EQ(r[0]->hitPoints, 6);
  EXPECT_FLOAT_EQ(r[7]->scale, 1.0f);
  EXPECT_FLOAT_EQ(r[7]->hitPoints, 10);

  const auto b = Blocks();
  ASSERT_EQ(b.size(), 36u);
  // The last block entry names cell 21,21 twice, and each naming makes its own block.
  int at2121 = 0;
  for (const TBlock* k : b) {
    EXPECT_EQ(k->kind, BLOCK_PLAIN);
    at2121 += k->col == 21 && k->row == 21;
  }
  EXPECT_EQ(at2121, 2) << "a cell named twice gives two blocks";

  const auto items = Items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->kind, 1);
  // Item x is column times 32 minus 16, so 15.5 gives 496 minus 16, which is 480; y is row times
  // 16, so row 23 gives 368.
  EXPECT_EQ(items[0]->x, 480);  // column 15.5
  EXPECT_EQ(items[0]->y, 368);
  EXPECT_FLOAT_EQ(items[0]->life, 1.0f);
  EXPECT_EQ(items[0]->fallSpeed, 0);
  EXPECT_FLOAT_EQ(items[0]->fadeRate, 0);

  EXPECT_EQ(bouncers.Count(), 0);
  EXPECT_EQ(spikes.Count(), 0);
  EXPECT_EQ(shots.Count(), 0);
  EXPECT_EQ(effects.Count(), 0);
  EXPECT_EQ(timeLeft, 75);
  EXPECT_EQ(bonusPool, "EENGGGGGHHGGGGGI    GGGG");
  EXPECT_EQ(teleportsOn, 0);
  EXPECT_EQ(player->x, 480);
  EXPECT_EQ(player->y, 430);

  ASSERT_NE(imgLevel, nullptr);
  EXPECT_EQ(imgLevel->width, 480);
  EXPECT_EQ(imgLevel->height, 240);
  EXPECT_EQ(imgLevel->hx, 0);
  EXPECT_EQ(imgLevel->hy, 0);
  EXPECT_EQ(imgLevel->frames[0].pixels, PixelsOf("level-14.png"));
}

// Loading record 16 passes through record 15, but neither 15's player start nor its 28 spikes take
// effect; loading 15 itself moves the player to 480,302.
TEST_F(LevelLoader, OnlyTheRequestedRecordPlacesThePlayer) {
  // Level 15 names a start position; level 16, loaded through it, does not.
  ASSERT_TRUE(LoadLevel(16));
  EXPECT_EQ(player->x, 480);
  EXPECT_EQ(player->y, 446);
  EXPECT_EQ(rocks.Count(), 8);
  EXPECT_EQ(spikes.Count(), 0) << "level 15's spikes are gone";
  EXPECT_EQ(bouncers.Count(), 0);

  ASSERT_TRUE(LoadLevel(15));
  EXPECT_EQ(player->x, 480);
  EXPECT_EQ(player->y, 302);
  EXPECT_EQ(spikes.Count(), 28);
  EXPECT_EQ(bouncers.Count(), 1);
}

// Teleporter ends use the item grid: 15.5,14 gives 480,224. Record 24's blocks all come from two
// barrier runs of twelve.
TEST_F(LevelLoader, TeleportersAndItemsArePlacedOnTheGrid) {
  ASSERT_TRUE(LoadLevel(24));
  EXPECT_EQ(teleportsOn, 1);
  EXPECT_FLOAT_EQ(teleportA.x, 480);
  EXPECT_FLOAT_EQ(teleportA.y, 224);
  EXPECT_FLOAT_EQ(teleportB.x, 480);
  EXPECT_FLOAT_EQ(teleportB.y, 336);
  EXPECT_EQ(Blocks().size(), 24u);
  EXPECT_EQ(Blocks()[0]->kind, BLOCK_BARRIER);

  ASSERT_TRUE(LoadLevel(22));  // after a teleporter level: none here
  EXPECT_EQ(teleportsOn, 0);
  const auto items = Items();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0]->kind, 9);
  EXPECT_EQ(items[0]->x, 208);  // whole-number column 7
  EXPECT_EQ(items[0]->y, 144);
  EXPECT_EQ(bonusPool, " ");
}

// The player is reset on each pass, and only what every record has is checked.
TEST_F(LevelLoader, EveryLevelLoads) {
  for (int level = 1; level <= 30; ++level) {
    player->x = 480;
    player->y = 446;
    ASSERT_TRUE(LoadLevel(level)) << level;
    EXPECT_FALSE(rocks.IsEmpty()) << level;
    ASSERT_NE(imgLevel, nullptr) << level;
    EXPECT_EQ(imgLevel->width, 480) << level;
    EXPECT_GE(timeLeft, 30) << level;
    EXPECT_FALSE(bonusPool.empty()) << level;
  }
}

// Level 3 has one rock and a time of 45; each refused number must print "no level N" and leave
// those values and the image pointer as level 3 set them.
TEST_F(LevelLoader, LevelsOutsideTheScriptAreRefusedAndChangeNothing) {
  ASSERT_TRUE(LoadLevel(3));
  TImage* image = imgLevel;
  for (int level : {0, 31, -4, 1000}) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(LoadLevel(level));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("no level " + std::to_string(level)), std::string::npos) << out;
    EXPECT_EQ(rocks.Count(), 1);
    EXPECT_EQ(timeLeft, 45);
    EXPECT_EQ(imgLevel, image);
  }
}

// A small script: unknown items are skipped one at a time, a "player" entry of
// another record leaves its operands to be skipped the same way, and cell
// lists run to their 255 pair.
std::vector<ScriptItem> SmallScript() {
  std::vector<ScriptItem> items;
  auto text = [&](const char* t) {
    ScriptItem i;
    i.type = ScriptItemType::Text;
    i.text = t;
    items.push_back(i);
  };
  auto whole = [&](int v) {
    ScriptItem i;
    i.type = ScriptItemType::Whole;
    i.whole = v;
    items.push_back(i);
  };
  auto real = [&](float v) {
    ScriptItem i;
    i.type = ScriptItemType::Real;
    i.real = v;
    items.push_back(i);
  };
  text("level 01");
  text("level-01.png");
  text("time"), whole(30);
  text("player"), whole(100), whole(200);
  text("fog"), whole(5), real(2.5f);
  // The last operand, 2, is the rock size; it gives scale 0.8.
  text("rock"), whole(10), whole(20), whole(1), whole(1), whole(2);
  // Under the item grid, 2.5,3 becomes 64,48 and 4,5 becomes 112,80.
  text("teleport"), real(2.5f), whole(3), real(4), whole(5);
  text("end");
  text("level 02");
  text("level-02.png");
  text("time"), whole(40);
  // The cells are 3,4, then 300,9, then 5,6, and the list ends with its 255,255 pair.
  text("spikes"), whole(3), whole(4), whole(300), whole(9), whole(5), whole(6), whole(255), whole(255);
  text("bouncer"), whole(50), whole(60), whole(-3);
  text("end");
  return items;
}

TEST_F(LevelLoader, UnknownItemsAreSkippedAndAnEarlierRecordsPlayerIsIgnored) {
  const auto items = SmallScript();
  // The arguments are the item list, the index to start reading from, and the number of the level
  // to build.
  ASSERT_TRUE(LoadLevelFrom(items, 0, 2));
  EXPECT_EQ(player->x, 480);
  EXPECT_EQ(player->y, 446);
  EXPECT_EQ(rocks.Count(), 0);
  EXPECT_EQ(teleportsOn, 0) << "each record starts without teleporters";
  EXPECT_EQ(timeLeft, 40);
  std::vector<std::pair<int, int>> cells;
  spikes.Walk<TSpike>([&](TSpike* s) { cells.emplace_back(s->col, s->row); });
  EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{{3, 4}, {5, 6}})) << "column 300 makes nothing";
  ASSERT_EQ(bouncers.Count(), 1);
  EXPECT_EQ(static_cast<TBouncer*>(bouncers.First())->speed, -3);

  ASSERT_TRUE(LoadLevelFrom(items, 0, 1));
  EXPECT_EQ(player->x, 100);
  EXPECT_EQ(player->y, 200);
  ASSERT_EQ(rocks.Count(), 1);
  EXPECT_EQ(static_cast<TRock*>(rocks.First())->x, 10);
  EXPECT_FLOAT_EQ(static_cast<TRock*>(rocks.First())->scale, 0.8f);
  EXPECT_EQ(teleportsOn, 1);
  EXPECT_FLOAT_EQ(teleportA.x, 64);
  EXPECT_FLOAT_EQ(teleportA.y, 48);
  EXPECT_FLOAT_EQ(teleportB.x, 112);
  EXPECT_FLOAT_EQ(teleportB.y, 80);
  EXPECT_EQ(spikes.Count(), 0);

  testing::internal::CaptureStdout();
  // Only two records exist, so asking for a third fails and reports it.
  EXPECT_FALSE(LoadLevelFrom(items, 0, 3)) << "past the last record";
  EXPECT_NE(testing::internal::GetCapturedStdout().find("no record for level 3"), std::string::npos);
}

}  // namespace
