// The level images: 480 x 240 palette pictures drawn at scale 2 over the 960 x 480
// play-field. Every non-black pixel is solid. Layouts are given in play-field
// pixels or grid cells (32 x 16 pixels, numbered from 1) and shaded as neon-edged
// hull plating, each image in its own colour theme.
#include <array>
#include <functional>

#include "assets.h"

namespace {

constexpr int kW = 480, kH = 240;

struct Theme {
  Rgb neon;     // lit edges
  Rgb metal;    // plating
  Rgb accent;   // lamps and hazard stripes
};

class Layout {
 public:
  std::vector<std::uint8_t> solid = std::vector<std::uint8_t>(kW * kH, 0);
  std::vector<std::uint8_t> lamp = std::vector<std::uint8_t>(kW * kH, 0);  // accent marks

  bool At(int x, int y) const {
    if (x < 0 || y < 0 || x >= kW || y >= kH) return true;
    return solid[y * kW + x] != 0;
  }
  // A solid rectangle in play-field pixels [x0, x1) x [y0, y1), corners rounded by
  // r image pixels.
  void Rect(int x0, int y0, int x1, int y1, float r = 2.5f) {
    float ix0 = x0 / 2.0f, iy0 = y0 / 2.0f, ix1 = x1 / 2.0f, iy1 = y1 / 2.0f;
    Vec2 c{(ix0 + ix1) / 2, (iy0 + iy1) / 2};
    float hx = (ix1 - ix0) / 2, hy = (iy1 - iy0) / 2;
    r = std::min({r, hx, hy});
    for (int y = std::max(0, static_cast<int>(iy0)); y < std::min(kH, static_cast<int>(std::ceil(iy1))); ++y)
      for (int x = std::max(0, static_cast<int>(ix0)); x < std::min(kW, static_cast<int>(std::ceil(ix1))); ++x)
        if (SdBox({x + 0.5f, y + 0.5f}, c, hx, hy, r) < 0) solid[y * kW + x] = 1;
  }
  // Grid cells col0..col1 by row0..row1 (inclusive).
  void Cells(int col0, int col1, int row0, int row1, float r = 2.5f) {
    Rect(col0 * 32 - 32, row0 * 16 - 16, col1 * 32, row1 * 16, r);
  }
  // A platform: one row of cells whose top is at play-field y = top.
  // Ledges that meet a side wall get a small bracket under them.
  void Ledge(int col0, int col1, int top, int thickness = 16) {
    Rect(col0 * 32 - 32, top, col1 * 32, top + thickness);
    const float y = (top + thickness) / 2.0f;
    if (col0 == 2) Poly({{16, y - 1}, {28, y - 1}, {16, y + 12}});
    if (col1 == 29) Poly({{464, y - 1}, {452, y - 1}, {464, y + 12}});
  }
  // A solid polygon in image pixels.
  void Poly(const std::vector<Vec2>& v) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const Vec2& p : v) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    for (int y = std::max(0, static_cast<int>(y0)); y <= std::min(kH - 1, static_cast<int>(y1)); ++y)
      for (int x = std::max(0, static_cast<int>(x0)); x <= std::min(kW - 1, static_cast<int>(x1)); ++x)
        if (SdPolygon({x + 0.5f, y + 0.5f}, v) < 0) solid[y * kW + x] = 1;
  }
  // The frame every level has: columns 1 and 30, rows 1 and 30.
  void Frame() {
    Cells(1, 1, 1, 30, 0);
    Cells(30, 30, 1, 30, 0);
    Cells(1, 30, 1, 1, 0);
    Cells(1, 30, 30, 30, 0);
    // Fillets in the two upper inner corners (the floor stays flat to the walls).
    const float r = 8;
    const Vec2 corners[2] = {{16 + r, 8 + r}, {464 - r, 8 + r}};
    for (const Vec2& c : corners)
      for (int y = static_cast<int>(c.y - r - 1); y <= static_cast<int>(c.y + r + 1); ++y)
        for (int x = static_cast<int>(c.x - r - 1); x <= static_cast<int>(c.x + r + 1); ++x) {
          if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
          bool outside = (x + 0.5f - c.x) * (c.x < 240 ? -1 : 1) > 0 && (y + 0.5f - c.y) * (c.y < 120 ? -1 : 1) > 0;
          if (outside && Len(Vec2{x + 0.5f, y + 0.5f} - c) > r) solid[y * kW + x] = 1;
        }
  }
  // Lamps: small accent marks painted onto solid ground, play-field pixels.
  void Lamps(int x0, int x1, int y, int step) {
    for (int x = x0; x < x1; x += step) {
      int ix = x / 2, iy = y / 2;
      for (int dx = 0; dx < 3; ++dx)
        if (ix + dx < kW && iy < kH) lamp[iy * kW + ix + dx] = 1;
    }
  }
};

