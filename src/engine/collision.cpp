#include "engine/collision.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

#include "engine/display.h"
#include "engine/image.h"
#include "engine/raster.h"

namespace {

constexpr int kLayers = 32;

// One row of a shape's coverage: pixels x0 <= x < x1. For an image, (u, v) are
// the texel coordinates of pixel x0's centre in 16.16 fixed point, computed as
// the drawing computes them so that both pick the same texel.
struct Row {
  int x0 = 0, x1 = 0;
  std::int32_t u = 0, v = 0;
};

struct Shape {
  const std::uint32_t* pixels = nullptr;  // straight 0xAARRGGBB; null for a rectangle
  int w = 0, h = 0, pitch = 0;
  std::int32_t du = 0, dv = 0;  // texel step per pixel along a row, 16.16
  int y0 = 0, y1 = 0;           // rows y0 <= y < y1
  int xMin = 0, xMax = 0;       // columns xMin <= x < xMax
  std::size_t firstRow = 0;     // index of row y0 in the row store it lives in
  void* tag = nullptr;
};

struct Layers {
  std::vector<Shape> shapes;  // every stored shape, oldest first
  std::vector<Row> rows;      // their rows, shape by shape
  std::array<std::vector<std::uint32_t>, kLayers> lists;  // shape indices per layer, oldest first

