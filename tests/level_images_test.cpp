// Every level record against its level image: rocks start in open space, the
// player stands on ground, bouncers have room, scenery cells lie in open space,
// placed items and teleporter pads can be reached on foot, every way under
// scenery that is open at both ends lets the player through, and the start
// does not box him in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <queue>
#include <string>
#include <vector>

#include "engine/embedded.h"
#include "engine/png.h"
#include "levels/level_script.h"

namespace {

constexpr int kFieldW = 960, kFieldH = 480;
// The player's box, x-20..x+19 by y-50..y+17 (y is 18 above the surface he stands on).
constexpr int kBoxW = 40, kBoxH = 68;

struct Rock {
  int x, y, size;
};
struct Bouncer {
  int x, y, speed;
};
struct CellEntry {
  int kind;  // 1 block, 2 marked block, 4 barrier, 8 spike
  int col, row;
};
struct Item {
  int kind;
  float col;
  int row;
};

struct LevelRecord {
  int number = 0;
  std::string image;
  std::vector<Rock> rocks;
  std::vector<Bouncer> bouncers;
  std::vector<CellEntry> cells;
  std::vector<Item> items;
  bool teleport = false;
  float pads[4] = {};
  int playerX = 480, playerY = 446;
};

// Reads the thirty records the way the loader does.
std::vector<LevelRecord> ReadRecords() {
  std::vector<LevelRecord> out;
  ScriptCursor c;
  c.Seek(kLevelSectionStart);
  for (int n = 1; n <= kLevelCount; ++n) {
    LevelRecord r;
    std::string name = c.ReadText();
    r.number = std::atoi(name.substr(name.size() - 2).c_str());
    r.image = c.ReadText();
    for (std::string k = c.ReadText(); k != "end" && !c.pastEnd; k = c.ReadText()) {
      if (k == "rock") {
        Rock rock{c.ReadWhole(), c.ReadWhole(), 0};
        c.ReadWhole(), c.ReadWhole();
        rock.size = c.ReadWhole();
        r.rocks.push_back(rock);
      } else if (k == "bouncer") {
        int x = c.ReadWhole(), y = c.ReadWhole(), s = c.ReadWhole();
        r.bouncers.push_back({x, y, s});
      } else if (k == "blocks" || k == "blocks2" || k == "barrier" || k == "spikes") {
        int kind = k == "blocks" ? 1 : k == "blocks2" ? 2 : k == "barrier" ? 4 : 8;
        for (;;) {
          int col = c.ReadWhole(), row = c.ReadWhole();
          if (col >= 255) break;
          r.cells.push_back({kind, col, row});
        }
      } else if (k == "item") {
        int kind = c.ReadWhole();
        float col = c.ReadReal();
        r.items.push_back({kind, col, c.ReadWhole()});
      } else if (k == "teleport") {
        r.teleport = true;
        for (float& v : r.pads) v = c.ReadReal();
      } else if (k == "player") {
        r.playerX = c.ReadWhole();
        r.playerY = c.ReadWhole();
      } else if (k == "time") {
        c.ReadWhole();
      } else if (k == "bonuses") {
        c.ReadText();
      }
    }
    out.push_back(r);
  }
  return out;
}

bool LoadLevelImage(const std::string& name, DecodedPng& png) {
  std::vector<std::uint8_t> bytes;
  return ReadWholeFile("incbin::levels\\" + name, bytes) && DecodePng(bytes, png);
}

// Play-field occupancy with fast box queries (summed-area table).
class Field {
 public:
  explicit Field(std::vector<std::uint8_t> solid) : solid_(std::move(solid)), sum_((kFieldW + 1) * (kFieldH + 1), 0) {
    for (int y = 0; y < kFieldH; ++y)
      for (int x = 0; x < kFieldW; ++x)
        sum_[(y + 1) * (kFieldW + 1) + x + 1] = solid_[y * kFieldW + x] + sum_[y * (kFieldW + 1) + x + 1] +
                                                sum_[(y + 1) * (kFieldW + 1) + x] - sum_[y * (kFieldW + 1) + x];
  }
  bool Solid(int x, int y) const {
    if (x < 0 || y < 0 || x >= kFieldW || y >= kFieldH) return true;
    return solid_[y * kFieldW + x] != 0;
  }
  // Solid pixels in [x0, x1] x [y0, y1]; outside the field counts as solid.
  int Count(int x0, int y0, int x1, int y1) const {
    if (x0 < 0 || y0 < 0 || x1 >= kFieldW || y1 >= kFieldH) return 1;
    return sum_[(y1 + 1) * (kFieldW + 1) + x1 + 1] - sum_[y0 * (kFieldW + 1) + x1 + 1] -
           sum_[(y1 + 1) * (kFieldW + 1) + x0] + sum_[y0 * (kFieldW + 1) + x0];
  }

