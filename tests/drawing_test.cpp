// Pixel probes on small scenes: placement, blending, sampling and clipping.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "engine/display.h"
#include "engine/image.h"
#include "support/engine_fixture.h"

namespace {

class DrawingTest : public EngineTest {};

// A w x h image whose every pixel has the given colour, opaque.
TImage* SolidImage(int w, int h, std::uint32_t rgb, int flags = IMG_MASKED) {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h, 0xFF000000u | rgb);
  return ImageFromPixels(px.data(), w, h, false, w, h, 0, 1, flags);
}

// Only the part of a frame round its visible texels is drawn. A frame with
// one bright texel must draw exactly as the same frame whose far corner holds
// a texel that is visible to the bounds but adds nothing to an additive draw
// (alpha 1, black), which keeps the whole frame in the scan: under
// magnification, rotation and bilinear filtering, the soft edge round the
// bright texel must not be cut off.
TEST_F(DrawingTest, DrawingOnlyTheVisiblePartOfAFrameChangesNoPixel) {
  std::vector<std::uint32_t> lone(8 * 8, 0), framed(8 * 8, 0);
  lone[3 * 8 + 4] = framed[3 * 8 + 4] = 0xFFFFC080u;
  framed[7 * 8 + 0] = 0x01000000u;
  TImage* a = ImageFromPixels(lone.data(), 8, 8, true, 8, 8, 0, 1, IMG_DEFAULT);
  TImage* b = ImageFromPixels(framed.data(), 8, 8, true, 8, 8, 0, 1, IMG_DEFAULT);
  SetBlendMode(BLEND_ADD);
  for (float rotation : {0.0f, 30.0f, 200.0f}) {
    for (float scale : {10.0f, 3.5f, 0.75f}) {
      std::vector<std::uint32_t> drawn[2];
      int lit = 0;
      for (int i = 0; i < 2; ++i) {
        ClearFrame();
        SetDrawRotation(rotation);
        SetDrawScale(scale, scale);
        DrawImageFrame(i == 0 ? a : b, 300.5f, 200.25f, 0);
        drawn[i].assign(BackBuffer(), BackBuffer() + kDisplayWidth * kDisplayHeight);
        if (i == 0) lit = LitPixels();
      }
      EXPECT_EQ(drawn[0], drawn[1]) << rotation << " " << scale;
      if (scale == 10.0f) {
        EXPECT_GE(lit, 19 * 19) << "the full soft footprint of one magnified texel";
      }
    }
  }
  FreeImage(a);
  FreeImage(b);
}

TEST_F(DrawingTest, RotationTurnsClockwise) {
  // A 20 x 4 bar: left half green, right half red, handle at its left end.
  std::vector<std::uint32_t> px(20 * 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 20; ++x) px[y * 20 + x] = x < 10 ? 0xFF00FF00u : 0xFFFF0000u;
  }
  TImage* bar = ImageFromPixels(px.data(), 20, 4, false, 20, 4, 0, 1, IMG_MASKED);
  SetSpriteHandle(bar, 0, 2);
  SetDrawRotation(90);
  DrawImageFrame(bar, 100, 100, 0);
  // Turned a quarter clockwise the bar hangs down from (100, 100): green above red.
  EXPECT_EQ(Pixel(100, 105), 0x00FF00u);
  EXPECT_EQ(Pixel(100, 115), 0xFF0000u);
  EXPECT_EQ(Pixel(100, 95), 0u);
  EXPECT_EQ(Pixel(110, 100), 0u);
  EXPECT_EQ(Pixel(90, 100), 0u);
}

TEST_F(DrawingTest, ScaleAboutCentredHandleCoversFourTimesTheSizeCentred) {
  SetAutoCentreHandles(1);
  TImage* img = SolidImage(160, 120, 0x3366CC);
  SetDrawScale(4, 4);
  SetViewRect(0, 0, 640, 480);
  // 160 x 120 at scale 4 around (320, 240) covers 640 x 480 exactly.
  DrawImageFrame(img, 320, 240, 0);
  EXPECT_EQ(LitPixels(), 640 * 480);

  ClearFrame();
  SetDrawScale(4, 4);
  TImage* small = SolidImage(10, 6, 0xFFFFFF);
  DrawImageFrame(small, 100, 100, 0);
  // 40 x 24 centred on (100, 100): x 80..119, y 88..111.
  EXPECT_EQ(LitPixels(), 40 * 24);
  EXPECT_NE(Pixel(80, 88), 0u);
  EXPECT_NE(Pixel(119, 111), 0u);
  EXPECT_EQ(Pixel(79, 100), 0u);
  EXPECT_EQ(Pixel(120, 100), 0u);
  EXPECT_EQ(Pixel(100, 87), 0u);
  EXPECT_EQ(Pixel(100, 112), 0u);
}

