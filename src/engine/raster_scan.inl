// Scan conversion of polygons into pixel runs; included by raster.h.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace raster_detail {

struct Edge {
  double yTop, yBottom;  // yTop < yBottom
  double xAtTop, slope;  // x = xAtTop + (y - yTop) * slope
};

// Rounding without a library call (baseline x86-64 has no rounding instruction);
// x must lie well inside the int range.
inline int CeilInt(double x) {
  const int i = static_cast<int>(x);
  return i + (static_cast<double>(i) < x);
}

// Small polygons (quads, triangles, line rectangles) stay on the stack.
inline constexpr int kInlineEdges = 16;

}  // namespace raster_detail

template <class Emit>
void ScanPolygon(const Vec2f* pts, int n, const ClipRect& clip, Emit&& emit) {
  using raster_detail::Edge;
  if (n < 3) return;
  Edge inlineEdges[raster_detail::kInlineEdges];
  double inlineX[raster_detail::kInlineEdges];
  std::vector<Edge> heapEdges;
  std::vector<double> heapX;
  Edge* edges = inlineEdges;
  double* xs = inlineX;
  if (n > raster_detail::kInlineEdges) {
    heapEdges.resize(n);
    heapX.resize(n);
    edges = heapEdges.data();
    xs = heapX.data();
  }

  int count = 0;
  double ymin = INFINITY, ymax = -INFINITY;
  for (int i = 0; i < n; ++i) {
    const Vec2f& a = pts[i];
    const Vec2f& b = pts[(i + 1) % n];
    if (!std::isfinite(a.x) || !std::isfinite(a.y)) return;
    if (a.y == b.y) continue;  // horizontal edges never cross a row centre
    const Vec2f& top = a.y < b.y ? a : b;
    const Vec2f& bottom = a.y < b.y ? b : a;
    Edge& e = edges[count++];
    e.yTop = top.y;
    e.yBottom = bottom.y;
    e.xAtTop = top.x;
    e.slope = (static_cast<double>(bottom.x) - top.x) / (static_cast<double>(bottom.y) - top.y);
    ymin = std::min(ymin, e.yTop);
    ymax = std::max(ymax, e.yBottom);
  }
  if (count < 2) return;

  // Rows whose centre y + 0.5 lies in [ymin, ymax), both ends pulled into the
  // clip before they become ints: a shape far off it (even beyond the int
  // range) scans no row at all.
  const double clipTop = clip.y0, clipBottom = std::max(clip.y0, clip.y1);
  const int firstRow = static_cast<int>(std::clamp(std::ceil(ymin - 0.5), clipTop, clipBottom));
  const int endRow = static_cast<int>(std::clamp(std::ceil(ymax - 0.5), clipTop, clipBottom));
  const double xLow = clip.x0, xHigh = clip.x1;
  for (int y = firstRow; y < endRow; ++y) {
    const double yc = y + 0.5;
    int k = 0;
    for (int i = 0; i < count; ++i) {
      const Edge& e = edges[i];
      if (yc >= e.yTop && yc < e.yBottom) xs[k++] = e.xAtTop + (yc - e.yTop) * e.slope;
    }
    if (k < 2) continue;
    // Pixels whose centre x + 0.5 lies in [left, right).
    auto run = [&](double left, double right) {
      const double a = std::clamp(left - 0.5, xLow, xHigh);
      const double b = std::clamp(right - 0.5, xLow, xHigh);
      const int x0 = raster_detail::CeilInt(a), x1 = raster_detail::CeilInt(b);
      if (x0 < x1) emit(y, x0, x1);
    };
    if (k == 2) {
      // Two crossings (every convex shape) are ordered as two values: swapping
      // them in the array made the compiler reload both as one wide load just
      // after two narrow stores, which stalls on every row.
      const double x0 = xs[0], x1 = xs[1];
      run(std::min(x0, x1), std::max(x0, x1));
      continue;
    }
    std::sort(xs, xs + k);
    for (int i = 0; i + 1 < k; i += 2) run(xs[i], xs[i + 1]);
  }
}
