// The light map: where light lands, how one pass spreads and fades it, and the
// image it writes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/image.h"
#include "support/engine_fixture.h"
#include "world/light_map.h"

namespace {

class LightMap : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    CreateLightMap();
  }
  static int GridRed(int i, int j) { return lightGrid[i][j][0]; }
  static std::uint32_t ImagePixel(int i, int j) { return ReadPixelAt(LockSpritePixels(lightImage, 0, 1, 0), i, j); }
};

TEST_F(LightMap, StartsDarkAndFullyTransparent) {
  for (int j = 0; j < kLightRows; ++j) {
    for (int i = 0; i < kLightColumns; ++i) ASSERT_EQ(ImagePixel(i, j), 0u) << i << "," << j;
  }
}

TEST_F(LightMap, LightLandsInTheCellOfItsPointAndOffTheGridIsIgnored) {
  const struct {
    int x, y, col, row;  // col -1: ignored
  } cases[] = {
      {0, 0, 1, 1},     {9, 9, 1, 1},      {10, 19, 2, 2},   {959, 479, 96, 48},
      {-5, -5, 1, 1},   {-19, 100, 0, 11}, {989, 489, 99, 49}, // the outer ring
      {-20, 100, -1, 0}, {990, 100, -1, 0}, {100, -20, -1, 0}, {100, 490, -1, 0},
      {-100000, 5, -1, 0}, {5, 2000000000, -1, 0},
  };
  for (const auto& c : cases) {
    std::memset(lightGrid, 0, sizeof lightGrid);
    AddLight(c.x, c.y, 7, 8, 9);
    int lit = 0;
    for (int i = 0; i < kLightColumns; ++i) {
      for (int j = 0; j < kLightRows; ++j) lit += lightGrid[i][j][0] != 0;
    }
    if (c.col < 0) {
      EXPECT_EQ(lit, 0) << c.x << "," << c.y;
      continue;
    }
    EXPECT_EQ(lit, 1) << c.x << "," << c.y;
    EXPECT_EQ(lightGrid[c.col][c.row][0], 7);
    EXPECT_EQ(lightGrid[c.col][c.row][1], 8);
    EXPECT_EQ(lightGrid[c.col][c.row][2], 9);
  }
  // Amounts add up, and saturate rather than wrap.
  std::memset(lightGrid, 0, sizeof lightGrid);
  AddLight(100, 100, 2000000000, 0, 0);
  AddLight(100, 100, 2000000000, 0, 0);
  EXPECT_EQ(lightGrid[11][11][0], 2147483647);
}

TEST_F(LightMap, APassRelaxesInPlaceSoLightRunsRightAndDownFurtherThanLeftAndUp) {
  // Cells are visited row by row, left to right, and each new value is
  // stored at once: cells after the light (right, below) already see its
  // faded value and pass it on in the same pass; cells before it (left,
  // above) only see its old value, one cell deep.
  AddLight(495, 245, 30000, 0, 0);  // cell (50, 25)
  DiffuseLight();
  EXPECT_EQ(GridRed(49, 25), 5940);  // before it: 30000 / 5.05
  EXPECT_EQ(GridRed(50, 24), 5940);
  EXPECT_EQ(GridRed(50, 25), 8293);  // (5940 + 5940 + 30000) / 5.05: left and up are new
  EXPECT_EQ(GridRed(51, 25), 1875);  // (8293 + 1176 from (51, 24)) / 5.05
  EXPECT_EQ(GridRed(50, 26), 1875);
  EXPECT_GT(GridRed(53, 25), 0) << "three cells right in one pass";
  EXPECT_GT(GridRed(50, 28), 0) << "three cells down in one pass";
  EXPECT_EQ(GridRed(48, 25), 0) << "two cells left: not yet";
  EXPECT_EQ(GridRed(50, 23), 0) << "two cells up: not yet";
  DiffuseLight();
  EXPECT_GT(GridRed(48, 25), 0);
  EXPECT_GT(GridRed(50, 23), 0);
  EXPECT_LT(GridRed(50, 25), 5940) << "and it fades";
}

TEST_F(LightMap, ThePicturePixelIsTheClampedLightWithHalfItsCappedSumAsAlpha) {
  AddLight(495, 245, 30000, 0, 0);
  AddLight(205, 105, 40, 60, -20);
  DiffuseLight();
  EXPECT_EQ(ImagePixel(50, 25), 0x7FFF0000u) << "alpha never beyond 127";
  const int r = lightGrid[21][11][0], g = lightGrid[21][11][1], b = lightGrid[21][11][2];
  ASSERT_EQ(r, 10);  // (7 + 7 + 40) / 5.05
  ASSERT_EQ(g, 16);
  ASSERT_EQ(b, -5);  // negative light: no blue, and it dims the alpha
  EXPECT_EQ(ImagePixel(21, 11), (static_cast<std::uint32_t>((10 + 16 - 5) / 2) << 24) | 0x0A1000u);
}