 private:
  std::vector<std::uint8_t> solid_;
  std::vector<int> sum_;
};

// The image at scale 2 plus the record's cells. Spikes cover their cell and the one
// below. Kind-1 blocks can be left out (they can be shot away).
std::vector<std::uint8_t> Scenery(const DecodedPng& png, const LevelRecord& r, bool withBlocks, bool withSpikes = true) {
  std::vector<std::uint8_t> s(kFieldW * kFieldH, 0);
  for (int y = 0; y < kFieldH; ++y)
    for (int x = 0; x < kFieldW; ++x) s[y * kFieldW + x] = (png.argb[(y / 2) * png.width + x / 2] & 0xFFFFFF) != 0;
  for (const CellEntry& c : r.cells) {
    if (c.kind == 1 && !withBlocks) continue;
    if (c.kind == 8 && !withSpikes) continue;
    const int rows = c.kind == 8 ? 2 : 1;
    for (int y = c.row * 16 - 16; y < c.row * 16 - 16 + 16 * rows && y < kFieldH; ++y)
      for (int x = c.col * 32 - 32; x < c.col * 32; ++x) s[y * kFieldW + x] = 1;
  }
  return s;
}

// Where the player can walk and jump to, as standing spots (x on a 4-pixel step,
// y the player's reference height; the feet box is x-20..x+19, y-50..y+17).
class Reach {
 public:
  Reach(const Field& field, const Field& spikes) : f_(field), spikes_(spikes) {}

  bool Free(int x, int y) const { return f_.Count(x - 20, y - 50, x + 19, y + 17) == 0; }
  bool Supported(int x, int y) const { return f_.Count(x - 20, y + 18, x + 19, y + 18) > 0; }
  bool Deadly(int x, int y) const { return spikes_.Count(x - 20, y + 18, x + 19, y + 18) > 0; }

  // Falls from (x, y) to the first spot with ground under it; -1 when blocked.
  int Land(int x, int y) const {
    if (!Free(x, y)) return -1;
    while (!Supported(x, y)) {
      ++y;
      if (!Free(x, y)) return -1;
    }
    return y;
  }

