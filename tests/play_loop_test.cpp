// The play loop run for real on the virtual platform: ticks per frame, the
// pause screen, the phases of an attempt, lives and level progression.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/collision.h"
#include "objects/player.h"
#include "screens/play_loop.h"
#include "support/play_fixture.h"
#include "world/assets.h"
#include "world/game_state.h"

namespace {

struct Snap {
  std::string screen;
  int slideY, introDelay, endCounter, timeLeft, levelLost, levelNumber, lives, score, clock;
};

Snap Take() {
  return {currentScreen, slideY,        introDelay, endCounter, timeLeft, levelLost,
          levelNumber,   player->lives, score,      ClockMillis()};
}

// The attempt is in play: READY is over and nothing is won or lost yet.
bool InPlay() { return slideY == 0 && introDelay == 0 && levelLost == 0 && endCounter == 0; }

using PlayLoop = PlayTest;

TEST_F(PlayLoop, AFrameWithLessThanATickOfTimeRunsNoTick) {
  // During READY every tick takes one from introDelay, so its change from one
  // frame to the next counts the ticks run. A 30 ms stall after frame 60 makes
  // frame 61 late: it catches up with two ticks, the pacing starts afresh, and
  // frame 62 finds less than 20 ms since the last tick.
  std::vector<Snap> snaps;
  Play(1, [&](int frame) {
    snaps.push_back(Take());
    if (frame == 60) platform.Advance(30);
    return frame < 64;
  });
  ASSERT_EQ(snaps.size(), 64u);
  auto ticksIn = [&](int frame) { return snaps[frame - 2].introDelay - snaps[frame - 1].introDelay; };
  ASSERT_GT(snaps[63].introDelay, 0) << "still in READY";
  EXPECT_EQ(ticksIn(60), 1);
  EXPECT_EQ(ticksIn(61), 2);
  EXPECT_EQ(ticksIn(62), 0);
  EXPECT_EQ(snaps[61].screen, "play") << "the frame is drawn and presented all the same";
  EXPECT_EQ(snaps[61].clock - snaps[60].clock, 20);
  EXPECT_EQ(ticksIn(63), 1);
}

TEST_F(PlayLoop, AFiveSecondPauseResumesWithTwoTicksNotTwoHundredAndFifty) {
  std::vector<Snap> snaps;
  int pauseFrames = 0;
  Play(3, [&](int frame) {
    snaps.push_back(Take());
    if (frame == 50) Press(kKeyEscape);  // READY: the play-field stands still
    if (snaps.back().screen == "pause" && ++pauseFrames == 250) MouseButton(1, true);
    if (frame == 400) MouseButton(1, false);
    return frame < 420;
  });
  ASSERT_EQ(pauseFrames, 251) << "fire ends the pause after the frame that saw it";
  // Frame 51 drew the play-field and paused in its first tick; the pause
  // presented frames 51 to 301.
  EXPECT_EQ(snaps[49].screen, "play");
  EXPECT_EQ(snaps[50].screen, "pause");
  EXPECT_EQ(snaps[300].screen, "pause");
  EXPECT_GE(snaps[300].clock - snaps[50].clock, 5000);
  const int before = snaps[49].introDelay;
  EXPECT_EQ(snaps[50].introDelay, before) << "nothing runs while paused";
  // Frame 302 finishes the tick that paused; frame 303 finds 5 s of backlog
  // and runs two ticks, which puts the ticks a little ahead of the clock, so
  // the next two frames run none; then one tick per frame again.
  EXPECT_EQ(snaps[301].screen, "play");
  EXPECT_EQ(snaps[301].introDelay, before - 1);
  EXPECT_EQ(snaps[302].introDelay, before - 3);
  EXPECT_EQ(snaps[304].introDelay, before - 3);
  for (int i = 305; i < 320; ++i) EXPECT_EQ(snaps[i].introDelay, snaps[i - 1].introDelay - 1) << i + 1;
  EXPECT_EQ(snaps[302].lives, 3);
}

TEST_F(PlayLoop, EscapeWhileThePlayFieldSlidesIsForgotten) {
  // Escape during the slide-in, and again during the slide-out after a loss:
  // neither opens the pause screen, then or later.
  std::vector<Snap> snaps;
  bool lostOnce = false;
  Play(2, [&](int frame) {
    snaps.push_back(Take());
    if (frame == 5) Press(kKeyEscape);
    if (!lostOnce && InPlay()) {
      levelLost = 1;  // as if a rock had hit the player
      lostOnce = true;
    }
    if (lostOnce && slideY > 100 && slideY < 300 && player->lives == 3) Press(kKeyEscape);
    return !(player->lives == 2 && introDelay == 100);
  });
  ASSERT_TRUE(lostOnce);
  EXPECT_EQ(snaps[4].slideY, 480 - 5 * 24);
  for (const Snap& s : snaps) ASSERT_EQ(s.screen, "play");
  EXPECT_EQ(snaps.back().lives, 2);
}

TEST_F(PlayLoop, EscapeInThePauseQuitsEvenWithFireHeldAndSkipsTheScoreEntry) {
  std::vector<Snap> snaps;
  int quitFrame = 0;
  const GameOutcome outcome = Play(4, [&](int frame) {
    snaps.push_back(Take());
    if (frame == 2) AddLives(-1);  // two lives left
    if (InPlay() && quitFrame == 0 && snaps.back().screen == "play") {
      AddScore(700);
      Press(kKeyEscape);
      quitFrame = -1;
    } else if (quitFrame == -1 && snaps.back().screen == "pause") {
      MouseButton(1, true);  // fire held too: Escape wins
      Press(kKeyEscape);
      quitFrame = frame;
    }
    return frame < 1000;
  });
  ASSERT_TRUE(finished) << "the game ended by itself";
  ASSERT_GT(quitFrame, 0);
  EXPECT_FALSE(outcome.enterScore);
  EXPECT_FALSE(outcome.lastLevelCleared);
  EXPECT_EQ(player->lives, -1);
  EXPECT_EQ(score, 700) << "the score stays as it was";
  // The pause presents once more with the Escape seen, then the attempt is
  // lost with lives 0 and slides out at once.
  ASSERT_GT(static_cast<int>(snaps.size()), quitFrame + 1);
  EXPECT_EQ(snaps[quitFrame].screen, "pause");
  const Snap& after = snaps[quitFrame + 1];
  EXPECT_EQ(after.screen, "play");
  EXPECT_EQ(after.lives, 0);
  EXPECT_EQ(after.levelLost, 1);
  EXPECT_GE(after.endCounter, 500);
  EXPECT_GT(after.slideY, 0);
  EXPECT_LE(static_cast<int>(snaps.size()) - quitFrame, 25) << "out within about 21 ticks";
  for (std::size_t i = quitFrame + 1; i < snaps.size(); ++i) EXPECT_EQ(snaps[i].screen, "play");
}

TEST_F(PlayLoop, ALostAttemptCostsALifeAndSlowsTheGunThenTheLastOneEndsTheGame) {
  // Each loss: the message blinks for 200 ticks (the counter runs at two per
  // tick up to 400), the play-field slides out, the same level starts again
  // with one life less and the gun a tick slower.
  std::vector<Snap> snaps;
  int losses = 0;
  std::vector<int> lostAt, slideOutAt, fireDelays;
  const GameOutcome outcome = Play(6, [&](int frame) {
    snaps.push_back(Take());
    if (InPlay()) {
      levelLost = 1;
      lostAt.push_back(frame);
      fireDelays.push_back(player->fireDelay);
      ++losses;
    }
    if (levelLost == 1 && slideY > 0 && slideOutAt.size() < lostAt.size()) slideOutAt.push_back(frame);
    return frame < 3000;
  });
  ASSERT_TRUE(finished);
  EXPECT_EQ(losses, 3);
  EXPECT_TRUE(outcome.enterScore) << "a normal game over goes to the score entry";
  EXPECT_FALSE(outcome.lastLevelCleared);
  EXPECT_EQ(player->lives, 0);
  EXPECT_EQ(levelNumber, 6);
  EXPECT_EQ(fireDelays, (std::vector<int>{9, 10, 10}));
  EXPECT_EQ(player->fireDelay, 10) << "never beyond 10";
  ASSERT_EQ(slideOutAt.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(slideOutAt[i] - lostAt[i], 200) << i;
  // The lives seen at each loss: 3, 2, 1.
  EXPECT_EQ(snaps[lostAt[0] - 1].lives, 3);
  EXPECT_EQ(snaps[lostAt[1] - 1].lives, 2);
  EXPECT_EQ(snaps[lostAt[2] - 1].lives, 1);
}

TEST_F(PlayLoop, AClearedLevelStopsTheClockCountsTheTimeBonusAndMovesOn) {
  std::vector<Snap> snaps;
  int clearedAt = 0;
  Play(9, [&](int frame) {
    snaps.push_back(Take());
    if (clearedAt == 0 && InPlay() && timeLeft < 60) {
      timeLeft = 37;
      rocks.Clear();  // the last rock is gone
      clearedAt = frame;
    }
    return levelNumber == 9 || slideY != 0;
  });
  ASSERT_GT(clearedAt, 0);
  EXPECT_EQ(snaps.back().levelNumber, 10);
  EXPECT_EQ(snaps.back().score, 3700) << "100 points for each of 37 seconds";
  // The clock stands still until the bonus starts after 150 ticks.
  EXPECT_EQ(snaps[clearedAt + 149].timeLeft, 37);
  // Then one second every three ticks.
  int firstBonus = 0, lastBonus = 0;
  for (int i = clearedAt + 1; i < static_cast<int>(snaps.size()); ++i) {
    if (snaps[i].levelNumber != 9) break;
    if (snaps[i].timeLeft < snaps[i - 1].timeLeft) {
      EXPECT_EQ(snaps[i - 1].timeLeft - snaps[i].timeLeft, 1);
      EXPECT_EQ(snaps[i].score - snaps[i - 1].score, 100);
      if (firstBonus == 0) firstBonus = i;
      lastBonus = i;
    }
  }
  EXPECT_EQ(lastBonus - firstBonus, 36 * 3);
  // The next level slides in from the bottom with the score kept.
  EXPECT_EQ(snaps.back().slideY, 0);
  EXPECT_EQ(snaps.back().lives, 3);
}

TEST_F(PlayLoop, ClearingTheLastLevelPlaysTheEndingBeforeTheScoreEntry) {
  int endingFrames = 0, scoreBeforeEnding = -1;
  const GameOutcome outcome = Play(30, [&](int frame) {
    if (InPlay()) rocks.Clear();
    if (std::string(currentScreen) == "ending") {
      ++endingFrames;
    } else {
      scoreBeforeEnding = score;
    }
    return frame < 4000;
  });
  ASSERT_TRUE(finished);
  EXPECT_TRUE(outcome.lastLevelCleared);
  EXPECT_TRUE(outcome.enterScore);
  EXPECT_EQ(levelNumber, 31);
  EXPECT_EQ(player->lives, 3);
  EXPECT_GT(scoreBeforeEnding, 0) << "time bonus";
  EXPECT_EQ(endingFrames, 1550);
  EXPECT_EQ(score, scoreBeforeEnding + 30000) << "the completion bonus for 3 lives";
}

TEST_F(PlayLoop, TheLevelClockCountsSecondsAndTheLastOneLosesTheAttempt) {
  std::vector<Snap> snaps;
  int setAt = 0;
  Play(11, [&](int frame) {
    snaps.push_back(Take());
    if (setAt == 0 && InPlay()) {
      timeLeft = 3;
      player->shieldTicks = 100000;  // the rocks must not end the attempt first
      setAt = frame;
    }
    return setAt == 0 || frame < setAt + 200;
  });
  ASSERT_GT(setAt, 0);
  std::vector<int> secondsAt;
  for (int i = setAt; i < static_cast<int>(snaps.size()); ++i) {
    if (snaps[i].timeLeft != snaps[i - 1].timeLeft) secondsAt.push_back(snaps[i].clock);
  }
  ASSERT_EQ(secondsAt.size(), 3u);
  EXPECT_NEAR(secondsAt[1] - secondsAt[0], 1000, 21);
  EXPECT_NEAR(secondsAt[2] - secondsAt[1], 1000, 21);
  EXPECT_EQ(snaps.back().timeLeft, 0);
  EXPECT_EQ(snaps.back().levelLost, 1);
  EXPECT_EQ(snaps.back().lives, 3) << "the life goes at the end of the attempt";
}

// Writes a rectangle into the rock layer every frame, a little further right
// each time, and looks in its updates for this frame's and last frame's.
class LayerProbe : public TObject {
 public:
  void Draw() override {
    ++frames;
    CollideRect(X(frames), 200, 10, 10, 0, 8, this);
  }
  void Update() override {
    if (!CollideRect(X(frames), 200, 10, 10, 8, 0, nullptr).empty()) ++seenNow;
    if (!CollideRect(X(frames - 1), 200, 10, 10, 8, 0, nullptr).empty()) ++seenOld;
    if (!CollideRect(40, 470, 10, 4, 1, 0, nullptr).empty()) ++floorSeen;  // the level image's floor
    ++updates;
  }
  static float X(int frame) { return 100.0f + static_cast<float>(frame % 20) * 20.0f; }
  int frames = 0, updates = 0, seenNow = 0, seenOld = 0, floorSeen = 0;
};

TEST_F(PlayLoop, CollisionLayersHoldOnlyTheShapesOfTheFrameBeingPlayed) {
  LayerProbe* probe = nullptr;
  Play(1, [&](int frame) {
    if (frame == 1) probe = effects.Append(std::make_unique<LayerProbe>());
    return frame < 40;
  });
  ASSERT_NE(probe, nullptr);
  ASSERT_GT(probe->updates, 30);
  EXPECT_EQ(probe->seenNow, probe->updates);
  EXPECT_EQ(probe->seenOld, 0);
  EXPECT_EQ(probe->floorSeen, probe->updates);
}

TEST_F(PlayLoop, BackdropsTakeTurnsEveryFiveLevelsAndTheViewFollowsThePlayer) {
  TImage* const pictures[] = {imgBack1, imgLandscape, imgInsider};
  const struct {
    int level;
    int picture;
  } levels[] = {{1, 0}, {5, 0}, {6, 1}, {10, 1}, {11, 2}, {15, 2}, {16, 0}, {20, 0}, {21, 1}, {25, 1}, {26, 2}, {30, 2}};
  for (const auto& c : levels) EXPECT_EQ(BackdropFor(c.level), pictures[c.picture]) << c.level;

  const struct {
    int playerX, scroll;
  } views[] = {{480, -160}, {100, 0}, {320, 0}, {321, -1}, {640, -320}, {950, -320}};
  for (const auto& v : views) EXPECT_EQ(ScrollFor(v.playerX), v.scroll) << v.playerX;
}

}  // namespace
