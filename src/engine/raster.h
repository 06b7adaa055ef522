// Geometry shared by drawing and collision: where a shape lands on the display
// and which display pixels it covers. Drawing and the collision layers both use
// these functions, so a shape collides exactly where it is drawn.
#pragma once

#include <cstdint>

struct Vec2f {
  float x = 0;
  float y = 0;
};

// The drawing matrix: a point (u, v) relative to an anchor (X, Y) lands at
// (X + u*ix + v*iy, Y + u*jx + v*jy).
struct DrawMatrix {
  float ix = 1, iy = 0, jx = 0, jy = 1;
};

DrawMatrix MatrixFor(float rotationDegrees, float sx, float sy);

// The four display-space corners of the rectangle (left, top)-(left+w, top+h),
// given relative to the anchor, transformed by m: top-left, top-right,
// bottom-right, bottom-left.
void PlaceQuad(float anchorX, float anchorY, float left, float top, float w, float h, const DrawMatrix& m,
               Vec2f out[4]);

// Maps display pixel centres back into a placed rectangle's own coordinates
// (pixels from its top-left corner): for display pixel (x, y), the rectangle
// point is (u0 + x*dudx + y*dudy, v0 + x*dvdx + y*dvdy). Returns false when the
// matrix is singular (a zero scale), in which case nothing is covered.
struct TexMap {
  double u0, v0, dudx, dvdx, dudy, dvdy;
};
bool InverseMap(float anchorX, float anchorY, float left, float top, const DrawMatrix& m, TexMap& out);

// Places a rectangle (an image frame: left = -hx, top = -hy) at an anchor: its
// display corners and the map back to its own pixels. False when the matrix is
// singular (nothing covered). Drawing and collision place frames only this way.
inline bool PlaceRect(float anchorX, float anchorY, float left, float top, float w, float h, const DrawMatrix& m,
                      Vec2f quad[4], TexMap& map) {
  PlaceQuad(anchorX, anchorY, left, top, w, h, m, quad);
  return InverseMap(anchorX, anchorY, left, top, m, map);
}

// 16.16 fixed point, rounded down (without a library call: it runs per span).
// Drawing and collision both step texel coordinates in it, so they agree to the bit.
inline std::int32_t ToFixed16(double v) {
  const double f = v * 65536.0;
  const double c = f < -2147483648.0 ? -2147483648.0 : (f > 2147483647.0 ? 2147483647.0 : f);
  const auto i = static_cast<std::int64_t>(c);
  return static_cast<std::int32_t>(i - (static_cast<double>(i) > c));
}

// Clipping rectangle in display pixels: x0 <= x < x1, y0 <= y < y1.
struct ClipRect {
  int x0, y0, x1, y1;
};

// Scan-converts a polygon (any number of points, even-odd rule): calls
// emit(y, x0, x1) for each run of pixels x0 <= x < x1 in row y whose centres
// (x + 0.5, y + 0.5) lie inside. Runs are clipped to clip; pass a huge rectangle
// for no clipping. Rows come top to bottom, runs within a row left to right.
template <class Emit>
void ScanPolygon(const Vec2f* pts, int n, const ClipRect& clip, Emit&& emit);

// A rectangle no shape of the play-field ever leaves: "no clipping". The
// play-field is 960 x 480 pixels, scrolled and slid by at most a screen, so
// this is ample; it also bounds the rows a collision shape can store.
inline constexpr ClipRect kNoClip{-(1 << 14), -(1 << 14), 1 << 14, 1 << 14};

#include "engine/raster_scan.inl"