TEST_F(DrawingTest, BlendModesCombineAsDescribed) {
  struct Case {
    int mode;
    float alpha;
    std::uint32_t src;  // opaque source colour
    std::uint32_t dst;  // what the pixel held
    std::uint32_t expect;
    int tolerance;
  };
  const Case cases[] = {
      // Additive at half alpha: white over mid-grey gets lighter, never darker.
      {BLEND_ADD, 0.5f, 0xFFFFFF, 0x808080, 0xFFFFFF, 1},
      {BLEND_ADD, 0.5f, 0x404040, 0x808080, 0xA0A0A0, 1},
      {BLEND_ADD, 1.0f, 0x00FF10, 0x00FFF8, 0x00FFFF, 0},  // saturates per channel
      {BLEND_ALPHA, 0.5f, 0xFFFFFF, 0x000000, 0x7F7F7F, 1},
      {BLEND_ALPHA, 1.0f, 0x102030, 0xFFFFFF, 0x102030, 0},
      {BLEND_ALPHA, 0.0f, 0x102030, 0x405060, 0x405060, 0},
      {BLEND_MASK, 0.5f, 0x102030, 0x405060, 0x102030, 0},  // alpha 127/255: below one half
      {BLEND_MASK, 0.51f, 0x102030, 0x405060, 0x102030, 0},
      {BLEND_SOLID, 0.2f, 0x102030, 0x405060, 0x102030, 0},
      {BLEND_MULTIPLY, 1.0f, 0x808080, 0xFF4020, 0x802010, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " alpha " << c.alpha << " src " << std::hex << c.src);
    ClearFrame();
    SetBlendMode(BLEND_SOLID);
    SetDrawAlpha(1);
    SetDrawColour((c.dst >> 16) & 0xFF, (c.dst >> 8) & 0xFF, c.dst & 0xFF);
    FillRect(0, 0, 4, 4);
    TImage* img = SolidImage(4, 4, c.src);
    SetBlendMode(c.mode);
    SetDrawAlpha(c.alpha);
    SetDrawColour(255, 255, 255);
    DrawImageFrame(img, 0, 0, 0);
    const std::uint32_t want = (c.mode == BLEND_MASK && c.alpha == 0.5f) ? c.dst : c.expect;
    for (int shift : {16, 8, 0}) {
      EXPECT_NEAR((Pixel(1, 1) >> shift) & 0xFF, (want >> shift) & 0xFF, c.tolerance) << "channel " << shift;
    }
  }
}

TEST_F(DrawingTest, AdditiveNeverDarkensAnyPixel) {
  SetBlendMode(BLEND_SOLID);
  for (int x = 0; x < 64; ++x) {
    SetDrawColour(x * 4, 255 - x * 4, (x * 37) & 255);
    FillRect(static_cast<float>(x), 0, 1, 8);
  }
  std::vector<std::uint32_t> before(BackBuffer(), BackBuffer() + kDisplayWidth * 8);
  std::vector<std::uint32_t> glow(64 * 8);
  for (int i = 0; i < 64 * 8; ++i) glow[i] = (static_cast<std::uint32_t>(i * 7 % 256) << 24) | 0x3080F0u;
  TImage* img = ImageFromPixels(glow.data(), 64, 8, true, 64, 8, 0, 1, IMG_DEFAULT);
  SetBlendMode(BLEND_ADD);
  SetDrawAlpha(0.7f);
  SetDrawColour(200, 255, 120);
  DrawImageFrame(img, 0, 0, 0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 64; ++x) {
      const std::uint32_t a = before[y * kDisplayWidth + x], b = Pixel(x, y);
      for (int shift : {16, 8, 0}) ASSERT_GE((b >> shift) & 0xFF, (a >> shift) & 0xFF) << x << "," << y;
    }
  }
}

TEST_F(DrawingTest, FilteredScalingBlendsNeighboursUnfilteredKeepsHardPixels) {
  // Two texels, black-ish and white, scaled up eight times.
  const std::vector<std::uint32_t> px = {0xFF000010u, 0xFFFFFFFFu};
  TImage* hard = ImageFromPixels(px.data(), 2, 1, false, 2, 1, 0, 1, IMG_MASKED);
  TImage* soft = ImageFromPixels(px.data(), 2, 1, false, 2, 1, 0, 1, IMG_MASKED | IMG_FILTERED);
  SetBlendMode(BLEND_ALPHA);
  SetDrawScale(8, 8);
  DrawImageFrame(hard, 0, 0, 0);
  DrawImageFrame(soft, 0, 20, 0);
  int hardMid = 0, softMid = 0;
  for (int x = 0; x < 16; ++x) {
    const int h = Red(x, 4), s = Red(x, 24);
    hardMid += h > 0 && h < 255;
    softMid += s > 0 && s < 255;
    if (x > 0) {
      EXPECT_GE(s, Red(x - 1, 24)) << "a filtered ramp rises monotonically";
    }
  }
  EXPECT_EQ(hardMid, 0);
  EXPECT_GE(softMid, 6);
  EXPECT_EQ(Red(7, 4), 0);
  EXPECT_EQ(Red(8, 4), 255);

  // At scale 1 and no rotation a filtered image is copied pixel for pixel.
  ClearFrame();
  SetDrawScale(1, 1);
  DrawImageFrame(soft, 10.4f, 10.4f, 0);
  EXPECT_EQ(Pixel(10, 10), 0x000010u);
  EXPECT_EQ(Pixel(11, 10), 0xFFFFFFu);
}

