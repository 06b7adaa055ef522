#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/collision.h"
#include "engine/display.h"
#include "engine/image.h"
#include "support/engine_fixture.h"

namespace {

class Collision : public EngineTest {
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

// Tags as small integers, for readable expectations.
void* Tag(std::intptr_t n) { return reinterpret_cast<void*>(n); }
std::vector<std::intptr_t> Ids(const CollisionTags& tags) {
  std::vector<std::intptr_t> ids;
  for (void* t : tags) ids.push_back(reinterpret_cast<std::intptr_t>(t));
  return ids;
}

bool Hit(float x, float y, float w, float h, int mask = 1) { return !CollideRect(x, y, w, h, mask, 0, nullptr).empty(); }

// A one-frame image from rows of characters: '#' opaque, 'h' alpha 128,
// 'l' alpha 127, '.' transparent.
TImage* Picture(const std::vector<std::string>& rows) {
  const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
  std::vector<std::uint32_t> px;
  for (const std::string& r : rows) {
    for (char c : r) {
      px.push_back(c == '#' ? 0xFFFFFFFFu : c == 'h' ? 0x80FFFFFFu : c == 'l' ? 0x7FFFFFFFu : 0x00FFFFFFu);
    }
  }
  return ImageFromPixels(px.data(), w, h, true, w, h, 0, 1, 0);
}

TEST_F(Collision, RectanglesMeetOnWholePixelsWhoseCentresBothCover) {
  CollideRect(10, 10, 10, 10, 0, 1, Tag(1));  // pixels 10..19 x 10..19
  struct Case {
    float x, y, w, h;
    bool hit;
  };
  const Case cases[] = {
      {0, 0, 10, 10, false},      // touches the corner only
      {0, 0, 10.6f, 10.6f, true},  // reaches pixel (10, 10)'s centre
      {19.4f, 12, 5, 1, true},    // covers pixel 19 (centre 19.5)
      {19.6f, 12, 5, 1, false},   // starts past pixel 19's centre
      {20, 10, 5, 10, false},     // edge to edge
      {12, 12, 2, 2, true},       // inside
      {5, 5, 30, 30, true},       // around
      {15, 15, 0, 5, false},      // no width: covers nothing
      {21, 15, -1.6f, 1, true},   // a negative width reaches to the left, over pixel 19
      {15, 9, 1, -3, false},      // negative height, above
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hit(c.x, c.y, c.w, c.h), c.hit) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
}

TEST_F(Collision, TagsComeLayerByLayerNewestFirstAndShapesAreStoredAfterTheTest) {
  CollideRect(0, 0, 50, 50, 0, 1 << 3, Tag(1));
  CollideRect(0, 0, 50, 50, 0, 1 << 3, Tag(2));
  CollideRect(0, 0, 50, 50, 0, (1 << 0) | (1 << 31), Tag(3));  // in two layers
  CollideRect(0, 0, 50, 50, 0, 1 << 5, nullptr);                // null tags are reported too
  CollideRect(0, 0, 50, 50, 0, 1 << 0, Tag(4));

  EXPECT_EQ(Ids(CollideRect(10, 10, 2, 2, -1, 0, nullptr)), (std::vector<std::intptr_t>{4, 3, 2, 1, 0, 3}));
  EXPECT_EQ(Ids(CollideRect(10, 10, 2, 2, 1 << 3, 0, nullptr)), (std::vector<std::intptr_t>{2, 1}));
  EXPECT_EQ(Ids(CollideRect(10, 10, 2, 2, INT_MIN, 0, nullptr)), (std::vector<std::intptr_t>{3}));  // layer 31
  EXPECT_TRUE(CollideRect(10, 10, 2, 2, 1 << 7, 0, nullptr).empty());

  // A shape tests before it is stored, so it never meets itself; the next test sees it.
  EXPECT_TRUE(CollideRect(100, 100, 5, 5, 1 << 9, 1 << 9, Tag(9)).empty());
  EXPECT_EQ(Ids(CollideRect(100, 100, 5, 5, 1 << 9, 1 << 9, Tag(10))), (std::vector<std::intptr_t>{9}));
}

TEST_F(Collision, WriteMaskZeroStoresNothing) {
  CollideRect(0, 0, 10, 10, 0, 1, Tag(1));
  EXPECT_TRUE(CollideRect(20, 0, 10, 10, 1, 0, Tag(2)).empty());
  EXPECT_EQ(Ids(CollideRect(0, 0, 40, 10, 1, 0, Tag(3))), (std::vector<std::intptr_t>{1}));  // only the first
}

TEST_F(Collision, ClearingEmptiesTheLayersOfTheMaskOrAllForZero) {
  for (int layer = 0; layer < 32; ++layer) CollideRect(0, 0, 10, 10, 0, 1 << layer, Tag(layer + 1));
  ClearCollisionLayers((1 << 2) | (1 << 30));
  const CollisionTags left = CollideRect(0, 0, 10, 10, -1, 0, nullptr);
  EXPECT_EQ(left.size(), 30u);
  for (std::intptr_t id : Ids(left)) EXPECT_TRUE(id != 3 && id != 31) << id;

  ClearCollisionLayers(0);
  EXPECT_TRUE(CollideRect(0, 0, 10, 10, -1, 0, nullptr).empty());
}

TEST_F(Collision, PartialClearsOverManyFramesKeepTheSurvivors) {
  CollideRect(0, 0, 4, 4, 0, 1 << 1, Tag(7));  // stays for good
  for (int frame = 0; frame < 3000; ++frame) {
    ClearCollisionLayers(1 << 8);
    CollideRect(50, 50, 4, 4, 0, 1 << 8, Tag(frame));
    CollideRect(60, 60, 4, 4, 0, 1 << 8, Tag(frame + 100000));
  }
  EXPECT_EQ(Ids(CollideRect(0, 0, 100, 100, -1, 0, nullptr)), (std::vector<std::intptr_t>{7, 102999, 2999}));
}

TEST_F(Collision, ImagesAreSolidOnlyWhereAlphaReachesOneHalf) {
  // Two frames whose rectangles overlap in the middle column, where one is
  // faint (alpha 127) and the other transparent: no contact.
  TImage* left = Picture({"##l", "##l", "##l"});
  TImage* right = Picture({".##", ".##", ".##"});
  CollideSprite(left, 100, 100, 0, 0, 1, Tag(1));
  EXPECT_TRUE(CollideSprite(right, 102, 100, 0, 1, 0, nullptr).empty());
  EXPECT_FALSE(CollideSprite(right, 99, 100, 0, 1, 0, nullptr).empty());  // now '#' over '#'

  // Alpha 128 is solid, 127 is not.
  ClearCollisionLayers(0);
  TImage* edge = Picture({"hl"});
  CollideSprite(edge, 10, 10, 0, 0, 1, nullptr);
  EXPECT_TRUE(Hit(10, 10, 1, 1));
  EXPECT_FALSE(Hit(11, 10, 1, 1));

  // The frame asked for is the one tested; bad images and frames do nothing.
  std::vector<std::uint32_t> strip = {0xFF000000u, 0};
  TImage* two = ImageFromPixels(strip.data(), 2, 1, true, 1, 1, 0, 2, 0);
  EXPECT_FALSE(CollideSprite(two, 10, 10, 0, 1, 0, nullptr).empty());
  EXPECT_TRUE(CollideSprite(two, 10, 10, 1, 1, 0, nullptr).empty());
  EXPECT_TRUE(CollideSprite(two, 10, 10, 2, 1, 1, nullptr).empty());
  EXPECT_TRUE(CollideSprite(nullptr, 10, 10, 0, 1, 1, nullptr).empty());
}

TEST_F(Collision, PlacementFollowsHandleOriginRotationAndScale) {
  // A 4 x 2 bar with its handle at its left end's middle.
  TImage* bar = Picture({"####", "####"});
  SetSpriteHandle(bar, 0, 1);
  SetDrawOrigin(-300, 5);
  SetDrawRotation(90);  // clockwise: the bar hangs down from the anchor
  CollideSprite(bar, 400, 100, 0, 0, 1, Tag(1));
  SetDrawRotation(0);
  SetDrawOrigin(0, 0);
  // Anchor (100, 105); the bar covers x 99..100, y 105..108.
  EXPECT_TRUE(Hit(99, 108, 1, 1));
  EXPECT_TRUE(Hit(100, 105, 1, 1));
  EXPECT_FALSE(Hit(101, 106, 1, 1));
  EXPECT_FALSE(Hit(99, 109, 1, 1));
  EXPECT_FALSE(Hit(99, 104, 1, 1));

  // Scale doubles it; a zero scale covers nothing and stores nothing useful.
  ClearCollisionLayers(0);
  SetDrawScale(2, 2);
  CollideSprite(bar, 10, 10, 0, 0, 1, nullptr);
  SetDrawScale(0, 1);
  EXPECT_TRUE(CollideSprite(bar, 10, 10, 0, 1, 1, nullptr).empty());
  SetDrawScale(1, 1);
  EXPECT_TRUE(Hit(17, 11, 1, 1));
  EXPECT_FALSE(Hit(18, 11, 1, 1));
  EXPECT_TRUE(Hit(10, 8, 1, 1));
  EXPECT_FALSE(Hit(10, 7, 1, 1));
}

TEST_F(Collision, ThePlayFieldBeyondTheDisplayCollidesToo) {
  // The level image at scale 2 spans 960 pixels; with the field scrolled
  // fully right, it covers display x -320..639.
  std::vector<std::string> level(6, std::string(480, '.'));
  level[5] = std::string(480, '#');  // floor, display rows 10 and 11
  TImage* img = Picture(level);
  SetDrawScale(2, 2);
  SetDrawOrigin(-320, 0);
  CollideSprite(img, 0, 0, 0, 0, 1, nullptr);
  SetDrawScale(1, 1);
  EXPECT_TRUE(Hit(900, 10, 4, 4));   // display x 580
  EXPECT_FALSE(Hit(900, 5, 4, 4));   // above the floor
  EXPECT_TRUE(Hit(958, 10, 4, 4));   // the last two columns
  EXPECT_FALSE(Hit(960, 10, 4, 4));  // past the image's right end
  SetDrawOrigin(0, 0);
  EXPECT_TRUE(Hit(-300, 10, 4, 4));  // left of the display
  EXPECT_FALSE(Hit(645, 10, 4, 4));
}

// The pixels DrawImageFrame writes in mask mode are exactly the pixels at which
// the same placement is solid for the collision layers.
TEST_F(Collision, SolidPixelsMatchWhatDrawingWrites) {
  std::vector<std::string> rows;
  for (int y = 0; y < 13; ++y) {
    std::string r;
    for (int x = 0; x < 17; ++x) r.push_back(((x * 7 + y * 3) % 5 < 3 || x == 0 || y == 12) ? '#' : '.');
    rows.push_back(r);
  }
  rows[4][6] = 'h';
  rows[5][6] = 'l';
  TImage* img = Picture(rows);
  SetSpriteHandle(img, 5.5f, 3.25f);
  struct Placement {
    float rotation, sx, sy, ox, oy, x, y;
  };
  const Placement placements[] = {
      {33, 1.7f, 2.3f, 12.5f, -7, 200, 210},
      {-120, 0.6f, 0.45f, 0, 0, 321.3f, 99.8f},
      {0, 2, 2, -320, 0, 700, 300},
      {90, -1.5f, 1, 3, 4, 150.5f, 150.5f},
      {200, 3.1f, 1.2f, -0.25f, 0.75f, 400, 380},
  };
  for (const Placement& p : placements) {
    ClearFrame();
    ClearCollisionLayers(0);
    SetBlendMode(BLEND_MASK);
    SetDrawRotation(p.rotation);
    SetDrawScale(p.sx, p.sy);
    SetDrawOrigin(p.ox, p.oy);
    DrawImageFrame(img, p.x, p.y, 0);
    CollideSprite(img, p.x, p.y, 0, 0, 1, nullptr);
    SetDrawRotation(0);
    SetDrawScale(1, 1);
    const int ax = static_cast<int>(p.x + p.ox), ay = static_cast<int>(p.y + p.oy);
    int lit = 0, mismatches = 0;
    for (int y = std::max(0, ay - 60); y < std::min(kDisplayHeight, ay + 60); ++y) {
      for (int x = std::max(0, ax - 60); x < std::min(kDisplayWidth, ax + 60); ++x) {
        const bool drawn = Pixel(x, y) != 0;
        lit += drawn;
        const bool solid = Hit(static_cast<float>(x) - p.ox, static_cast<float>(y) - p.oy, 1, 1);
        if (drawn != solid && ++mismatches <= 5) {
          ADD_FAILURE() << "rotation " << p.rotation << " scale " << p.sx << "," << p.sy << ": pixel (" << x << ", "
                        << y << ") drawn " << drawn << " solid " << solid;
        }
      }
    }
    EXPECT_GT(lit, 20) << "rotation " << p.rotation;  // the placement is on the display
    EXPECT_EQ(mismatches, 0) << "rotation " << p.rotation;
    SetDrawOrigin(0, 0);
  }
}

}  // namespace