  // The shape being tested, before it is stored.
  Shape probe;
  std::vector<Row> probeRows;
  // Solidity of the probe along the part of a row being compared; enlarged
  // only when a wider overlap is met.
  std::vector<std::uint8_t> scratch;
};

Layers& L() {
  static Layers layers;
  return layers;
}


// Scan-converts the quad q into s and rows; an image shape also gets its
// texel mapping. Leaves s with no rows when nothing is covered.
void Build(const Vec2f q[4], const TexMap* map, Shape& s, std::vector<Row>& rows) {
  rows.clear();
  s.y0 = s.y1 = 0;
  s.xMin = INT_MAX;
  s.xMax = INT_MIN;
  if (map != nullptr) {
    s.du = ToFixed16(map->dudx);
    s.dv = ToFixed16(map->dvdx);
  }
  ScanPolygon(q, 4, kNoClip, [&](int y, int x0, int x1) {
    if (rows.empty()) {
      s.y0 = y;
    } else if (y < s.y0 + static_cast<int>(rows.size())) {
      // A second run in the same row (only a degenerate quad gives one): widen.
      rows.back().x1 = std::max(rows.back().x1, x1);
      s.xMax = std::max(s.xMax, x1);
      return;
    }
    while (s.y0 + static_cast<int>(rows.size()) < y) rows.push_back(Row{});  // rows with no pixels
    Row r{x0, x1, 0, 0};
    if (map != nullptr) {
      r.u = ToFixed16(map->u0 + x0 * map->dudx + y * map->dudy);
      r.v = ToFixed16(map->v0 + x0 * map->dvdx + y * map->dvdy);
    }
    rows.push_back(r);
    s.xMin = std::min(s.xMin, x0);
    s.xMax = std::max(s.xMax, x1);
  });
  s.y1 = s.y0 + static_cast<int>(rows.size());
}

// Walks the pixels x0 <= x < x1 of row r of the image shape s, calling
// visit(i, solid) for the i-th of them until visit returns true; returns
// whether it did. Texel coordinates step along the row in fixed point as the
// drawing steps them.
template <class Visit>
bool Walk(const Shape& s, const Row& r, int x0, int x1, Visit&& visit) {
  const int n = x1 - x0;
  std::int64_t u = r.u + static_cast<std::int64_t>(x0 - r.x0) * s.du;
  std::int64_t v = r.v + static_cast<std::int64_t>(x0 - r.x0) * s.dv;
  const std::int64_t uEnd = u + static_cast<std::int64_t>(n - 1) * s.du;
  const std::int64_t vEnd = v + static_cast<std::int64_t>(n - 1) * s.dv;
  const std::int64_t uLimit = static_cast<std::int64_t>(s.w) << 16, vLimit = static_cast<std::int64_t>(s.h) << 16;
  const std::uint32_t* px = s.pixels;
  if (std::min(u, uEnd) >= 0 && std::min(v, vEnd) >= 0 && std::max(u, uEnd) < uLimit && std::max(v, vEnd) < vLimit) {
    // The whole run samples inside the frame: no clamping needed.
    for (int i = 0; i < n; ++i, u += s.du, v += s.dv) {
      if (visit(i, (px[(v >> 16) * s.pitch + (u >> 16)] & 0x80000000u) != 0)) return true;
    }
    return false;
  }
  for (int i = 0; i < n; ++i, u += s.du, v += s.dv) {
    const std::int64_t tx = std::clamp<std::int64_t>(u >> 16, 0, s.w - 1);
    const std::int64_t ty = std::clamp<std::int64_t>(v >> 16, 0, s.h - 1);
    if (visit(i, (px[ty * s.pitch + tx] & 0x80000000u) != 0)) return true;
  }
  return false;
}

// Whether the probe a (rows ra) and the stored shape b (rows rb) share a pixel
// at which both are solid.
bool Overlaps(const Shape& a, const Row* ra, const Shape& b, const Row* rb, std::vector<std::uint8_t>& scratch) {
  const auto solid = [](int, bool s) { return s; };
  const int yEnd = std::min(a.y1, b.y1);
  for (int y = std::max(a.y0, b.y0); y < yEnd; ++y) {
    const Row& rowA = ra[y - a.y0];
    const Row& rowB = rb[y - b.y0];
    const int x0 = std::max(rowA.x0, rowB.x0), x1 = std::min(rowA.x1, rowB.x1);
    if (x0 >= x1) continue;
    if (a.pixels == nullptr && b.pixels == nullptr) return true;
    if (a.pixels == nullptr) {
      if (Walk(b, rowB, x0, x1, solid)) return true;
    } else if (b.pixels == nullptr) {
      if (Walk(a, rowA, x0, x1, solid)) return true;
    } else {
      // Both are images: the probe's solidity along the overlap goes into the
      // scratch row, then the stored shape is walked against it.
      const std::size_t n = static_cast<std::size_t>(x1 - x0);
      if (scratch.size() < n) scratch.resize(n);
      std::uint8_t* row = scratch.data();
      Walk(a, rowA, x0, x1, [row](int i, bool s) {
        row[i] = s ? 1 : 0;
        return false;
      });
      if (Walk(b, rowB, x0, x1, [row](int i, bool s) { return s && row[i] != 0; })) return true;
    }
  }
  return false;
}

// Drops shapes no layer refers to any more, keeping the order of the rest.
void Compact(Layers& l) {
  std::vector<std::uint32_t> newIndex(l.shapes.size(), UINT32_MAX);
  for (const auto& list : l.lists) {
    for (std::uint32_t i : list) newIndex[i] = 0;
  }
  std::vector<Shape> shapes;
  std::vector<Row> rows;
  for (std::size_t i = 0; i < l.shapes.size(); ++i) {
    if (newIndex[i] == UINT32_MAX) continue;
    Shape s = l.shapes[i];
    const std::size_t n = static_cast<std::size_t>(s.y1 - s.y0);
    rows.insert(rows.end(), l.rows.begin() + static_cast<std::ptrdiff_t>(s.firstRow),
                l.rows.begin() + static_cast<std::ptrdiff_t>(s.firstRow + n));
    s.firstRow = rows.size() - n;
    newIndex[i] = static_cast<std::uint32_t>(shapes.size());
    shapes.push_back(s);
  }
  for (auto& list : l.lists) {
    for (std::uint32_t& i : list) i = newIndex[i];
  }
  l.shapes = std::move(shapes);
  l.rows = std::move(rows);
}

// Tests the probe (already built) against testMask, then stores it in writeMask.
CollisionTags TestAndStore(std::uint32_t testMask, std::uint32_t writeMask, void* tag) {
  Layers& l = L();
  CollisionTags hits;
  Shape& probe = l.probe;
  if (probe.y1 <= probe.y0) return hits;  // covers no pixel: touches nothing
  for (int layer = 0; layer < kLayers; ++layer) {
    if (!(testMask & (1u << layer))) continue;
    const auto& list = l.lists[layer];
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      const Shape& other = l.shapes[*it];
      if (probe.xMax <= other.xMin || other.xMax <= probe.xMin || probe.y1 <= other.y0 || other.y1 <= probe.y0) {
        continue;  // most shapes are far away
      }
      if (Overlaps(probe, l.probeRows.data(), other, l.rows.data() + other.firstRow, l.scratch)) {
        hits.push_back(other.tag);
      }
    }
  }
  if (writeMask != 0) {
    probe.tag = tag;
    probe.firstRow = l.rows.size();
    l.rows.insert(l.rows.end(), l.probeRows.begin(), l.probeRows.end());
    const auto index = static_cast<std::uint32_t>(l.shapes.size());
    l.shapes.push_back(probe);
    for (int layer = 0; layer < kLayers; ++layer) {
      if (writeMask & (1u << layer)) l.lists[layer].push_back(index);
    }
  }
  return hits;
}

}  // namespace