TEST_F(LightMap, TheOuterRingIsNeverRelaxedButFeedsItsNeighbours) {
  AddLight(-15, 245, 5050, 0, 0);   // column 0
  AddLight(985, 245, 0, 5050, 0);   // column 99
  AddLight(495, -15, 0, 0, 5050);   // row 0
  AddLight(495, 485, 5050, 0, 0);   // row 49
  for (int pass = 0; pass < 3; ++pass) DiffuseLight();
  EXPECT_EQ(lightGrid[0][25][0], 5050);
  EXPECT_EQ(lightGrid[99][25][1], 5050);
  EXPECT_EQ(lightGrid[50][0][2], 5050);
  EXPECT_EQ(lightGrid[50][49][0], 5050);
  EXPECT_GT(lightGrid[1][25][0], 0);
  EXPECT_GT(lightGrid[98][25][1], 0);
  EXPECT_GT(lightGrid[50][1][2], 0);
  EXPECT_GT(lightGrid[50][48][0], 0);
  EXPECT_EQ(ImagePixel(0, 25), 0u) << "the ring is not part of the picture";
  // A new game darkens the inner cells only.
  ClearInnerLight();
  EXPECT_EQ(lightGrid[1][25][0], 0);
  EXPECT_EQ(lightGrid[0][25][0], 5050);
}

TEST_F(LightMap, ABurstDiesAwayWithinSeconds) {
  AddLight(495, 245, 30000, 30000, 30000);
  int passes = 0;
  auto total = [] {
    long long sum = 0;
    for (int i = 1; i < kLightColumns - 1; ++i) {
      for (int j = 1; j < kLightRows - 1; ++j) sum += lightGrid[i][j][0];
    }
    return sum;
  };
  while (total() > 0 && passes < 2000) {
    DiffuseLight();
    ++passes;
  }
  EXPECT_GT(passes, 50);
  EXPECT_LT(passes, 1000) << "at 50 to 100 passes a second";
}

TEST_F(LightMap, DrawnTenTimesLargerAsAnAdditiveGlow) {
  AddLight(495, 245, 30000, 0, 0);
  DiffuseLight();
  SetDrawOrigin(-160, 0);
  SetDrawColour(0, 0, 80);
  SetBlendMode(BLEND_SOLID);
  FillRect(160, 0, 640, 480);  // a blue play-field
  DrawLightMap();
  // Cell (50, 25) covers play-field pixels 490..499 x 240..249, on screen
  // 330..339: red is added, the blue stays.
  EXPECT_GT(Red(335, 245), 100);  // at most half bright: alpha is at most 127
  EXPECT_GE(Blue(335, 245), 80);
  EXPECT_EQ(Red(100, 100), 0) << "far from the light nothing changes";
  EXPECT_EQ(Blue(100, 100), 80);
  EXPECT_EQ(CurrentDrawState().sx, 1.0f);
}

// The fade is done in integers; it must truncate exactly as dividing the sum by
// 5.05 in doubles does, over the whole range five ints can sum to: around every
// multiple of 101 (where the quotient is whole or nearly so), at the extremes,
// and at spread-out values between.
TEST(LightFade, MatchesTheDoubleDivisionItReplaces) {
  auto expected = [](long long sum) { return static_cast<int>(static_cast<double>(sum) / 5.05); };
  const long long kMax = 5LL * 2147483647LL, kMin = 5LL * -2147483648LL;
  std::vector<long long> sums = {kMax, kMax - 1, kMin, kMin + 1, 0};
  for (long long centre = -5050; centre <= 5050; centre += 101) {
    for (long long d = -2; d <= 2; ++d) sums.push_back(centre + d);
  }
  for (long long m = kMax / 101 * 101; m > 0; m = m / 7 / 101 * 101) {
    for (long long d = -1; d <= 1; ++d) {
      sums.push_back(m + d);
      sums.push_back(-m + d);
    }
  }
  for (long long s = kMin; s < kMax - 9999991; s += 9999991) sums.push_back(s);
  for (long long s : sums) ASSERT_EQ(FadedSum(s), expected(s)) << s;
}

}  // namespace
