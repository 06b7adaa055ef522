// What the long unattended runs of the harness rest on: a player who survives
// every touch (but not the level clock), and the autoplay, which repeats its
// run for its seed, while the state lines carry the resident memory.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/collision.h"
#include "objects/bonus.h"
#include "objects/bouncer.h"
#include "objects/player.h"
#include "objects/rock.h"
#include "objects/scenery.h"
#include "support/engine_fixture.h"
#include "support/play_fixture.h"
#include "world/game_state.h"

namespace {

constexpr int kRockLayer = 8;

class Invulnerable : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    LoadLevelOne();
  }
  void TearDown() override {
    gameOverrides.invulnerable = false;
    PlayTest::TearDown();
  }
  // An empty field with the player standing in it, unhurt.
  static void Reset() {
    Empty();
    levelLost = 0;
    introDelay = 0;
    scrollX = 0;
    slideY = 0;
    player->x = 300;
    player->y = 300;
    player->dx = 0;
    player->dy = 0;
    player->shieldTicks = 0;
    Place();
  }
};

// Each way of being killed by touch, with and without the override.
TEST_F(Invulnerable, TouchingRocksBouncersSpikesOrTheDeathLetterCostsNothing) {
  struct Killer {
    const char* what;
    void (*touch)();
  } killers[] = {
      {"a rock",
       [] {
         CollideRect(static_cast<float>(player->x - 5), static_cast<float>(player->y - 30), 10, 10, 0, kRockLayer,
                     nullptr);
         player->Update();
       }},
      {"a bouncer", [] { NewBouncer(player->x, player->y - 20, 0)->Update(); }},
      {"spikes",
       [] {
         // Falling onto a row of spikes (x 480..512, y 448..480) beside a floor.
         spikes.Append(std::make_unique<TSpike>(16, 29));
         player->x = 496;
         player->y = 380;
         for (int tick = 0; tick < 60; ++tick) {
           ClearCollisionLayers(0);
           Place();
           spikes.Walk([](TObject* o) { o->Draw(); });
           CollideRect(0, 464, 960, 16, 0, 1, nullptr);
           Place();
           player->Update();
         }
       }},
      {"the death letter",
       [] {
         NewRock(900, 40, 0, 0, 4);  // a rock left, so the letter does not burst
         auto letter = std::make_unique<TBonus>();
         letter->kind = BONUS_DEATH;
         letter->x = player->x;
         letter->y = player->y;
         letter->life = 1;
         bonuses.Append(std::move(letter))->Update();
       }},
  };
  for (const bool invulnerable : {false, true}) {
    gameOverrides.invulnerable = invulnerable;
    for (const Killer& k : killers) {
      Reset();
      k.touch();
      EXPECT_EQ(levelLost, invulnerable ? 0 : 1) << k.what << (invulnerable ? ", invulnerable" : "");
    }
  }
}

TEST_F(Invulnerable, TheLevelClockStillEndsTheAttemptAndCostsALife) {
  gameOverrides.invulnerable = true;
  int lostAt = 0;
  Play(1, [&](int frame) {
    if (introDelay == 0 && slideY == 0 && timeLeft > 2) timeLeft = 2;  // no input: the clock runs out
    if (lostAt == 0 && levelLost == 1) lostAt = frame;
    return lostAt == 0 || slideY > 0 || introDelay == 0;  // until the next attempt begins
  });
  ASSERT_GT(lostAt, 0) << "the clock ran out";
  EXPECT_EQ(timeLeft, 60) << "the next attempt's clock";
  EXPECT_EQ(player->lives, 2);
}

// ---- The harness's autoplay ----

// Runs the harness binary; returns its exit status.
int RunHarness(const std::string& args) {
  const std::string cmd = std::string(ZX_BINARY_DIR) + "/zorbex-harness " + args + " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct AutoplayRun {
  std::vector<std::string> states;  // the state lines without the resident size
  std::set<std::string> screens;
  int smallestRss = 0;
};

AutoplayRun Autoplay(unsigned seed, const std::string& more = "") {
  const std::string dir = MakeTempDir();
  AutoplayRun run;
  EXPECT_EQ(RunHarness("--workdir " + dir + " --seed 9 --autoplay " + std::to_string(seed) +
                       " --frames 1000 --rss --state-every 1:" + dir + "/state.jsonl " + more),
            0);
  std::ifstream in(dir + "/state.jsonl");
  run.smallestRss = 1 << 30;
  for (std::string line; std::getline(in, line);) {
    const std::size_t rss = line.rfind(",\"rssKb\":");
    if (rss == std::string::npos) {
      ADD_FAILURE() << "no resident size: " << line;
      return run;
    }
    run.smallestRss = std::min(run.smallestRss, std::atoi(line.c_str() + rss + 9));
    run.states.push_back(line.substr(0, rss));
    const std::size_t at = line.find("\"screen\":\"") + 10;
    run.screens.insert(line.substr(at, line.find('"', at) - at));
  }
  return run;
}

TEST(Autoplay, PlaysTheSameRunForTheSameSeedAndAnotherForAnother) {
  const AutoplayRun first = Autoplay(21);
  ASSERT_EQ(first.states.size(), 1000u) << "never stalled, never left the program";
  EXPECT_GT(first.smallestRss, 1000) << "KiB resident";
  EXPECT_TRUE(first.screens.count("title") && first.screens.count("play")) << "a game was started from the title";

  const AutoplayRun again = Autoplay(21);
  EXPECT_EQ(again.states, first.states);
  const AutoplayRun other = Autoplay(22);
  EXPECT_NE(other.states, first.states);
}

}  // namespace