void ClearCollisionLayers(int mask) {
  Layers& l = L();
  const std::uint32_t m = mask == 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(mask);
  std::size_t live = 0;
  for (int layer = 0; layer < kLayers; ++layer) {
    if (m & (1u << layer)) l.lists[layer].clear();
    live += l.lists[layer].size();
  }
  if (live == 0) {
    l.shapes.clear();
    l.rows.clear();
  } else if (l.shapes.size() > 4096 && live * 2 < l.shapes.size()) {
    Compact(l);  // only some layers are cleared each time: do not grow for ever
  }
}

CollisionTags CollideSprite(TImage* image, float x, float y, int frame, int testMask, int writeMask, void* tag) {
  if (image == nullptr || frame < 0 || frame >= image->FrameCount() || image->width <= 0 || image->height <= 0) {
    return {};
  }
  const TPixmap& pixmap = image->frames[static_cast<std::size_t>(frame)];
  if (pixmap.pixels.size() < static_cast<std::size_t>(pixmap.pitch) * (image->height - 1) + image->width) return {};
  const DrawState& state = CurrentDrawState();
  const float ax = x + state.ox, ay = y + state.oy;
  Vec2f q[4];
  TexMap map;
  if (!PlaceRect(ax, ay, -image->hx, -image->hy, static_cast<float>(image->width),
                 static_cast<float>(image->height), state.matrix, q, map)) {
    return {};  // zero scale: no pixels
  }
  Layers& l = L();
  l.probe = Shape{};
  l.probe.pixels = pixmap.pixels.data();
  l.probe.w = image->width;
  l.probe.h = image->height;
  l.probe.pitch = pixmap.pitch;
  Build(q, &map, l.probe, l.probeRows);
  return TestAndStore(static_cast<std::uint32_t>(testMask), static_cast<std::uint32_t>(writeMask), tag);
}

CollisionTags CollideRect(float x, float y, float w, float h, int testMask, int writeMask, void* tag) {
  const DrawState& state = CurrentDrawState();
  Vec2f q[4];
  PlaceQuad(x + state.ox, y + state.oy, 0, 0, w, h, state.matrix, q);
  Layers& l = L();
  l.probe = Shape{};
  Build(q, nullptr, l.probe, l.probeRows);
  return TestAndStore(static_cast<std::uint32_t>(testMask), static_cast<std::uint32_t>(writeMask), tag);
}
