// Text in the built-in font and in a TrueType font.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "engine/display.h"
#include "engine/embedded.h"
#include "engine/font.h"
#include "support/engine_fixture.h"

namespace {

constexpr const char* kTrueTypeFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontTest : public EngineTest {
 protected:
  struct Box {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
  };
  static Box LitBox() {
    Box b;
    for (int y = 0; y < kDisplayHeight; ++y) {
      for (int x = 0; x < kDisplayWidth; ++x) {
        if (Pixel(x, y) == 0) continue;
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
    }
    return b;
  }
};

TEST_F(FontTest, BuiltInFontSkipsCharactersOutside32To127) {
  EXPECT_EQ(TextPixelWidth("ABC"), 24);
  EXPECT_EQ(TextPixelWidth("A\x01" "B\xC8\x1F" "C"), 24);
  EXPECT_EQ(TextPixelWidth(""), 0);

  SetBlendMode(BLEND_ALPHA);
  DrawTextAt("AB", 10, 10);
  const std::vector<std::uint32_t> plain(BackBuffer(), BackBuffer() + kDisplayWidth * kDisplayHeight);
  ClearFrame();
  DrawTextAt("\x02" "A\xFF" "B", 10, 10);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), BackBuffer())) << "unknown characters draw nothing and take no room";
  const Box b = LitBox();
  EXPECT_GE(b.x0, 10);
  EXPECT_LT(b.x1, 26);
  EXPECT_GE(b.y0, 10);
  EXPECT_LT(b.y1, 26);
}

TEST_F(FontTest, TextIsTransformedLikeImages) {
  SetBlendMode(BLEND_ALPHA);
  DrawTextAt("HELLO", 100, 100);
  const Box flat = LitBox();
  ClearFrame();
  SetDrawScale(2, 2);
  DrawTextAt("HELLO", 100, 100);
  const Box big = LitBox();
  EXPECT_EQ(big.x0 - 100, 2 * (flat.x0 - 100));
  EXPECT_EQ(big.x1 - big.x0 + 1, 2 * (flat.x1 - flat.x0 + 1));
  EXPECT_EQ(big.y1 - big.y0 + 1, 2 * (flat.y1 - flat.y0 + 1));
  EXPECT_EQ(TextPixelWidth("HELLO"), 40) << "the width ignores the scale";

  // Turned a quarter clockwise, the line runs downwards and to the left of x.
  ClearFrame();
  SetDrawScale(1, 1);
  SetDrawRotation(90);
  DrawTextAt("HELLO", 300, 100);
  const Box down = LitBox();
  EXPECT_GT(down.y1 - down.y0, 30);
  EXPECT_LT(down.x1 - down.x0, 16);
  EXPECT_LE(down.x1, 300);
  EXPECT_GE(down.y0, 100);

  // The origin is added to the pen's start.
  ClearFrame();
  SetDrawRotation(0);
  SetDrawOrigin(-90, 50);
  DrawTextAt("HELLO", 100, 100);
  const Box moved = LitBox();
  EXPECT_EQ(moved.x0, flat.x0 - 90);
  EXPECT_EQ(moved.y0, flat.y0 + 50);
}

TEST_F(FontTest, TrueTypeFontHasAdvancesBearingsAndSkipsMissingGlyphs) {
  TFont* builtin = CurrentFont();
  TFont* font = LoadFontFile(kTrueTypeFile, 32, 1);
  ASSERT_NE(font, nullptr) << "install fonts-dejavu-core (scripts/install-deps.sh)";
  SelectFont(font);
  EXPECT_EQ(CurrentFont(), font);
  EXPECT_GT(TextPixelWidth("WWWW"), TextPixelWidth("iiii"));
  EXPECT_EQ(TextPixelWidth("A\x01" "B"), TextPixelWidth("AB"));
  EXPECT_EQ(TextPixelWidth("AB"), TextPixelWidth("A") + TextPixelWidth("B"));

  // y is the top of the line: capitals sit below it and within one line height.
  SetBlendMode(BLEND_ALPHA);
  DrawTextAt("HIT", 100, 100);
  const Box b = LitBox();
  EXPECT_GT(b.y0, 100);
  EXPECT_LT(b.y1, 100 + 32);
  EXPECT_GT(b.y1 - b.y0, 18) << "capitals of a 32-pixel font are over 18 pixels tall";
  EXPECT_NEAR(b.x1 - b.x0 + 1, TextPixelWidth("HIT"), 8);

  // Glyph pixels are coverage: edges are partly transparent (grey over black).
  int partial = 0;
  for (int y = b.y0; y <= b.y1; ++y) {
    for (int x = b.x0; x <= b.x1; ++x) partial += Red(x, y) > 0 && Red(x, y) < 255;
  }
  EXPECT_GT(partial, 0);

  SelectFont(nullptr);
  EXPECT_EQ(CurrentFont(), builtin);
  EXPECT_EQ(TextPixelWidth("AB"), 16);
}

TEST_F(FontTest, FontsThatCannotBeOpenedGiveNull) {
  static const std::uint8_t junk[] = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
  RegisterEmbeddedFile("junk.ttf", junk, sizeof junk);
  EXPECT_EQ(LoadFontFile("incbin::junk.ttf", 32, 1), nullptr);
  EXPECT_EQ(LoadFontFile("incbin::absent.ttf", 32, 1), nullptr);
  EXPECT_EQ(LoadFontFile("/nonexistent/font.ttf", 32, 1), nullptr);
  EXPECT_EQ(LoadFontFile(kTrueTypeFile, 0, 1), nullptr);
}

}  // namespace