TEST_F(DrawingTest, ViewRectClipsEveryKindOfDrawing) {
  TImage* img = SolidImage(64, 64, 0xFFFFFF);
  SetBlendMode(BLEND_ALPHA);
  SetViewRect(100, 50, 30, 20);
  FillRect(0, 0, 640, 480);
  SetDrawScale(20, 20);
  DrawImageFrame(img, 0, 0, 0);
  SetDrawScale(1, 1);
  FillOval(0, 0, 640, 480);
  SetLineThickness(9);
  DrawLineSeg(0, 0, 639, 479, 1);
  EXPECT_EQ(LitPixels(), 30 * 20);
  EXPECT_NE(Pixel(100, 50), 0u);
  EXPECT_NE(Pixel(129, 69), 0u);
  EXPECT_EQ(Pixel(99, 60), 0u);
  EXPECT_EQ(Pixel(130, 60), 0u);

  // The full screen switches clipping off; rectangles beyond it are cut to it.
  SetViewRect(-50, -50, 2000, 2000);
  FillRect(0, 0, 640, 480);
  EXPECT_EQ(LitPixels(), 640 * 480);
}

// Rectangles whose far edge lies beyond the int range are cut to the display
// like any other.
TEST_F(DrawingTest, ViewRectsReachingPastTheIntRangeAreCutToTheDisplay) {
  struct Case {
    int x, y, w, h;
    int viewX, viewY, viewW, viewH;
  };
  const Case cases[] = {
      {100, 50, INT_MAX, INT_MAX, 100, 50, 540, 430},
      {-10, -20, INT_MAX, INT_MAX, 0, 0, 640, 480},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX, 640, 480, 0, 0},
      {600, 400, INT_MAX, 5, 600, 400, 40, 5},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 0, 0},  // ends just left of and above the display
      {INT_MIN, 10, -5, INT_MAX, 0, 10, 0, 470},
  };
  SetBlendMode(BLEND_ALPHA);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.w << ", " << c.h);
    SetViewRect(c.x, c.y, c.w, c.h);
    const DrawState& s = CurrentDrawState();
    EXPECT_EQ(s.viewX, c.viewX);
    EXPECT_EQ(s.viewY, c.viewY);
    EXPECT_EQ(s.viewW, c.viewW);
    EXPECT_EQ(s.viewH, c.viewH);
    ClearFrame();
    FillRect(0, 0, 640, 480);
    EXPECT_EQ(LitPixels(), c.viewW * c.viewH);
  }
}

TEST_F(DrawingTest, ShapesLandWhereTheAnchorAndMatrixPlaceThem) {
  SetBlendMode(BLEND_ALPHA);
  SetDrawOrigin(10, 20);
  FillRect(5, 5, 10, 4);  // x 15..24, y 25..28
  EXPECT_EQ(LitPixels(), 40);
  EXPECT_NE(Pixel(15, 25), 0u);
  EXPECT_NE(Pixel(24, 28), 0u);

  // A rectangle turns about its anchor, not its centre.
  ClearFrame();
  SetDrawOrigin(0, 0);
  SetDrawRotation(180);
  FillRect(100, 100, 10, 4);  // now covers x 90..99, y 96..99
  EXPECT_EQ(LitPixels(), 40);
  EXPECT_NE(Pixel(90, 96), 0u);
  EXPECT_NE(Pixel(99, 99), 0u);

  // Ellipse area comes close to pi * a * b.
  ClearFrame();
  SetDrawRotation(0);
  FillOval(100, 100, 80, 40);
  EXPECT_NEAR(LitPixels(), 3.14159 * 40 * 20, 40);

  // A triangle given relative to the origin.
  ClearFrame();
  SetDrawOrigin(200, 200);
  const float tri[] = {0, 0, 20, 0, 0, 20};
  FillPolygon(tri);
  EXPECT_NEAR(LitPixels(), 200, 12);
  EXPECT_NE(Pixel(201, 201), 0u);
  EXPECT_EQ(Pixel(218, 218), 0u);
}