// Palette slots.
enum Tone : std::uint8_t {
  kOpen = 0,
  kEdgeTop,
  kEdgeTop2,
  kEdgeSide,
  kEdgeBottom,
  kRim,
  kPanelA,
  kPanelB,
  kSeam,
  kRivet,
  kLamp,
  kStripeA,
  kStripeB,
  kToneCount
};

std::vector<Rgb> Palette(const Theme& t) {
  std::vector<Rgb> p(kToneCount);
  p[kOpen] = {0, 0, 0};
  p[kEdgeTop] = MixRgb(t.neon, {1, 1, 1}, 0.35f);
  p[kEdgeTop2] = t.neon * 0.8f;
  p[kEdgeSide] = t.neon * 0.55f;
  p[kEdgeBottom] = t.neon * 0.3f;
  p[kRim] = t.metal * 1.25f;
  p[kPanelA] = t.metal;
  p[kPanelB] = t.metal * 0.8f;
  p[kSeam] = t.metal * 0.35f + C(2, 2, 4);
  p[kRivet] = t.metal * 1.7f;
  p[kLamp] = t.accent;
  p[kStripeA] = t.accent * 0.55f;
  p[kStripeB] = t.metal * 0.5f;
  for (auto& c : p) c = {Clamp01(c.r), Clamp01(c.g), Clamp01(c.b)};
  return p;
}

LevelImage Shade(const std::string& name, const Layout& l, const Theme& theme, int seed) {
  LevelImage img;
  img.name = name;
  img.index.assign(kW * kH, kOpen);
  img.palette = Palette(theme);
  auto openAt = [&](int x, int y) { return !l.At(x, y); };
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (!l.At(x, y)) continue;
      std::uint8_t t;
      if (openAt(x, y - 1)) t = kEdgeTop;
      else if (openAt(x, y - 2)) t = kEdgeTop2;
      else if (openAt(x - 1, y) || openAt(x + 1, y)) t = kEdgeSide;
      else if (openAt(x, y + 1)) t = kEdgeBottom;
      else {
        bool nearOpen = false;
        for (int dy = -3; dy <= 3 && !nearOpen; ++dy)
          for (int dx = -3; dx <= 3; ++dx)
            if (openAt(x + dx, y + dy)) {
              nearOpen = true;
              break;
            }
        // Panels one grid cell each (16 x 8 image pixels) with seams and rivets.
        int px = x % 16, py = y % 8;
        const float h = Hash01(x / 16, y / 8, seed);
        int panel = h < 0.1f ? 0 : h < 0.55f ? 1 : 2;  // a few hazard-striped panels
        if (nearOpen) t = kRim;
        else if (px == 0 || py == 0) t = kSeam;
        else if ((px == 2 || px == 13) && (py == 2 || py == 5)) t = kRivet;
        else if (panel == 0 && ((x + y) / 3) % 2 == 0) t = kStripeA;
        else if (panel == 0) t = kStripeB;
        else t = panel == 1 ? kPanelB : kPanelA;
      }
      if (l.lamp[y * kW + x]) t = kLamp;
      img.index[y * kW + x] = t;
    }
  return img;
}

// ---------------------------------------------------------------- the layouts

const Theme kCyan{C(40, 230, 255), C(38, 52, 78), C(255, 170, 40)};
const Theme kMagenta{C(255, 70, 220), C(52, 36, 70), C(80, 255, 200)};
const Theme kLime{C(140, 255, 60), C(34, 56, 44), C(255, 90, 60)};
const Theme kAmber{C(255, 170, 40), C(64, 46, 34), C(60, 200, 255)};
const Theme kViolet{C(150, 110, 255), C(42, 38, 80), C(255, 220, 80)};
const Theme kRed{C(255, 70, 60), C(66, 34, 40), C(255, 230, 120)};
const Theme kIce{C(170, 230, 255), C(46, 60, 82), C(255, 110, 180)};

struct Design {
  const char* name;
  Theme theme;
  std::function<void(Layout&)> build;
};

