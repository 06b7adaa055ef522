// Text in the built-in font and in a TrueType font.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/embedded.h"
#include "engine/font.h"
#include "engine/glyph_bitmap.h"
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

// A bitmap font (BDF, 8 pixels): FreeType hands out its glyphs as 1-bit
// bitmaps. "A" is 10 x 4 pixels, its top-left one pixel right of the pen and
// one below the line's top (ascent 7, glyph top 6).
constexpr const char* kBitmapFont = R"(STARTFONT 2.1
FONT -zorbex-test-medium-r-normal--8-80-75-75-c-80-iso8859-1
SIZE 8 75 75
FONTBOUNDINGBOX 12 8 0 -1
STARTPROPERTIES 3
PIXEL_SIZE 8
FONT_ASCENT 7
FONT_DESCENT 1
ENDPROPERTIES
CHARS 1
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 12 0
BBX 10 4 1 2
BITMAP
FFC0
8040
A100
F000
ENDCHAR
ENDFONT
)";

TEST_F(FontTest, OneBitGlyphsOfBitmapFontsDrawTheirPixels) {
  const std::string path = MakeTempDir() + "/bitmap.bdf";
  std::ofstream(path) << kBitmapFont;
  TFont* font = LoadFontFile(path, 8, 1);
  ASSERT_NE(font, nullptr);
  SelectFont(font);
  EXPECT_EQ(TextPixelWidth("AA"), 24);
  SetBlendMode(BLEND_ALPHA);
  DrawTextAt("A", 100, 100);
  // The glyph's pixels as drawn, one line per row of the display from 100 on.
  std::string drawn;
  for (int y = 100; y < 106; ++y) {
    for (int x = 100; x < 113; ++x) drawn += Pixel(x, y) == 0xFFFFFFu ? '#' : Pixel(x, y) == 0 ? '.' : '?';
    drawn += '\n';
  }
  EXPECT_EQ(drawn,
            ".............\n"
            ".##########..\n"
            ".#........#..\n"
            ".#.#....#....\n"
            ".####........\n"
            ".............\n");
  EXPECT_EQ(LitPixels(), 10 + 2 + 3 + 4);
}

