// The ending on the virtual platform, after the real start-up: the completion
// bonus, its length and fades, Escape, and what the frames show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/font.h"
#include "engine/image.h"
#include "levels/level_script.h"
#include "objects/player.h"
#include "screens/ending.h"
#include "support/play_fixture.h"
#include "world/assets.h"
#include "world/game_state.h"

namespace {

constexpr int kW = kDisplayWidth, kH = kDisplayHeight;
constexpr int kEndingFrames = 1550;

// The presented frame number (from 1) that shows frame counter c (from -50).
constexpr int FrameOf(int c) { return c + 51; }

using Frame = std::vector<std::uint32_t>;

int R(std::uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int G(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int B(std::uint32_t p) { return static_cast<int>(p & 0xFF); }
bool IsGrey(std::uint32_t p) { return R(p) == G(p) && G(p) == B(p); }
bool IsWhite(std::uint32_t p) { return (p & 0xFFFFFFu) == 0xFFFFFFu; }

int MaxChannel(const Frame& f) {
  int m = 0;
  for (std::uint32_t p : f) m = std::max({m, R(p), G(p), B(p)});
  return m;
}

struct Rect {
  int x, y, w, h;
};

// Pure white pixels of a rectangle, row by row: the fully covered parts of the
// white texts (stars are at most grey 250).
std::vector<bool> WhiteMask(const std::uint32_t* argb, const Rect& r) {
  std::vector<bool> mask;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) mask.push_back(IsWhite(argb[y * kW + x]));
  return mask;
}

int Count(const std::vector<bool>& mask) { return static_cast<int>(std::count(mask.begin(), mask.end(), true)); }

class EndingTest : public PlayTest {
 protected:
  void SetUp() override {
    // Start-up takes the font selected now as the built-in one; an earlier test
    // in this process may have left the game font selected.
    SelectFont(nullptr);
    ResetDrawState();
    PlayTest::SetUp();
    ResetScore();
    AddScore(4321);
    SetLives(3);
    currentScreen = "play";
  }

  // Runs the ending, calling `each` after every presented frame (numbered from
  // 1); returns the number of frames it presented.
  int RunEnding(const std::function<void(int frame, const std::uint32_t* argb)>& each = nullptr) {
    const int first = platform.FramesPresented();
    platform.onPresent = [&](int frame, const std::uint32_t* argb) {
      if (each) each(frame - first, argb);
    };
    PlayEnding();
    platform.onPresent = nullptr;
    return platform.FramesPresented() - first;
  }

  void PressEscape() { Press(kKeyEscape); }

  // What `text` looks like drawn white in `font` at `scale`, at (x, y), on black.
  static Frame Reference(TFont* font, float sx, float sy, const std::string& text, float x, float y) {
    ClearFrame();
    SetDrawOrigin(0, 0);
    SetDrawRotation(0);
    SetBlendMode(BLEND_ALPHA);
    SetDrawAlpha(1);
    SetDrawColour(255, 255, 255);
    SelectFont(font);
    SetDrawScale(sx, sy);
    DrawTextAt(text, x, y);
    SetDrawScale(1, 1);
    Frame f(BackBuffer(), BackBuffer() + kW * kH);
    ClearFrame();
    return f;
  }
};

// The bonus is 10000 a life, in the score before the first frame is shown
// (so that it counts however the ending is left), and written on the red band.
TEST_F(EndingTest, AddsTheCompletionBonusFirstAndShowsItsLine) {
  struct Case {
    int lives;
    const char* line;
  };
  const Case cases[] = {
      {1, "COMPLETION BONUS: LIVES (1) * 10000 = 10000"},
      {3, "COMPLETION BONUS: LIVES (3) * 10000 = 30000"},
      {7, "COMPLETION BONUS: LIVES (7) * 10000 = 70000"},
  };
  // Frame counter 200: full brightness, the band 145..200 on screen; the band
  // covers whatever stars or Earth lie under it.
  const Rect band{50, 145, 540, 55};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetScore();
    AddScore(4321);
    SetLives(c.lives);
    int scoreOnFirstFrame = -1;
    std::vector<bool> shown;
    RunEnding([&](int frame, const std::uint32_t* argb) {
      if (frame == 1) scoreOnFirstFrame = score;
      if (frame == FrameOf(200)) {
        shown = WhiteMask(argb, band);
        PressEscape();
      }
    });
    EXPECT_EQ(scoreOnFirstFrame, 4321 + c.lives * 10000);
    EXPECT_EQ(score, 4321 + c.lives * 10000);

    SelectFont(fontMain);
    const float x = static_cast<float>(320 - TextPixelWidth(c.line) / 4);
    const std::vector<bool> want = WhiteMask(Reference(fontMain, 0.5f, 1, c.line, x, 160).data(), band);
    ASSERT_GT(Count(want), 200);
    EXPECT_EQ(shown, want) << "white pixels on the band: " << Count(shown) << ", wanted " << Count(want);
  }
}

// Escape ends the ending after the frame it was pressed on, keeping the bonus,
// and leaves a drawing state the next screen can draw with.
TEST_F(EndingTest, EscapeEndsItAtOnceAndKeepsTheBonus) {
  struct Case {
    const char* what;
    int pressedOnFrame;  // 0: pressed before the ending starts
    int framesShown;
  };
  const Case cases[] = {
      {"pressed before the first frame", 0, 1},
      {"pressed while frame 1 is shown", 1, 1},
      {"pressed in the middle of the story", 700, 700},
      {"pressed in the fade-out", 1500, 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetScore();
    AddScore(4321);
    SetLives(3);
    currentScreen = "play";
    if (c.pressedOnFrame == 0) PressEscape();
    const int shown = RunEnding([&](int frame, const std::uint32_t*) {
      if (frame == c.pressedOnFrame) PressEscape();
    });
    EXPECT_EQ(shown, c.framesShown);
    EXPECT_EQ(score, 4321 + 30000);
    EXPECT_STREQ(currentScreen, "play");
    EXPECT_EQ(CurrentFont(), fontMain);
    const DrawState& s = CurrentDrawState();
    EXPECT_EQ(s.ox, 0);
    EXPECT_EQ(s.oy, 0);
    EXPECT_EQ(s.alpha8, 255);
    EXPECT_EQ(s.sx, 1);
    EXPECT_EQ(s.sy, 1);
  }
}

// Left alone it runs 1550 frames: 51 black ones (frame counter -50..0), a
// fade-in to full brightness at 200, and a fade-out to almost nothing at 1499
// by alpha 0.005 |c - 1500|, which stays at 1 up to frame counter 1300.
TEST_F(EndingTest, RunsItsWholeLengthWithItsFades) {
  // The fade as the red of the band where no star shows through (fade-in), and
  // as the whole frame's brightness against frame counter 1200's, where the
  // picture stops moving but for the stars (fade-out).
  std::map<int, std::vector<int>> bandReds;
  std::map<int, double> brightness;
  int blackFrames = 0, lastMax = -1;
  bool alwaysEnding = true;
  const int shown = RunEnding([&](int frame, const std::uint32_t* argb) {
    const int c = frame - 51;
    alwaysEnding = alwaysEnding && std::string(currentScreen) == "ending";
    if (c <= 0) {
      bool black = true;
      for (int i = 0; i < kW * kH; ++i) black = black && (argb[i] & 0xFFFFFFu) == 0;
      blackFrames += black ? 1 : 0;
    }
    if (c == 50 || c == 100 || c == 150 || c == 200) {
      for (int y = 345 - c; y < 400 - c; ++y)
        for (int x = 50; x < 110; ++x)
          if (G(argb[y * kW + x]) == 0) bandReds[c].push_back(R(argb[y * kW + x]));
    }
    if (c == 1200 || c == 1275 || c == 1350 || c == 1425) {
      double sum = 0;
      for (int i = 0; i < kW * kH; ++i) sum += R(argb[i]) + G(argb[i]) + B(argb[i]);
      brightness[c] = sum;
    }
    if (c == 1499) lastMax = MaxChannel(Frame(argb, argb + kW * kH));
  });
  EXPECT_EQ(shown, kEndingFrames);
  EXPECT_TRUE(alwaysEnding);
  EXPECT_STREQ(currentScreen, "play");
  EXPECT_EQ(CurrentFont(), fontMain);
  EXPECT_EQ(blackFrames, 51);

  const std::map<int, float> fadeIn = {{50, 0.25f}, {100, 0.5f}, {150, 0.75f}, {200, 1}};
  for (const auto& [c, alpha] : fadeIn) {
    SCOPED_TRACE("frame counter " + std::to_string(c));
    const std::vector<int>& reds = bandReds[c];
    ASSERT_GT(reds.size(), 3000u);
    EXPECT_NEAR(*std::min_element(reds.begin(), reds.end()), 255 * alpha, 1.5);
    EXPECT_NEAR(*std::max_element(reds.begin(), reds.end()), 255 * alpha, 1.5);
  }
  const std::map<int, double> fadeOut = {{1275, 1}, {1350, 0.75}, {1425, 0.375}};
  for (const auto& [c, alpha] : fadeOut) {
    SCOPED_TRACE("frame counter " + std::to_string(c));
    EXPECT_NEAR(brightness[c] / brightness[1200], alpha, 0.03);
  }
  // The last frame is drawn at alpha 0.005: only the brightest pixels show, at 1.
  EXPECT_GE(lastMax, 1);
  EXPECT_LE(lastMax, 2);
}

// Each line of the story comes from the level script and scrolls up one pixel
// a frame: line i (from 0) is at screen y 600 + 50 i - c at frame counter c,
// until the text stops at 1200 with the last line at y 250.
TEST_F(EndingTest, ScrollsTheStoryFromTheLevelScript) {
  const auto items = LevelScriptItems();
  struct Shot {
    int c;  // frame counter
    int y;  // where the line is then
  };
  std::map<std::size_t, Shot> shots;
  // Each line when it passes y 200, and the last one after the text has stopped.
  for (std::size_t i = 0; i < kEndingLineCount; ++i) {
    const int c = i + 1 < kEndingLineCount ? 400 + 50 * static_cast<int>(i) : 1290;
    shots[i] = {c, 600 + 50 * static_cast<int>(i) - std::min(c, 1200)};
  }
  // Left of x 280, where the Earth never comes; 24 rows, the line's height.
  auto region = [&](std::size_t i) { return Rect{0, shots[i].y, 280, 24}; };
  std::map<std::size_t, std::vector<bool>> shown;
  RunEnding([&](int frame, const std::uint32_t* argb) {
    for (std::size_t i = 0; i < kEndingLineCount; ++i)
      if (FrameOf(shots[i].c) == frame) shown[i] = WhiteMask(argb, region(i));
  });
  SelectFont(fontDefault);
  for (std::size_t i = 0; i < kEndingLineCount; ++i) {
    const std::string& line = items[i].text;
    SCOPED_TRACE("line " + std::to_string(i + 1) + ": \"" + line + "\"");
    ASSERT_EQ(items[i].type, ScriptItemType::Text);
    const float x = 320 - static_cast<float>(TextPixelWidth(line)) / 1.33f;
    const std::vector<bool> want =
        WhiteMask(Reference(fontDefault, 1.5f, 1.5f, line, x, static_cast<float>(shots[i].y)).data(), region(i));
    EXPECT_EQ(Count(want) > 0, !line.empty());
    EXPECT_EQ(shown[i], want) << "white pixels: " << Count(shown[i]) << ", wanted " << Count(want);
  }
}

// A star is a 2 x 2 square; its speed s (1..5 pixels a frame) makes it grey
// 50 s and moves it s up and s / 2 to the left each frame.
TEST_F(EndingTest, StarsDriftUpAndLeftFasterTheBrighter) {
  Frame before, after;
  RunEnding([&](int frame, const std::uint32_t* argb) {
    if (frame == FrameOf(600)) before.assign(argb, argb + kW * kH);
    if (frame == FrameOf(601)) {
      after.assign(argb, argb + kW * kH);
      PressEscape();
    }
  });
  ASSERT_FALSE(after.empty());
  auto at = [](const Frame& f, int x, int y) { return f[y * kW + x] & 0xFFFFFFu; };
  // A 2 x 2 square of one star grey with black all round: a star, not text.
  auto starGreyAt = [&](const Frame& f, int x, int y) {
    const std::uint32_t p = at(f, x, y);
    if (!IsGrey(p) || R(p) == 0 || R(p) % 50 != 0) return 0;
    for (int j = -1; j <= 2; ++j) {
      for (int i = -1; i <= 2; ++i) {
        const bool inside = i >= 0 && i <= 1 && j >= 0 && j <= 1;
        if (at(f, x + i, y + j) != (inside ? p : 0u)) return 0;
      }
    }
    return R(p);
  };
  std::map<int, int> starsOfGrey;
  int stars = 0, followed = 0;
  for (int y = 10; y < kH - 3; ++y) {
    for (int x = 10; x < kW - 3; ++x) {
      const int grey = starGreyAt(before, x, y);
      if (grey == 0) continue;
      ++starsOfGrey[grey];
      ++stars;
      const int speed = grey / 50;
      bool found = false;
      for (int dx = speed / 2; dx <= (speed + 1) / 2; ++dx) found = found || starGreyAt(after, x - dx, y - speed) == grey;
      followed += found ? 1 : 0;
    }
  }
  for (int grey = 50; grey <= 250; grey += 50) EXPECT_GT(starsOfGrey[grey], 15) << "grey " << grey;
  // 250 stars, some behind the Earth or the text.
  EXPECT_GT(stars, 150);
  EXPECT_LE(stars, 250);
  EXPECT_GT(followed, stars * 9 / 10) << followed << " of " << stars;
}

// The Earth is drawn at scale 2, unfiltered, by its top-left corner, gliding
// from (530 - c/4, c/2 - 200) until it settles at (280, 300) at frame counter
// 1000.
TEST_F(EndingTest, EarthGlidesIntoPlace) {
  struct Case {
    int c;
    int x, y;  // where its top-left corner is
  };
  const Case cases[] = {{400, 430, 0}, {600, 380, 100}, {801, 330, 200}, {999, 281, 299}, {1050, 280, 300}};
  std::map<int, Frame> frames;
  RunEnding([&](int frame, const std::uint32_t* argb) {
    for (const Case& c : cases)
      if (frame == FrameOf(c.c)) frames[c.c].assign(argb, argb + kW * kH);
  });
  ASSERT_NE(imgEarth, nullptr);
  TPixmap* earth = LockSpritePixels(imgEarth, 0, 1, 0);
  ASSERT_NE(earth, nullptr);
  // Coloured texels only: the frame's other coloured pixels must be the Earth's
  // (stars, texts and shadows are grey; the red band is off screen by then).
  auto texel = [&](int i, int j) -> std::uint32_t {
    const std::uint32_t t = ReadPixelAt(earth, i, j);
    return (t >> 24) != 0 && !IsGrey(t) ? (t & 0xFFFFFFu) : 0u;
  };
  int tx0 = earth->width, ty0 = earth->height, tx1 = -1, ty1 = -1;
  for (int j = 0; j < earth->height; ++j)
    for (int i = 0; i < earth->width; ++i)
      if (texel(i, j) != 0) tx0 = std::min(tx0, i), ty0 = std::min(ty0, j), tx1 = std::max(tx1, i), ty1 = std::max(ty1, j);

  for (const Case& c : cases) {
    SCOPED_TRACE("frame counter " + std::to_string(c.c));
    const Frame& f = frames[c.c];
    ASSERT_FALSE(f.empty());
    int x0 = kW, y0 = kH, x1 = -1, y1 = -1;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        if (IsGrey(f[y * kW + x])) continue;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
    EXPECT_EQ(x0, std::max(c.x + 2 * tx0, 0));
    EXPECT_EQ(y0, std::max(c.y + 2 * ty0, 0));
    EXPECT_EQ(x1, std::min(c.x + 2 * tx1 + 1, kW - 1));
    EXPECT_EQ(y1, std::min(c.y + 2 * ty1 + 1, kH - 1));
    // Each texel is a 2 x 2 square of its own colour, except where text lies on it.
    int onScreen = 0, same = 0;
    for (int y = std::max(c.y, 0); y < std::min(c.y + 2 * earth->height, kH); ++y) {
      for (int x = std::max(c.x, 0); x < std::min(c.x + 2 * earth->width, kW); ++x) {
        const std::uint32_t t = texel((x - c.x) / 2, (y - c.y) / 2);
        if (t == 0) continue;
        ++onScreen;
        same += (f[y * kW + x] & 0xFFFFFFu) == t ? 1 : 0;
      }
    }
    ASSERT_GT(onScreen, 10000);
    EXPECT_GT(same, onScreen * 9 / 10) << same << " of " << onScreen;
  }
  UnlockSpritePixels(imgEarth);
}

}  // namespace
