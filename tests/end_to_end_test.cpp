// Whole games on the virtual platform, steered by a simple player: it holds
// the trigger, points the mouse at the nearest rock (leading it a little) and
// walks away from rocks that come close. Its input depends only on the game
// state, so a fixed seed gives the same game every time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/random.h"
#include "objects/player.h"
#include "objects/rock.h"
#include "scores/score_tables.h"
#include "support/play_fixture.h"
#include "world/game_state.h"

namespace {

constexpr int kKeyLeft = 37;
constexpr int kKeyRight = 39;

class Bot {
 public:
  explicit Bot(VirtualPlatform& platform) : platform_(platform) {}

  // Input for the next frame, from the state after this one.
  void Steer() {
    const bool playing = introDelay == 0 && levelLost == 0 && !rocks.IsEmpty();
    if (!playing) {
      Walk(0);
      Fire(false);
      return;
    }
    const TRock* target = nullptr;
    float best = 1e9f;
    int away = 0;
    const float px = static_cast<float>(player->x);
    const float py = static_cast<float>(player->y - 25);
    rocks.Walk<TRock>([&](TRock* r) {
      const float d = std::hypot(r->x - px, r->y - py);
      if (d < best) {
        best = d;
        target = r;
      }
      // A rock whose next half second passes near the player: walk away.
      for (int t = 0; t <= 25; t += 5) {
        const float rx = r->x + r->dx * static_cast<float>(t);
        const float ry = r->y + r->dy * static_cast<float>(t);
        if (std::fabs(rx - px) < r->scale * 55 + 70 && std::fabs(ry - py) < r->scale * 55 + 60) {
          away = rx < px ? 1 : -1;
          break;
        }
      }
    });
    if (player->x < 90 && away < 0) away = 1;
    if (player->x > 870 && away > 0) away = -1;
    Walk(away);
    // Lead the target by the time a shot takes to reach it.
    const float lead = best / 16;
    const float aimX = target->x + target->dx * lead + static_cast<float>(scrollX);
    const float aimY = target->y + target->dy * lead + static_cast<float>(slideY);
    platform_.WarpPointer(static_cast<int>(aimX), static_cast<int>(aimY));
    Fire(true);
  }

 private:
  void Walk(int direction) {
    if (direction == walking_) return;
    if (walking_ < 0) platform_.PushEvent({InputEventType::KeyUp, kKeyLeft});
    if (walking_ > 0) platform_.PushEvent({InputEventType::KeyUp, kKeyRight});
    if (direction < 0) platform_.PushEvent({InputEventType::KeyDown, kKeyLeft});
    if (direction > 0) platform_.PushEvent({InputEventType::KeyDown, kKeyRight});
    walking_ = direction;
  }
  void Fire(bool on) {
    if (on == firing_) return;
    platform_.PushEvent({on ? InputEventType::MouseDown : InputEventType::MouseUp, 1});
    firing_ = on;
  }

  VirtualPlatform& platform_;
  int walking_ = 0;
  bool firing_ = false;
};

// What a game looked like, frame by frame, to compare two runs.
struct Trace {
  std::vector<int> frames;
  int clearedAt = 0;
  int livesLeft = 0;
  int scoreAtClear = 0;
};

class EndToEnd : public PlayTest {
 protected:
  Trace PlayLevelOne() {
    SeedRandom(4242);
    controlScheme = SCHEME_KEYBOARD_MOUSE;
    Bot bot(platform);
    Trace trace;
    Play(1, [&](int frame) {
      trace.frames.push_back(player->x * 1000003 + player->y * 1009 + rocks.Count() * 31 + score);
      if (trace.clearedAt == 0 && levelNumber == 2) {
        trace.clearedAt = frame;
        trace.livesLeft = player->lives;
        trace.scoreAtClear = score;
        return false;
      }
      bot.Steer();
      return frame < 20000;
    });
    return trace;
  }
};

TEST_F(EndToEnd, ThePlayerClearsLevelOneAndReachesLevelTwoTheSameWayEveryTime) {
  const Trace first = PlayLevelOne();
  ASSERT_GT(first.clearedAt, 0) << "level 1 cleared";
  EXPECT_GE(first.livesLeft, 1);
  // Every rock shot: 1 of size 1, 2 of 0.8, 4 of 0.55 and 8 of 0.3, plus the
  // time bonus in whole hundreds.
  EXPECT_GE(first.scoreAtClear, 3800);
  EXPECT_EQ(first.scoreAtClear % 100, 0);

  const Trace second = PlayLevelOne();
  EXPECT_EQ(second.clearedAt, first.clearedAt);
  EXPECT_EQ(second.scoreAtClear, first.scoreAtClear);
  EXPECT_EQ(second.frames, first.frames) << "the same game, frame for frame";
}

}  // namespace

namespace {

// From the title through a lost game to the name entry, the score file and the
// table screen, all through the real screens.
TEST_F(EndToEnd, ALostGamesScoreIsNamedSavedAndShownInTheTables) {
  std::vector<std::string> screens;
  bool typed = false;
  const int code = RunTitle([&](int frame) {
    const std::string screen = currentScreen;
    if (screens.empty() || screens.back() != screen) screens.push_back(screen);
    if (frame == 2) {
      platform.PushEvent({InputEventType::MouseMove, 0, 320, 420});
      MouseButton(1, true);
    }
    if (frame == 4) MouseButton(1, false);
    if (screen == "play" && slideY == 0 && introDelay == 0 && levelLost == 0) {
      if (score == 0) AddScore(5000);
      levelLost = 1;  // each attempt is lost at once
    }
    if (screen == "name" && !typed) {
      for (char c : std::string("tester\r")) platform.PushEvent({InputEventType::Char, static_cast<unsigned char>(c)});
      typed = true;
    }
    if (screen == "title" && typed && screens.back() == "title" && screens.size() < 6) {
      platform.PushEvent({InputEventType::MouseMove, 0, 480, 315});  // the tables
      MouseButton(1, true);
      MouseButton(1, false);
    }
    if (screen == "scores") Press(kKeyEscape);
    if (screen == "title" && screens.size() >= 6) Press(kKeyEscape);
    return frame < 5000;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(screens, (std::vector<std::string>{"title", "play", "name", "title", "scores", "title"}));
  // 5000 earns local place 22 (below the 5000 already there) and online place 1.
  EXPECT_EQ(RecordName(LocalRecord(21)), "TESTER..............");
  EXPECT_EQ(RecordScore(LocalRecord(21)), 5000);
  SetDefaultScoreTables();
  LoadScoreFile();
  EXPECT_EQ(RecordName(LocalRecord(21)), "TESTER..............") << "in the score file";
  EXPECT_EQ(RecordLevel(OnlineRecord(0)), "01");
}

}  // namespace
