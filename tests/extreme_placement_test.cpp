// Shapes placed far off the display or at degenerate scales: drawing and the
// collision layers stay cheap, defined and in agreement.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/collision.h"
#include "engine/display.h"
#include "engine/image.h"
#include "support/engine_fixture.h"

namespace {

class ExtremePlacement : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ClearCollisionLayers(0);
  }
  void TearDown() override {
    ClearCollisionLayers(0);
    EngineTest::TearDown();
  }
};

bool Hit(float x, float y, float w, float h) { return !CollideRect(x, y, w, h, 1, 0, nullptr).empty(); }

// A frame from rows of characters: '#' opaque white, '.' transparent.
TImage* Picture(const std::vector<std::string>& rows, int flags = 0) {
  const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
  std::vector<std::uint32_t> px;
  for (const std::string& r : rows) {
    for (char c : r) px.push_back(c == '#' ? 0xFFFFFFFFu : 0x00FFFFFFu);
  }
  return ImageFromPixels(px.data(), w, h, true, w, h, 0, 1, flags);
}

// The shapes of a far-off test run in a child process that may use only a few
// seconds of processor time (RLIMIT_CPU ends it otherwise). Scanning only the
// rows inside the clip takes microseconds; walking the int range row by row
// (what a row number converted out of range leads to) takes tens of seconds
// and more for these shapes, so the bound tells the two apart whatever the
// machine's speed or load.
void LimitProcessorTime() {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  rusage used{};
  getrusage(RUSAGE_SELF, &used);
  const rlim_t soft = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 4;
  const rlimit cpu{soft, soft + 1};
  setrlimit(RLIMIT_CPU, &cpu);
}

// Pixels of the back buffer that are not black.
int Lit() {
  int n = 0;
  for (int i = 0; i < kDisplayWidth * kDisplayHeight; ++i) n += (BackBuffer()[i] & 0xFFFFFFu) != 0;
  return n;
}

// Draws shapes beyond the int range of rows and reports what went wrong, if anything.
bool FarOffShapesDrawNothing() {
  bool ok = true;
  auto expectLit = [&](const char* what, int lit) {
    if (Lit() != lit) {
      std::fprintf(stderr, "%s: %d pixels lit, expected %d\n", what, Lit(), lit);
      ok = false;
    }
    ClearFrame();
  };
  TImage* img = Picture({"####", "####", "####", "####"});
  SetBlendMode(BLEND_ALPHA);
  std::vector<float> fan;  // 64 points round (0, 3e9)
  for (int i = 0; i < 64; ++i) {
    fan.push_back(300 + 200 * std::cos(i * 0.0981747704f));
    fan.push_back(3e9f + 1e6f * std::sin(i * 0.0981747704f));
  }
  FillPolygon(fan);
  expectLit("polygon far below", 0);
  FillRect(0, 3e9f, 10, 1e6f);
  expectLit("rectangle far below", 0);
  FillRect(0, -5e9f, 10, 1e6f);
  expectLit("rectangle far above", 0);
  FillOval(100, 1e12f, 50, 50);
  expectLit("oval far below", 0);
  DrawLineSeg(10, 4e9f, 20, 4e9f, 1);
  expectLit("line far below", 0);
  DrawImageFrame(img, 10, 3e9f, 0);
  expectLit("image far below", 0);
  SetDrawOrigin(0, 2.5e9f);
  FillRect(0, 0, 10, 10);
  SetDrawOrigin(0, 0);
  expectLit("origin far below", 0);
  // A shape reaching from far above to far below covers the display's rows only.
  FillRect(0, -3e9f, 10, 6e9f);
  expectLit("rectangle across the int range", 10 * kDisplayHeight);
  SetDrawScale(1e9f, 1e9f);
  DrawImageFrame(img, 0, 0, 0);
  SetDrawScale(1, 1);
  expectLit("image scaled across the int range", kDisplayWidth * kDisplayHeight);
  return ok;
}

bool FarOffShapesCollideWithNothing() {
  bool ok = true;
  auto expect = [&](const char* what, bool got, bool want) {
    if (got != want) {
      std::fprintf(stderr, "%s: hit %d, expected %d\n", what, got, want);
      ok = false;
    }
  };
  TImage* img = Picture({"####", "####", "####", "####"});
  const float farRows[] = {3e9f, 4e9f, 1e12f, 2.2e9f, 3e10f, 5e9f};
  for (float y : farRows) {
    CollideRect(0, y, 10, 1e6f, 0, 1, nullptr);
    CollideSprite(img, 0, y, 0, 0, 1, nullptr);
  }
  CollideRect(0, -5e9f, 10, 1e6f, 0, 1, nullptr);
  expect("far-off shapes seen on the field", Hit(-400, -400, 2000, 2000), false);
  expect("a far-off test", !CollideRect(0, 3e9f, 10, 1e6f, 1, 0, nullptr).empty(), false);
  // Reaching across the whole int range, a rectangle is solid on the field.
  CollideRect(0, -3e9f, 10, 6e9f, 0, 1, nullptr);
  expect("a rectangle across the int range", Hit(5, 100, 1, 1), true);
  expect("beside it", Hit(10, 100, 1, 1), false);
  return ok;
}

