// The status line and the big messages over the play-field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/display.h"
#include "engine/font.h"
#include "objects/player.h"
#include "screens/hud.h"
#include "support/play_fixture.h"
#include "world/assets.h"
#include "world/game_state.h"

namespace {

TEST(HudText, StatusLineFields) {
  const struct {
    int score, timeLeft, level, lives;
    const char* line;
  } cases[] = {
      {1234, 95, 3, 2, "0001234  1:35  03  L:2"},
      {12345678, 5, 7, 3, "12345678  0:05  07  L:3"},  // longer than 7 digits: shown in full
      {0, 60, 30, 1, "0000000  1:00  30  L:1"},
      {250, 0, 12, 0, "0000250  0:00  12  L:0"},
      {100, 105, 21, -1, "0000100  1:45  21  L:-1"},
  };
  for (const auto& c : cases) EXPECT_EQ(HudStatusLine(c.score, c.timeLeft, c.level, c.lives), c.line);
}

TEST(HudText, LossMessageByLivesAndClock) {
  const struct {
    int timeLeft, lives;
    const char* message;  // null: none
  } cases[] = {
      {0, 3, "TIME UP!"}, {0, 2, "TIME UP!"}, {0, 1, "GAME OVER"},  // time-out on the last life
      {12, 3, "OUCH!"},   {12, 2, "OUCH!"},   {12, 1, "GAME OVER"},
      {0, 0, nullptr},    {30, 0, nullptr},   {30, -1, nullptr},    // quit from the pause screen
  };
  for (const auto& c : cases) {
    const char* got = LossMessage(c.timeLeft, c.lives);
    if (c.message == nullptr) {
      EXPECT_EQ(got, nullptr) << c.timeLeft << " " << c.lives;
    } else {
      ASSERT_NE(got, nullptr) << c.timeLeft << " " << c.lives;
      EXPECT_STREQ(got, c.message);
    }
  }
}

class HudDrawing : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    levelNumber = 4;
    timeLeft = 50;
    introDelay = 0;
    levelLost = 0;
    endCounter = 0;
    slideY = 0;
    SetLives(2);
  }

  // Draws the HUD on a black frame.
  static void Draw() {
    ClearFrame();
    DrawHud();
  }
  static std::uint32_t Pixel(int x, int y) { return BackBuffer()[y * kDisplayWidth + x] & 0xFFFFFFu; }
  static bool IsRed(std::uint32_t p) { return (p >> 16) > 120 && ((p >> 8) & 0xFF) < 40 && (p & 0xFF) < 40; }
  // Leftmost red pixel in rows y0..y1; -1 when there is none.
  static int LeftmostRed(int y0, int y1) {
    int left = -1;
    for (int y = y0; y <= y1; ++y) {
      for (int x = 0; x < kDisplayWidth; ++x) {
        if (IsRed(Pixel(x, y)) && (left < 0 || x < left)) left = x;
      }
    }
    return left;
  }
};

TEST_F(HudDrawing, PanelAndStatusLine) {
  Draw();
  EXPECT_EQ(Pixel(110, 30), 0x00003Fu) << "blue at a quarter";
  EXPECT_EQ(Pixel(300, 15), 0x00BFCEu) << "cyan outline at three quarters, over the panel";
  EXPECT_EQ(Pixel(535, 30), 0x00BFBFu) << "the right edge, beside the panel";
  EXPECT_EQ(Pixel(535, 47), 0x00EFEFu) << "the corner is the last pixel of two lines";
  EXPECT_EQ(Pixel(300, 50), 0u) << "nothing below the panel";
  int cyan = 0;
  for (int y = 18; y < 52; ++y) {
    for (int x = 140; x < 540; ++x) cyan += Pixel(x, y) == 0x00BFBFu;
  }
  EXPECT_GT(cyan, 300) << "the status line";
}

TEST_F(HudDrawing, ReadyBlinksOnlyDuringTheCountAndSlidesWithThePlayField) {
  const struct {
    int introDelay;
    bool shown;
  } cases[] = {{150, false}, {149, true}, {126, true}, {125, false}, {100, false}, {99, true}, {26, true}, {25, false}, {0, false}};
  for (const auto& c : cases) {
    introDelay = c.introDelay;
    Draw();
    EXPECT_EQ(LeftmostRed(240, 340) >= 0, c.shown) << c.introDelay;
  }
  // Centred at double size: its left edge near 320 minus its unscaled width.
  introDelay = 140;
  Draw();
  SelectFont(fontMain);
  const int width = TextPixelWidth("READY");
  EXPECT_NEAR(LeftmostRed(240, 340), 320 - width, 8);
  // The message moves down with the play-field; the panel stays.
  slideY = 100;
  Draw();
  EXPECT_LT(LeftmostRed(240, 340), 0);
  EXPECT_GE(LeftmostRed(340, 440), 0);
  EXPECT_EQ(Pixel(300, 15), 0x00BFCEu);
}

TEST_F(HudDrawing, LossMessageBlinksAndIsTheOneForTheLivesLeft) {
  levelLost = 1;
  const struct {
    int lives, timeLeft, endCounter;
    const char* message;  // null: nothing drawn
  } cases[] = {
      {2, 0, 430, "TIME UP!"}, {3, 14, 430, "OUCH!"}, {1, 0, 430, "GAME OVER"}, {1, 20, 76, "GAME OVER"},
      {2, 14, 425, nullptr},   // the off half of the blink
      {0, 20, 530, nullptr},   // quit from the pause: no message while sliding out
  };
  for (const auto& c : cases) {
    SetLives(c.lives);
    timeLeft = c.timeLeft;
    endCounter = c.endCounter;
    Draw();
    const int left = LeftmostRed(240, 340);
    if (c.message == nullptr) {
      EXPECT_LT(left, 0) << c.lives << " " << c.endCounter;
      continue;
    }
    SelectFont(fontMain);
    EXPECT_NEAR(left, 320 - TextPixelWidth(c.message), 8) << c.message;
  }
}

}  // namespace
