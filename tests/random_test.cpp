/*
 * Tests the seeded generator against fixed sequences: integer draws with bounds given in either
 * order, real draws in either order, seeds that fall back to the same state as seed 4660, and many
 * draws held within their ranges. The generator state is global, so each test seeds it before
 * drawing and the order in which tests run does not matter.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/random.h"

// Expected values come from a separate model of the generator that multiplies
// modulo 2^31 - 1 with big integers rather than by Schrage's decomposition.

TEST(Random, IntegerDrawsMatchTheModel) {
  // Each case seeds afresh, so its expected list does not depend on what earlier cases drew.
  struct Case {
    int seed, lo, hi;
    std::vector<int> expected;
  };
  // The last case spans the whole int range, so the draw has to cope with a width of 2^32 values
  // and gives results of both signs.
  const Case cases[] = {
      {12345, 1, 6, {1, 5, 4, 4, 2, 6, 4, 6, 2, 3}},
      {12345, 6, 1, {1, 5, 4, 4, 2, 6, 4, 6, 2, 3}},  // bounds in either order
      {-7, -100, 100, {100, 14, 54, 28, 38}},         // seed masked to 0x7FFFFFF9
      {0x7FFFFFFE, INT_MIN, INT_MAX, {2147097493, 406259149, -1596966809}},
  };
  for (const Case& c : cases) {
    SeedRandom(c.seed);
    std::vector<int> got;
    for (std::size_t i = 0; i < c.expected.size(); ++i) got.push_back(RandomInt(c.lo, c.hi));
    EXPECT_EQ(got, c.expected) << "seed " << c.seed << " range " << c.lo << ".." << c.hi;
  }
}

// The same seed gives the same three values whichever bound comes first, and each lies within
// -2.5..4.0.
TEST(Random, RealDrawsMatchTheModelInEitherOrder) {
  const double expected[] = {-2.442141772258848, -1.6183939277572401, -0.4820231589565229};
  SeedRandom(99);
  for (double e : expected) EXPECT_DOUBLE_EQ(RandomReal(-2.5, 4.0), e);
  SeedRandom(99);
  for (double e : expected) EXPECT_DOUBLE_EQ(RandomReal(4.0, -2.5), e);

  // The raw draw of the default state (RandomReal(0, 1)).
  SeedRandom(0x1234);
  // Seed 0x1234 equals 4660, the reference seed used by the fallback test below.
  EXPECT_DOUBLE_EQ(RandomReal(0, 1), 0.4189887270692887);
  EXPECT_DOUBLE_EQ(RandomReal(0, 1), 0.21256311710331344);
  EXPECT_DOUBLE_EQ(RandomReal(0, 1), 0.694284713397524);
}

TEST(Random, DegenerateSeedsFallBackToTheInitialState) {
  auto sequence = [](int seed) {
    SeedRandom(seed);
    std::vector<int> v;
    for (int i = 0; i < 8; ++i) v.push_back(RandomInt(0, 1000000));
    return v;
  };
  // Seeds 0, -1, INT_MAX and INT_MIN all give this sequence; 4661 must differ, so the fallback
  // does not simply ignore every seed.
  const std::vector<int> reference = sequence(4660);
  for (int seed : {0, -1, INT_MAX, INT_MIN}) EXPECT_EQ(sequence(seed), reference) << "seed " << seed;
  EXPECT_NE(sequence(4661), reference);
}

// RandomInt(5, 1) must hit each of 1..5 at least once in 2000 draws, and the real draw stays
// within -1.0 up to but not including 3.0.
TEST(Random, DrawsStayInTheirRanges) {
  SeedRandom(2024);
  bool seen[5] = {};
  for (int i = 0; i < 2000; ++i) {
    const int v = RandomInt(5, 1);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 5);
    seen[v - 1] = true;
    EXPECT_EQ(RandomInt(7, 7), 7);
    const double r = RandomReal(3.0, -1.0);
    ASSERT_GE(r, -1.0);
    ASSERT_LT(r, 3.0);
  }
  for (bool s : seen) EXPECT_TRUE(s);
}
