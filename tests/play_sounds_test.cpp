// The play loop with real rocks, listened to through the sound trace: the
// clock's clicks and alarms, the rising time bonus, and the clock running out
// on the last life.
#include <gtest/gtest.h>

#include <vector>

#include "engine/sound.h"
#include "objects/player.h"
#include "objects/rock.h"
#include "screens/hud.h"
#include "support/play_fixture.h"
#include "world/game_state.h"
#include "world/sounds.h"

namespace {

class PlaySounds : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    SetSoundTrace(&trace);
  }
  void TearDown() override {
    SetSoundTrace(nullptr);
    PlayTest::TearDown();
  }
  // The rates given to each start of this sound, in order (0 where none was given).
  std::vector<float> RatesOf(const TSound* sound, float* volume = nullptr) const {
    std::vector<float> rates;
    for (std::size_t i = 0; i < trace.size(); ++i) {
      if (trace[i].kind != SoundEvent::Kind::Start || trace[i].sound != sound) continue;
      float rate = 0;
      for (std::size_t j = i + 1; j < trace.size(); ++j) {
        const SoundEvent& e = trace[j];
        if (e.channel.slot != trace[i].channel.slot || e.channel.generation != trace[i].channel.generation) continue;
        if (e.kind == SoundEvent::Kind::Rate) rate = e.value;
        if (e.kind == SoundEvent::Kind::Volume && volume != nullptr) *volume = e.value;
      }
      rates.push_back(rate);
    }
    return rates;
  }
  static bool InPlay() { return slideY == 0 && introDelay == 0 && levelLost == 0 && endCounter == 0; }

  std::vector<SoundEvent> trace;
};

TEST_F(PlaySounds, TheLastRockBreakingStopsTheClockAndTheTimeBonusRisesInPitch) {
  int clearedAt = 0;
  std::vector<int> clock;
  Play(4, [&](int frame) {
    if (clearedAt == 0 && InPlay()) {
      timeLeft = 37;
      player->shieldTicks = 100000;
      // Every rock breaks on its next update, the small way: no fragments.
      rocks.Walk<TRock>([](TRock* r) {
        r->scale = 0.29f;
        r->hitPoints = 0;
      });
      clearedAt = frame;
      trace.clear();
    }
    if (clearedAt != 0) clock.push_back(timeLeft);
    return levelNumber == 4;
  });
  ASSERT_GT(clearedAt, 0);
  EXPECT_EQ(score, 3700) << "the rocks broke without a shot: only the time bonus";
  // The clock stood still from the moment the rocks were gone until the count.
  for (int i = 0; i < 150; ++i) ASSERT_EQ(clock[i], 37) << i;
  EXPECT_TRUE(RatesOf(sndClick).empty()) << "no clock ticks after the last rock";
  float volume = 0;
  const std::vector<float> rates = RatesOf(sndPowerUp, &volume);
  ASSERT_EQ(rates.size(), 37u);
  EXPECT_FLOAT_EQ(rates.front(), 0.84f);
  EXPECT_FLOAT_EQ(rates.back(), 1.20f);
  for (std::size_t i = 1; i < rates.size(); ++i) EXPECT_NEAR(rates[i] - rates[i - 1], 0.01f, 1e-5);
  EXPECT_FLOAT_EQ(volume, 0.5f);
}

TEST_F(PlaySounds, TheClockClicksHighAndLowThenSoundsTheAlarmForTheLastTenSeconds) {
  int setAt = 0;
  Play(11, [&](int frame) {
    if (setAt == 0 && InPlay()) {
      timeLeft = 13;
      player->shieldTicks = 100000;
      setAt = frame;
      trace.clear();
    }
    return setAt == 0 || levelLost == 0;
  });
  ASSERT_GT(setAt, 0);
  // 13 -> 12 (even: 1.0), 12 -> 11 (odd: 1.2), then alarms at 10 .. 0.
  EXPECT_EQ(RatesOf(sndClick), (std::vector<float>{1.0f, 1.2f}));
  EXPECT_EQ(RatesOf(sndAlarm).size(), 11u);
  EXPECT_EQ(timeLeft, 0);
}

TEST_F(PlaySounds, TheClockRunningOutOnTheLastLifeEndsTheGame) {
  int setAt = 0, lostAt = 0;
  const char* message = nullptr;
  const GameOutcome outcome = Play(2, [&](int frame) {
    if (setAt == 0 && InPlay()) {
      SetLives(1);
      timeLeft = 2;
      player->shieldTicks = 100000;
      setAt = frame;
    }
    if (lostAt == 0 && levelLost == 1) {
      lostAt = frame;
      message = LossMessage(timeLeft, player->lives);
    }
    return frame < 3000;
  });
  ASSERT_TRUE(finished);
  ASSERT_GT(lostAt, 0);
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(message, "GAME OVER");
  EXPECT_EQ(player->lives, 0);
  EXPECT_TRUE(outcome.enterScore);
  EXPECT_FALSE(rocks.IsEmpty()) << "lost to the clock, not cleared";
}

}  // namespace