  void Explore(int startX, int startY, const LevelRecord& r) {
    std::queue<std::pair<int, int>> todo;
    auto visit = [&](int x, int y) {
      if (y < 0 || Deadly(x, y) || seen_.count({x, y})) return;
      seen_.insert({{x, y}, true});
      todo.push({x, y});
    };
    // A start sunk 2 pixels into its ground (level 25's block row) stands on it.
    visit(startX, Land(startX, Free(startX, startY) ? startY : startY - 2));
    while (!todo.empty()) {
      auto [x, y] = todo.front();
      todo.pop();
      for (int dir : {-4, 4}) {
        int nx = x + dir;
        // Walk, climbing steps of 2 pixels, or walk off an edge and fall.
        if (Free(nx, y)) visit(nx, Land(nx, y));
        else if (Free(nx, y - 2)) visit(nx, Land(nx, y - 2));
      }
      // Jumps: straight up by h, across, then down to a landing spot.
      for (int h = 8; h <= 104; h += 8) {
        if (!Free(x, y - h)) break;
        for (int dir : {-4, 4})
          for (int nx = x + dir; std::abs(nx - x) <= 128 && Free(nx, y - h); nx += dir) visit(nx, Land(nx, y - h));
      }
      // Teleporter pads send the player beside the other pad.
      if (r.teleport) {
        const float ax = r.pads[0] * 32 - 16, ay = r.pads[1] * 16, bx = r.pads[2] * 32 - 16, by = r.pads[3] * 16;
        auto near = [&](float px, float py) { return std::fabs(px - x) < 25 && std::fabs(py - (y - 20)) < 50; };
        if (near(ax, ay)) pads_ |= 1, visit(static_cast<int>(bx) + 28, Land(static_cast<int>(bx) + 28, static_cast<int>(by - 8)));
        if (near(bx, by)) pads_ |= 2, visit(static_cast<int>(ax) + 28, Land(static_cast<int>(ax) + 28, static_cast<int>(ay - 8)));
      }
    }
  }
  // Whether the player can get to stand on the surface at (x, surfaceY).
  bool StandsOn(int x, int surfaceY) const {
    for (int dx = -2; dx <= 2; ++dx)
      if (seen_.count({x + dx, surfaceY - 18})) return true;
    return false;
  }
  bool Reaches(int ix, int iy) const {
    for (const auto& [p, v] : seen_)
      if (std::abs(p.first - ix) < 40 && std::abs(p.second - iy) < 45) return true;
    return false;
  }
  int pads() const { return pads_; }