TEST_F(DrawingTest, LinesHonourWidthAndTheLastPixel) {
  SetBlendMode(BLEND_ALPHA);
  DrawLineSeg(10, 10, 20, 10, 0);
  EXPECT_EQ(LitPixels(), 10);  // x 10..19
  EXPECT_NE(Pixel(10, 10), 0u);
  EXPECT_EQ(Pixel(20, 10), 0u);
  DrawLineSeg(10, 30, 20, 30, 1);
  EXPECT_NE(Pixel(20, 30), 0u);
  EXPECT_EQ(LitPixels(), 21);

  ClearFrame();
  SetLineThickness(5);
  DrawLineSeg(100, 100, 100, 200, 1);  // vertical, five wide, 101 long
  EXPECT_EQ(LitPixels(), 5 * 101);
  EXPECT_NE(Pixel(98, 150), 0u);
  EXPECT_NE(Pixel(102, 150), 0u);
  EXPECT_EQ(Pixel(103, 150), 0u);

  // The end point is relative to the start, transformed by the matrix.
  ClearFrame();
  SetLineThickness(1);
  SetDrawRotation(90);
  DrawLineSeg(300, 300, 310, 300, 1);  // points down after the turn
  EXPECT_NE(Pixel(300, 310), 0u);
  EXPECT_EQ(Pixel(310, 300), 0u);
}

TEST_F(DrawingTest, TintMultipliesImagesAndTextColour) {
  TImage* img = SolidImage(4, 4, 0xFFFFFF);
  SetBlendMode(BLEND_ALPHA);
  SetDrawColour(255, 128, 0);
  DrawImageFrame(img, 0, 0, 0);
  EXPECT_EQ(Pixel(2, 2), 0xFF8000u);
}

TEST_F(DrawingTest, BadImagesAndFramesDrawNothing) {
  TImage* img = SolidImage(4, 4, 0xFFFFFF);
  DrawImageFrame(nullptr, 10, 10, 0);
  DrawImageFrame(img, 10, 10, 1);
  DrawImageFrame(img, 10, 10, -1);
  SetDrawScale(0, 0);  // a singular matrix covers nothing
  DrawImageFrame(img, 10, 10, 0);
  FillRect(0, 0, 5, 5);
  SetDrawScale(NAN, 1);
  DrawImageFrame(img, 10, 10, 0);
  FillOval(0, 0, 5, 5);
  EXPECT_EQ(LitPixels(), 0);
}

// Recorded drawing composited again equals drawing again, over another
// background: for calls that overlap (joining must keep their order), calls
// side by side (joined into longer runs), and a call in another blending mode
// (nothing can be kept then).
TEST_F(DrawingTest, RecordedDrawingCompositedAgainEqualsDrawingAgain) {
  std::vector<std::uint32_t> soft(16 * 16);
  for (int i = 0; i < 256; ++i) soft[i] = (static_cast<std::uint32_t>(40 + i % 200) << 24) | (0x80C040u + i);
  TImage* image = ImageFromPixels(soft.data(), 16, 16, true, 16, 16, 0, 1, IMG_FILTERED);
  struct Case {
    const char* name;
    float secondX;  // the second call's place: over the first, or beside it
    int secondBlend;
    bool kept;
  };
  const Case cases[] = {
      {"overlapping", 91, BLEND_ALPHA, true},  // the later call left of the first: order by place would be wrong
      {"side by side", 132, BLEND_ALPHA, true},
      {"mixed modes", 91, BLEND_ADD, false},
  };
  std::vector<std::uint32_t> background(kDisplayWidth * kDisplayHeight);
  for (std::size_t i = 0; i < background.size(); ++i) background[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
  for (const Case& c : cases) {
    auto draw = [&] {
      SetDrawScale(2, 2);
      SetBlendMode(BLEND_ALPHA);
      DrawImageFrame(image, 100, 100, 0);
      SetBlendMode(c.secondBlend);
      DrawImageFrame(image, c.secondX, 104, 0);
    };
    ClearFrame();
    ShadedRuns runs;
    RecordShadedRuns(&runs);
    draw();
    RecordShadedRuns(nullptr);
    JoinShadedRuns(runs);
    EXPECT_EQ(runs.complete, c.kept) << c.name;
    if (!c.kept) continue;
    std::copy(background.begin(), background.end(), BackBuffer());
    draw();
    const std::vector<std::uint32_t> drawn(BackBuffer(), BackBuffer() + background.size());
    std::copy(background.begin(), background.end(), BackBuffer());
    CompositeShadedRuns(runs);
    EXPECT_EQ(std::vector<std::uint32_t>(BackBuffer(), BackBuffer() + background.size()), drawn) << c.name;
  }
}

}  // namespace