// Every kind of bitmap FreeType renders becomes the same straight pixels,
// whichever way its rows run in memory.
TEST(GlyphBitmap, CoverageAndColourBitmapsBecomeStraightPixelsTopRowFirst) {
  struct Case {
    const char* what;
    unsigned char mode;
    int width, rows, pitch;  // a negative pitch: the rows lie bottom row first
    std::vector<std::uint8_t> memory;
    std::vector<std::uint32_t> argb;  // empty: not drawn
  };
  const std::uint32_t o = 0x00FFFFFFu, x = 0xFFFFFFFFu;  // no coverage, full coverage
  const std::vector<std::uint32_t> grey = {o, 0x80FFFFFFu, x, 0x10FFFFFFu, 0x20FFFFFFu, 0x30FFFFFFu};
  const std::vector<std::uint32_t> bits = {x, o, x, o, o, x, o, x, x, x, o, o, o, o, o, o, o, x, o, x};
  const Case cases[] = {
      {"grey", FT_PIXEL_MODE_GRAY, 3, 2, 4, {0, 0x80, 0xFF, 9, 0x10, 0x20, 0x30, 9}, grey},
      {"grey, bottom-up", FT_PIXEL_MODE_GRAY, 3, 2, -4, {0x10, 0x20, 0x30, 9, 0, 0x80, 0xFF, 9}, grey},
      {"1 bit", FT_PIXEL_MODE_MONO, 10, 2, 2, {0xA5, 0xC0, 0x01, 0x7F}, bits},
      {"1 bit, bottom-up", FT_PIXEL_MODE_MONO, 10, 2, -2, {0x01, 0x7F, 0xA5, 0xC0}, bits},
      {"2 bits", FT_PIXEL_MODE_GRAY2, 5, 1, 2, {0x1B, 0xC0}, {o, 0x55FFFFFFu, 0xAAFFFFFFu, x, x}},
      {"4 bits", FT_PIXEL_MODE_GRAY4, 3, 1, 2, {0x0F, 0x80}, {o, x, 0x88FFFFFFu}},
      {"colour", FT_PIXEL_MODE_BGRA, 2, 1, 8, {0x40, 0x20, 0x10, 0x80, 0x11, 0x22, 0x33, 0xFF},
       {0x80204080u, 0xFF332211u}},
      {"colour, bottom-up", FT_PIXEL_MODE_BGRA, 1, 2, -4, {0, 0, 0, 0, 0x11, 0x22, 0x33, 0xFF}, {0xFF332211u, 0}},
      {"LCD", FT_PIXEL_MODE_LCD, 3, 1, 3, {1, 2, 3}, {}},
      {"empty", FT_PIXEL_MODE_GRAY, 0, 0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bitmap's bytes on the heap, so that any read outside them is caught.
    std::vector<std::uint8_t> memory = c.memory;
    FT_Bitmap bitmap;
    std::memset(&bitmap, 0, sizeof bitmap);
    bitmap.width = static_cast<unsigned>(c.width);
    bitmap.rows = static_cast<unsigned>(c.rows);
    bitmap.pitch = c.pitch;
    bitmap.buffer = memory.empty() ? nullptr : memory.data();
    bitmap.pixel_mode = c.mode;
    std::vector<std::uint32_t> argb = {1, 2, 3};
    EXPECT_EQ(GlyphBitmapToArgb(bitmap, argb), !c.argb.empty());
    EXPECT_EQ(argb, c.argb);
  }
}

TEST_F(FontTest, FontsThatCannotBeOpenedGiveNull) {
  static const std::uint8_t junk[] = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
  RegisterEmbeddedFile("junk.ttf", junk, sizeof junk);
  EXPECT_EQ(LoadFontFile("incbin::junk.ttf", 32, 1), nullptr);
  EXPECT_EQ(LoadFontFile("incbin::absent.ttf", 32, 1), nullptr);
  EXPECT_EQ(LoadFontFile("/nonexistent/font.ttf", 32, 1), nullptr);
  EXPECT_EQ(LoadFontFile(kTrueTypeFile, 0, 1), nullptr);
}

// Text drawn the same way again is composited from the shaded pixels kept the
// time before; over any background it must give exactly what fresh drawing
// gives. The cases cover the blending modes (the mask mode keeps nothing),
// tint and alpha, scale and rotation, a clipping view and overlapping glyphs.
TEST_F(FontTest, TextDrawnAgainLooksExactlyAsDrawnAfresh) {
  struct Case {
    const char* name;
    int blend;
    int r, g, b;
    float alpha, scale, rotation;
    int viewX, viewW;
    bool trueType;
    const char* text;
  };
  const Case cases[] = {
      {"plain", BLEND_ALPHA, 255, 255, 255, 1, 1, 0, 0, kDisplayWidth, false, "SCORE 0012345"},
      {"tinted, faded, doubled", BLEND_ALPHA, 0, 255, 255, 0.75f, 2, 0, 0, kDisplayWidth, false, "0:59  L:3"},
      {"added", BLEND_ADD, 200, 100, 50, 0.5f, 1.5f, 0, 0, kDisplayWidth, false, "GLOW"},
      {"masked", BLEND_MASK, 255, 0, 0, 1, 2, 0, 0, kDisplayWidth, false, "READY"},
      {"turned and clipped", BLEND_ALPHA, 255, 200, 0, 1, 1.3f, 33, 150, 101, false, "ROTATED TEXT"},
      {"overlapping glyphs", BLEND_ALPHA, 255, 255, 255, 0.6f, 3, 0, 0, kDisplayWidth, true, "fffjjjWWAV"},
  };
  TFont* trueType = LoadFontFile(kTrueTypeFile, 24, 0);
  ASSERT_NE(trueType, nullptr);
  std::vector<std::uint32_t> gradient(kDisplayWidth * kDisplayHeight), noise(gradient.size());
  std::uint32_t seed = 1;
  for (std::size_t i = 0; i < gradient.size(); ++i) {
    gradient[i] = 0xFF000000u | static_cast<std::uint32_t>(i % kDisplayWidth * 0x010203u) % 0xFFFFFFu;
    seed = seed * 1664525u + 1013904223u;
    noise[i] = 0xFF000000u | (seed >> 8);
  }
  for (const Case& c : cases) {
    SelectFont(c.trueType ? trueType : nullptr);
    SetBlendMode(c.blend);
    SetDrawColour(c.r, c.g, c.b);
    SetDrawAlpha(c.alpha);
    SetDrawScale(c.scale, c.scale);
    SetDrawRotation(c.rotation);
    SetViewRect(c.viewX, 0, c.viewW, kDisplayHeight);
    auto draw = [&](const std::vector<std::uint32_t>& background) {
      std::copy(background.begin(), background.end(), BackBuffer());
      DrawTextAt(c.text, 200, 180);
      return std::vector<std::uint32_t>(BackBuffer(), BackBuffer() + background.size());
    };
    ForgetKeptTexts();
    const auto onGradient = draw(gradient);
    ForgetKeptTexts();
    const auto onNoise = draw(noise);
    EXPECT_NE(onNoise, noise) << c.name << ": the text draws something";
    // Seen before: drawn and kept; from then on composited from what was kept.
    EXPECT_EQ(draw(gradient), onGradient) << c.name << ", drawn the second time";
    EXPECT_EQ(draw(noise), onNoise) << c.name << ", composited over another background";
    EXPECT_EQ(draw(gradient), onGradient) << c.name << ", composited again";
    // Another colour is another look: drawn afresh, not the kept one.
    SetDrawColour(c.b, c.r, c.g);
    const auto recoloured = draw(noise);
    ForgetKeptTexts();
    EXPECT_EQ(recoloured, draw(noise)) << c.name << ", recoloured";
  }
  SelectFont(nullptr);
}

}  // namespace