 private:
  const Field& f_;
  const Field& spikes_;
  std::map<std::pair<int, int>, bool> seen_;
  int pads_ = 0;
};

// Ways under scenery. A floor is a run of surfaces (solid with open space above,
// not spikes) from column to column, taking steps of up to 2 pixels as the player
// does. Where something hangs lower over a floor than the player is tall, and the
// floor goes on under full headroom at both ends of that stretch, the opening reads
// as a way through but stops him. Stretches that end at a wall or an edge are nooks
// and ledges' undersides, and read as such. Only floors he can reach are looked at,
// and blocks that can be shot away are left out: he can clear them.
void CheckLowWays(const Field& all, const Field& spikes, const Reach& reach, const std::function<void(std::string)>& fail) {
  struct Surface {
    int y, headroom;
    bool taken = false;
  };
  std::vector<std::vector<Surface>> columns(kFieldW);
  for (int x = 0; x < kFieldW; ++x)
    for (int y = 1; y < kFieldH; ++y)
      if (all.Solid(x, y) && !all.Solid(x, y - 1) && !spikes.Solid(x, y)) {
        int h = 0;
        while (!all.Solid(x, y - 1 - h)) ++h;
        columns[x].push_back({y, h});
      }
  for (int x0 = 0; x0 < kFieldW; ++x0)
    for (Surface& first : columns[x0]) {
      if (first.taken) continue;
      std::vector<const Surface*> run;
      bool reached = false;
      for (Surface* s = &first; s != nullptr;) {
        s->taken = true;
        reached = reached || reach.StandsOn(x0 + static_cast<int>(run.size()), s->y);
        run.push_back(s);
        const int x = x0 + static_cast<int>(run.size());
        Surface* next = nullptr;
        if (x < kFieldW)
          for (Surface& t : columns[x])
            if (!t.taken && std::abs(t.y - s->y) <= 2) {
              next = &t;
              break;
            }
        s = next;
      }
      if (!reached) continue;
      for (std::size_t a = 0; a < run.size();) {
        if (run[a]->headroom >= kBoxH) {
          ++a;
          continue;
        }
        std::size_t b = a;
        int lowest = kBoxH;
        for (; b < run.size() && run[b]->headroom < kBoxH; ++b) lowest = std::min(lowest, run[b]->headroom);
        if (a > 0 && b < run.size())
          fail("the way under scenery at x " + std::to_string(x0 + static_cast<int>(a)) + ".." +
               std::to_string(x0 + static_cast<int>(b) - 1) + " (floor y " + std::to_string(run[a]->y) + ") is " +
               std::to_string(lowest) + " pixels high, lower than the player's " + std::to_string(kBoxH));
        a = b;
      }
    }
}

// The start must not box the player in: walking each way (climbing 2-pixel steps,
// going down small ones) he gets at least his own width before scenery stops him,
// unless an edge comes first.
void CheckRoomAtStart(const Reach& reach, int startX, int startY, const std::function<void(std::string)>& fail) {
  for (int dir : {-1, 1}) {
    int x = startX, y = startY;
    for (;;) {
      int ny = reach.Free(x + dir, y) ? reach.Land(x + dir, y) : reach.Free(x + dir, y - 2) ? reach.Land(x + dir, y - 2) : -1;
      if (ny < 0) {
        if (std::abs(x - startX) < kBoxW)
          fail(std::string("walking ") + (dir < 0 ? "left" : "right") + " from the start, scenery stops the player after " +
               std::to_string(std::abs(x - startX)) + " pixels");
        break;
      }
      if (ny > y + 2) break;  // an edge to step off
      x += dir;
      y = ny;
    }
  }
}

const float kRockScale[5] = {0, 1.0f, 0.8f, 0.55f, 0.29f};

// Everything wrong with one record on its image, one line per problem.
std::vector<std::string> CheckLevel(const LevelRecord& r, const DecodedPng& png) {
  std::vector<std::string> problems;
  auto fail = [&](std::string s) { problems.push_back("level " + std::to_string(r.number) + ": " + s); };
  if (png.width != 480 || png.height != 240) {
    fail("image is not 480 x 240");
    return problems;
  }
  // The frame: columns 1 and 30, rows 1 and 30, except the corner cells.
  auto imageSolid = [&](int x, int y) { return (png.argb[y * png.width + x] & 0xFFFFFF) != 0; };
  for (int y = 8; y < 232; ++y)
    for (int x : {0, 15, 464, 479})
      if (!imageSolid(x, y)) return fail("frame column open at image pixel " + std::to_string(x) + "," + std::to_string(y)), problems;
  for (int x = 16; x < 464; ++x)
    for (int y : {0, 7, 232, 239})
      if (!imageSolid(x, y)) return fail("frame row open at image pixel " + std::to_string(x) + "," + std::to_string(y)), problems;

  const Field all(Scenery(png, r, true));
  std::vector<std::uint8_t> spikeMap(kFieldW * kFieldH, 0);
  for (const CellEntry& c : r.cells)
    if (c.kind == 8)
      for (int y = c.row * 16 - 16; y < c.row * 16 + 16 && y < kFieldH; ++y)
        for (int x = c.col * 32 - 32; x < c.col * 32; ++x) spikeMap[y * kFieldW + x] = 1;
  const Field spikes(spikeMap);

  // Scenery cells lie in open space of the image (and do not overlap the frame).
  const Field image(Scenery(png, LevelRecord{}, false));
  for (const CellEntry& c : r.cells)
    if (image.Count(c.col * 32 - 32, c.row * 16 - 16, c.col * 32 - 1, c.row * 16 - 1) > 0)
      fail("cell " + std::to_string(c.col) + "," + std::to_string(c.row) + " (kind " + std::to_string(c.kind) + ") is inside the image's scenery");

  // Rocks: the whole disc of diameter trunc(scale * 110) is clear.
  for (const Rock& rock : r.rocks) {
    if (rock.size < 1 || rock.size > 4) {
      fail("rock of size " + std::to_string(rock.size));
      continue;
    }
    const int d = static_cast<int>(kRockScale[rock.size] * 110);
    const float rad = d / 2.0f;
    bool clear = true;
    for (int y = static_cast<int>(rock.y - rad); y <= rock.y + rad && clear; ++y)
      for (int x = static_cast<int>(rock.x - rad); x <= rock.x + rad; ++x)
        if (std::hypot(x + 0.5f - rock.x, y + 0.5f - rock.y) <= rad && all.Solid(x, y)) {
          clear = false;
          break;
        }
    if (!clear) fail("rock at " + std::to_string(rock.x) + "," + std::to_string(rock.y) + " overlaps scenery");
  }

  // The player's start: the box is free (the feet may sink 2 pixels into the
  // surface, as at the block row of level 25) and ground lies a few pixels below.
  const int px = r.playerX, py = r.playerY;
  if (all.Count(px - 20, py - 50, px + 19, py + 15) > 0) fail("player start overlaps scenery");
  int ground = -1;
  for (int y = py + 16; y <= py + 26; ++y)
    if (all.Count(px - 20, y, px + 19, y) > 0) {
      ground = y;
      break;
    }
  if (ground < 0) fail("player start has no ground within a few pixels below");
  else if (spikes.Count(px - 20, ground, px + 19, ground) > 0) fail("player starts on spikes");

  // Bouncers: their 33 x 33 box is free and the lane is open ahead of them.
  for (const Bouncer& b : r.bouncers) {
    if (all.Count(b.x - 16, b.y - 16, b.x + 16, b.y + 16) > 0)
      fail("bouncer at " + std::to_string(b.x) + "," + std::to_string(b.y) + " starts inside scenery");
    else {
      const int ahead = b.speed > 0 ? b.x + 16 + 48 : b.x - 16 - 48;
      if (all.Count(std::min(b.x, ahead), b.y - 16, std::max(b.x, ahead), b.y + 16) > 0)
        fail("bouncer at " + std::to_string(b.x) + "," + std::to_string(b.y) + " has no lane ahead");
    }
  }

  // Reachability on foot from the start, with every block in place.
  // Spikes are solid to walk against but deadly to stand on.
  Reach reach(all, spikes);
  reach.Explore(px, py, r);
  CheckLowWays(Field(Scenery(png, r, false)), spikes, reach, fail);
  if (ground >= 0) CheckRoomAtStart(reach, px, ground - 18, fail);
  for (const Item& it : r.items) {
    const int ix = static_cast<int>(it.col * 32 - 16), iy = it.row * 16;
    if (all.Count(ix - 14, iy - 14, ix + 13, iy + 13) > 0) {
      fail("item " + std::to_string(it.kind) + " starts inside scenery");
      continue;
    }
    // The item falls onto whatever is below; shooting the destructible blocks
    // under it lets it fall further. Any of those resting places will do.
    std::vector<std::uint8_t> s = Scenery(png, r, true);
    bool reachable = false;
    for (int guard = 0; guard < 64 && !reachable; ++guard) {
      Field f(s);
      int y = iy;
      while (f.Count(ix - 14, y - 14 + 1, ix + 13, y + 13 + 1) == 0) ++y;
      if (reach.Reaches(ix, y)) reachable = true;
      // Remove the kind-1 block it rests on, if any, and let it fall again.
      bool removed = false;
      for (const CellEntry& c : r.cells)
        if (c.kind == 1 && ix + 13 >= c.col * 32 - 32 && ix - 14 < c.col * 32 && y + 14 >= c.row * 16 - 16 && y + 14 < c.row * 16) {
          for (int yy = c.row * 16 - 16; yy < c.row * 16; ++yy)
            for (int xx = c.col * 32 - 32; xx < c.col * 32; ++xx) s[yy * kFieldW + xx] = 0;
          removed = true;
        }
      if (!removed) break;
      // The image under a removed block may still hold it.
      std::vector<std::uint8_t> img = Scenery(png, LevelRecord{}, false);
      for (std::size_t i = 0; i < s.size(); ++i) s[i] |= img[i];
    }
    if (!reachable) fail("item " + std::to_string(it.kind) + " at column " + std::to_string(it.col) + " cannot be reached");
  }
  if (r.teleport && reach.pads() != 3) fail("a teleporter pad cannot be reached");
  return problems;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

class LevelImages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterBuiltinEmbeddedFiles(); }
};

