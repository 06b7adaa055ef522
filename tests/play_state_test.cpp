// Score and lives with their guarded copies.
#include <gtest/gtest.h>

#include <memory>

#include "objects/player.h"
#include "world/game_state.h"

namespace {

class GuardedState : public ::testing::Test {
 protected:
  void SetUp() override {
    player = std::make_unique<TPlayer>();
    ResetScore();
    SetLives(3);
  }
};

TEST_F(GuardedState, ScoreAndLivesChangeThroughTheirOperations) {
  AddScore(100);
  AddScore(250);
  EXPECT_EQ(score, 350);
  AddLives(-1);
  EXPECT_EQ(player->lives, 2);
  SetLives(0);
  AddLives(-1);
  EXPECT_EQ(player->lives, -1);
  EXPECT_TRUE(VerifyGuardedState());
  EXPECT_EQ(score, 350);
  EXPECT_EQ(player->lives, -1);
  ResetScore();
  EXPECT_EQ(score, 0);
}

TEST_F(GuardedState, AnEditedPlainValueIsPutBack) {
  AddScore(1200);
  score = 999999;          // as a memory editor would
  player->lives = 9;
  EXPECT_FALSE(VerifyGuardedState());
  EXPECT_EQ(score, 1200);
  EXPECT_EQ(player->lives, 3);
  EXPECT_TRUE(VerifyGuardedState());

  // The next change builds on the guarded value, not on the edited one.
  score = 500000;
  AddScore(100);
  EXPECT_EQ(score, 1300);
  player->lives = 5;
  AddLives(-1);
  EXPECT_EQ(player->lives, 2);
}

TEST_F(GuardedState, AFreshPlayerGetsTheGuardedLives) {
  SetLives(1);
  player = std::make_unique<TPlayer>();  // starts with 3 of its own
  EXPECT_FALSE(VerifyGuardedState());
  EXPECT_EQ(player->lives, 1);
}

TEST_F(GuardedState, TheScoreSaturatesInsteadOfWrapping) {
  AddScore(2147483000);
  AddScore(1000);
  EXPECT_EQ(score, 2147483647);
}

}  // namespace