TEST_F(ExtremePlacement, ShapesFarOffTheDisplayCostNothingToDraw) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LimitProcessorTime();
        std::exit(FarOffShapesDrawNothing() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(ExtremePlacement, ShapesFarOffThePlayFieldCostNothingToCollide) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LimitProcessorTime();
        std::exit(FarOffShapesCollideWithNothing() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// At scales so small that one display pixel steps tens of thousands of texels
// (beyond the range of the 16.16 steps), a frame still draws exactly where the
// collision layers find it solid, and filtered sampling gives the frame's own
// colour. Under the sanitizers, any overflow of the stepping ends the test.
TEST_F(ExtremePlacement, DegenerateScalesDrawWhereTheLayersFindThemSolid) {
  const std::vector<std::string> rows = {"#.#####.", "##.###.#", "########", ".######.",
                                         "#..##..#", "########", "#.#.#.#.", "########"};
  TImage* patterned = Picture(rows);
  TImage* plain = Picture(std::vector<std::string>(8, "########"));
  TImage* filtered = Picture(std::vector<std::string>(8, "########"), IMG_FILTERED);
  struct Placement {
    float rotation, sx, sy, hx, hy, x, y;
  };
  // Each covers a column or row of pixel centres (or one pixel) a little inside
  // its edge, so that its runs are sampled from inside the frame; one display
  // pixel steps tens of thousands of texels in u or v, forwards or backwards.
  const Placement placements[] = {
      {0, 1 / 40000.0f, 1 / 40000.0f, 0, 0, 100.4999f, 100.4999f},  // one pixel
      {0, 1e-5f, 1, 0, 0, 200.49997f, 50},
      {180, 1e-5f, 1, 8, 0, 600.49997f, 400},
      {90, 1, 1e-5f, 0, 8, 500.49997f, 100},
      {270, 1, 1e-5f, 0, 0, 50.49997f, 300},
      {0, 1, 1e-5f, 0, 0, 50, 300.49997f},  // a row: the huge step is across rows
  };
  for (const Placement& p : placements) {
    SCOPED_TRACE(testing::Message() << "rotation " << p.rotation << " scale " << p.sx << ", " << p.sy);
    SetDrawRotation(p.rotation);
    SetDrawScale(p.sx, p.sy);
    for (TImage* img : {patterned, plain, filtered}) SetSpriteHandle(img, p.hx, p.hy);

    ClearFrame();
    ClearCollisionLayers(0);
    SetBlendMode(BLEND_MASK);
    DrawImageFrame(patterned, p.x, p.y, 0);
    CollideSprite(patterned, p.x, p.y, 0, 0, 1, nullptr);
    const std::vector<std::uint32_t> masked(BackBuffer(), BackBuffer() + kDisplayWidth * kDisplayHeight);

    ClearFrame();
    DrawImageFrame(plain, p.x, p.y, 0);
    const int covered = LitPixels();
    ClearFrame();
    SetBlendMode(BLEND_ALPHA);
    DrawImageFrame(filtered, p.x, p.y, 0);
    int filteredLit = 0, wrongColour = 0;
    for (int i = 0; i < kDisplayWidth * kDisplayHeight; ++i) {
      const std::uint32_t c = BackBuffer()[i] & 0xFFFFFFu;
      filteredLit += c != 0;
      wrongColour += c != 0 && c != 0xFFFFFFu;
    }
    EXPECT_EQ(filteredLit, covered) << "filtering covers the same pixels";
    EXPECT_EQ(wrongColour, 0);

    SetDrawRotation(0);
    SetDrawScale(1, 1);
    int mismatches = 0;
    for (int y = 0; y < kDisplayHeight; ++y) {
      for (int x = 0; x < kDisplayWidth; ++x) {
        const bool drawn = (masked[static_cast<std::size_t>(y) * kDisplayWidth + x] & 0xFFFFFFu) != 0;
        if (!drawn && (x < p.x - 40 || x > p.x + 40 || y < p.y - 40 || y > p.y + 40)) continue;
        if (drawn != Hit(static_cast<float>(x), static_cast<float>(y), 1, 1) && ++mismatches <= 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") drawn " << drawn;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GE(covered, 1);
  }
}

}  // namespace