std::vector<Design> Designs() {
  return {
      // The open arena shared by nine levels: nothing but the frame.
      {"level-01.png", kCyan, [](Layout& l) { l.Lamps(64, 900, 470, 64); }},
      // Two low wings and a bridge above the start.
      {"level-02.png", kMagenta,
       [](Layout& l) {
         l.Ledge(3, 8, 368);
         l.Ledge(23, 28, 368);
         l.Ledge(12, 19, 288);
         l.Ledge(2, 5, 240);
         l.Ledge(26, 29, 240);
         l.Lamps(96, 256, 374, 32);
         l.Lamps(736, 896, 374, 32);
       }},
      // Raised ends and two floating decks.
      {"level-03.png", kLime,
       [](Layout& l) {
         l.Cells(2, 5, 26, 29);
         l.Cells(26, 29, 26, 29);
         l.Ledge(8, 11, 336);
         l.Ledge(20, 23, 336);
         l.Ledge(14, 17, 272);
         l.Ledge(2, 4, 240);
         l.Ledge(27, 29, 240);
       }},
      // A staircase up both sides and a high catwalk in the middle.
      {"level-04.png", kAmber,
       [](Layout& l) {
         l.Cells(2, 3, 27, 29);
         l.Cells(28, 29, 27, 29);
         l.Ledge(6, 9, 352);
         l.Ledge(22, 25, 352);
         l.Ledge(10, 12, 272);
         l.Ledge(19, 21, 272);
         l.Ledge(14, 17, 208);
         l.Lamps(440, 520, 214, 20);
       }},
      // level-06: hanging pylon, shelves high left and low right.
      {"level-06.png", kViolet,
       [](Layout& l) {
         l.Cells(14, 17, 2, 6);
         l.Cells(15, 16, 7, 8, 3);
         l.Ledge(2, 6, 128);
         l.Ledge(25, 29, 224);
         l.Ledge(8, 12, 368);
         l.Ledge(19, 23, 368);
         l.Ledge(13, 17, 320);
         l.Lamps(450, 510, 100, 20);
       }},
      // level-07: a raised dock on the right with a patrol lane over it.
      {"level-07.png", kRed,
       [](Layout& l) {
         l.Cells(22, 29, 28, 29);
         l.Ledge(2, 3, 384);
         l.Ledge(4, 9, 320);
         l.Ledge(22, 27, 320);
         l.Ledge(14, 17, 368);
         l.Ledge(2, 3, 224);
         l.Ledge(28, 29, 224);
         l.Lamps(704, 924, 438, 32);
       }},
      // level-08: a long shelf on the right carries the patrol; steps on the left.
      // The player walks under both low ones; the shelf is thin, so that the
      // patrol at y 360 still clears it.
      {"level-08.png", kIce,
       [](Layout& l) {
         l.Ledge(17, 29, 378, 10);
         l.Ledge(3, 8, 368);
         l.Ledge(9, 13, 304);
         l.Ledge(2, 5, 224);
         l.Ledge(20, 24, 240);
       }},
      // level-09: corner steps for the spikes, wings, a ceiling block.
      {"level-09.png", kRed,
       [](Layout& l) {
         l.Cells(2, 2, 27, 29, 1);
         l.Cells(3, 3, 29, 29, 1);
         l.Cells(29, 29, 27, 29, 1);
         l.Cells(28, 28, 29, 29, 1);
         l.Ledge(6, 10, 336);
         l.Ledge(21, 25, 336);
         l.Rect(368, 376, 432, 392);
         l.Rect(528, 376, 592, 392);
         l.Cells(14, 17, 2, 4);
         l.Lamps(448, 512, 60, 16);
       }},
      // level-10: a gapped shelf makes a ceiling run for the small rocks.
      {"level-10.png", kMagenta,
       [](Layout& l) {
         for (int c = 12; c <= 28; c += 4) l.Ledge(c, std::min(c + 2, 29), 80);
         l.Ledge(8, 12, 320);
         l.Ledge(16, 20, 240);
         l.Ledge(22, 27, 352);
         l.Ledge(2, 4, 384);
       }},
      // level-11: islands over a floor of spikes.
      {"level-11.png", kLime,
       [](Layout& l) {
         l.Ledge(13, 18, 320);
         l.Ledge(3, 8, 320);
         l.Ledge(23, 28, 320);
         l.Ledge(9, 11, 400);
         l.Ledge(20, 22, 400);
         l.Ledge(9, 11, 240);
         l.Ledge(20, 22, 240);
       }},
      // level-12: side towers, a bridge over the start and two decks.
      {"level-12.png", kAmber,
       [](Layout& l) {
         l.Cells(2, 4, 20, 29);
         l.Cells(27, 29, 20, 29);
         l.Ledge(8, 11, 320);
         l.Ledge(20, 23, 320);
         l.Ledge(14, 17, 368);
         l.Ledge(6, 8, 240);
         l.Ledge(23, 25, 240);
       }},
      // level-13: the player starts on blocks high up; wings and low decks.
      {"level-13.png", kViolet,
       [](Layout& l) {
         l.Ledge(2, 6, 224);
         l.Ledge(25, 29, 224);
         l.Ledge(8, 12, 352);
         l.Ledge(19, 23, 352);
         l.Ledge(13, 18, 368);
       }},
      // level-14: a raised floor under a pinball board of blocks.
      {"level-14.png", kIce,
       [](Layout& l) {
         l.Cells(2, 29, 29, 29, 0);
         l.Lamps(40, 920, 456, 48);
       }},
      // level-15: patrol shelves at three heights.
      {"level-15.png", kCyan,
       [](Layout& l) {
         l.Ledge(2, 9, 320);
         l.Ledge(22, 29, 224);
         l.Ledge(12, 19, 336);
         l.Ledge(24, 28, 368);
         l.Ledge(2, 5, 224);
       }},
      // level-16: a central deck between spikes, stepping stones up the walls.
      {"level-16.png", kRed,
       [](Layout& l) {
         l.Ledge(12, 19, 240);
         l.Ledge(2, 6, 400);
         l.Ledge(25, 29, 400);
         l.Ledge(2, 4, 304);
         l.Ledge(27, 29, 304);
         l.Lamps(390, 600, 246, 24);
       }},
      // level-17: the block wall fills the top; footholds below.
      {"level-17.png", kAmber,
       [](Layout& l) {
         l.Ledge(2, 4, 400);
         l.Ledge(27, 29, 400);
         l.Ledge(12, 19, 352);
         l.Ledge(7, 10, 336);
         l.Ledge(21, 24, 336);
       }},
      // level-18: islands over spikes, a bouncer shelf on the left.
      {"level-18.png", kMagenta,
       [](Layout& l) {
         l.Ledge(13, 18, 320);
         l.Ledge(2, 5, 288);
         l.Ledge(26, 29, 288);
         l.Ledge(8, 11, 384);
         l.Ledge(20, 23, 384);
         l.Ledge(4, 6, 208);
         l.Ledge(25, 27, 208);
       }},
      // level-19: a sealed chamber above, reached only by the teleporter.
      {"level-19.png", kViolet,
       [](Layout& l) {
         l.Ledge(6, 25, 240);
         l.Ledge(13, 18, 352);
         l.Ledge(9, 11, 368);
         l.Ledge(20, 22, 368);
         l.Ledge(2, 4, 400);
         l.Ledge(27, 29, 400);
         l.Lamps(200, 760, 250, 40);
       }},
      // level-20: a central deck under the patrol, low side decks.
      {"level-20.png", kLime,
       [](Layout& l) {
         l.Ledge(13, 18, 288);
         l.Ledge(2, 6, 400);
         l.Ledge(25, 29, 400);
         l.Ledge(9, 11, 336);
         l.Ledge(20, 22, 336);
       }},
      // level-21: zig-zag ledges up both sides to the two prizes.
      {"level-21.png", kCyan,
       [](Layout& l) {
         l.Ledge(2, 4, 384);
         l.Ledge(7, 10, 328);
         l.Ledge(2, 5, 240);
         l.Ledge(5, 9, 144);
         l.Ledge(27, 29, 384);
         l.Ledge(21, 24, 328);
         l.Ledge(26, 29, 240);
         l.Ledge(22, 26, 144);
       }},
      // level-22: start deck over the lower pad, the upper pad's deck high above.
      {"level-22.png", kIce,
       [](Layout& l) {
         l.Ledge(13, 18, 336);
         l.Ledge(13, 18, 176);
         l.Ledge(3, 6, 368);
         l.Ledge(25, 28, 368);
         l.Ledge(7, 9, 288);
         l.Ledge(22, 24, 288);
       }},
      // level-23: a fenced deck for two patrols, high wings.
      {"level-23.png", kAmber,
       [](Layout& l) {
         l.Ledge(9, 22, 336);
         l.Cells(9, 9, 19, 21);
         l.Cells(22, 22, 19, 21);
         l.Rect(160, 376, 256, 392);
         l.Rect(704, 376, 800, 392);
         l.Ledge(2, 5, 224);
         l.Ledge(26, 29, 224);
       }},
  };
}

}  // namespace

std::vector<LevelImage> MakeLevels() {
  std::vector<LevelImage> out;
  int seed = 1;
  for (const Design& d : Designs()) {
    Layout l;
    l.Frame();
    d.build(l);
    out.push_back(Shade(d.name, l, d.theme, seed++));
  }
  return out;
}

Image LevelPreview(const LevelImage& level) {
  Image img(level.w, level.h);
  for (int i = 0; i < level.w * level.h; ++i) img.px[i] = level.palette[level.index[i]];
  return img;
}