TEST_F(LevelImages, EveryLevelsEntriesWorkOnItsImage) {
  for (const LevelRecord& r : ReadRecords()) {
    DecodedPng png;
    ASSERT_TRUE(LoadLevelImage(r.image, png)) << r.image;
    auto problems = CheckLevel(r, png);
    EXPECT_TRUE(problems.empty()) << Join(problems);
  }
}

// The check itself must catch broken levels: each case breaks one record.
TEST_F(LevelImages, CheckRejectsBrokenRecords) {
  const auto records = ReadRecords();
  struct Case {
    const char* what;
    int level;
    void (*breakIt)(LevelRecord&);
    const char* expect;
  };
  const Case cases[] = {
      {"rock moved into the left wall", 1, [](LevelRecord& r) { r.rocks[0].x = 40; }, "rock at 40,80"},
      {"rock moved onto a ledge", 15, [](LevelRecord& r) { r.rocks[1].y = 300; }, "rock at 130,300"},
      {"player start in mid-air", 1, [](LevelRecord& r) { r.playerY = 300; }, "no ground"},
      {"player start on the spike floor", 15, [](LevelRecord& r) { r.playerX = 100, r.playerY = 430; }, "on spikes"},
      {"block inside the frame", 6, [](LevelRecord& r) { r.cells[0].col = 1; }, "is inside the image's scenery"},
      {"bouncer inside the floor", 8, [](LevelRecord& r) { r.bouncers[0].y = 460; }, "starts inside scenery"},
      {"item in the sealed chamber without the teleporter", 24,
       [](LevelRecord& r) {
         r.teleport = false;
         r.items.push_back({6, 15.5f, 10});
       },
       "cannot be reached"},
      {"a shelf of marked blocks 48 pixels over the floor", 1,
       [](LevelRecord& r) {
         for (int col = 5; col <= 9; ++col) r.cells.push_back({2, col, 26});
       },
       "is 48 pixels high, lower than the player's 68"},
      {"a pillar of marked blocks beside the start", 1,
       [](LevelRecord& r) {
         for (int row = 26; row <= 29; ++row) r.cells.push_back({2, 17, row});
       },
       "walking right from the start, scenery stops the player after 12 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LevelRecord r = records[c.level - 1];
    DecodedPng png;
    ASSERT_TRUE(LoadLevelImage(r.image, png));
    ASSERT_TRUE(CheckLevel(r, png).empty()) << "the unbroken record must pass first";
    c.breakIt(r);
    const std::string report = Join(CheckLevel(r, png));
    EXPECT_NE(report.find(c.expect), std::string::npos) << report;
  }
}

TEST_F(LevelImages, LevelImagesArePalettePngsOfTheFieldSize) {
  for (int n = 1; n <= 23; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "levels\\level-%02d.png", n);
    EmbeddedFile f = FindEmbeddedFile(name);
    if (n == 5) {
      EXPECT_FALSE(f.found) << "there is no level image 05";
      continue;
    }
    ASSERT_TRUE(f.found) << name;
    ASSERT_GT(f.bytes.size(), 26u);
    EXPECT_EQ(f.bytes[25], 3) << name << ": colour type must be palette";
    DecodedPng png;
    ASSERT_TRUE(DecodePng(f.bytes, png)) << name;
    EXPECT_EQ(png.width, 480);
    EXPECT_EQ(png.height, 240);
  }
}

}  // namespace
