/*
 * Builds the drawing matrix from a rotation and two scales, uses it to place a rectangle's
 * corners, and inverts it to map display pixel centres back into the rectangle. PlaceRect calls
 * PlaceQuad, then InverseMap.
 */
#include "engine/raster.h"

#include <cmath>
#include <numbers>

DrawMatrix MatrixFor(float rotationDegrees, float sx, float sy) {
  const double r = rotationDegrees * std::numbers::pi / 180.0;
  const double c = std::cos(r), s = std::sin(r);
  DrawMatrix m;
  m.ix = static_cast<float>(c * sx);
  // Example: 90 degrees at unit scale gives ix 0, iy -1, jx 1, jy 0, so the point (1, 0) lands one
  // pixel below the anchor.
  m.iy = static_cast<float>(-s * sy);
  m.jx = static_cast<float>(s * sx);
  m.jy = static_cast<float>(c * sy);
  return m;
}

void PlaceQuad(float anchorX, float anchorY, float left, float top, float w, float h, const DrawMatrix& m,
               Vec2f out[4]) {
  const float us[4] = {left, left + w, left + w, left};
  const float vs[4] = {top, top, top + h, top + h};
  for (int i = 0; i < 4; ++i) {
    out[i].x = anchorX + us[i] * m.ix + vs[i] * m.iy;
    out[i].y = anchorY + us[i] * m.jx + vs[i] * m.jy;
  }
}

bool InverseMap(float anchorX, float anchorY, float left, float top, const DrawMatrix& m, TexMap& out) {
  const double det = static_cast<double>(m.ix) * m.jy - static_cast<double>(m.iy) * m.jx;
  // The negated test also rejects a NaN determinant.
  if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return false;
  // Inverse of [[ix, iy], [jx, jy]].
  const double a = m.jy / det, b = -m.iy / det, c = -m.jx / det, d = m.ix / det;
  out.dudx = a;
  out.dudy = b;
  out.dvdx = c;
  out.dvdy = d;
  // Pixel (x, y) is sampled at its centre (x + 0.5, y + 0.5).
  const double px = 0.5 - anchorX, py = 0.5 - anchorY;
  // Subtracting left counts from the rectangle's top-left corner. Example: identity matrix, anchor
  // 10, left -2 gives u0 -7.5, so pixel 10 samples u 2.5.
  out.u0 = a * px + b * py - left;
  out.v0 = c * px + d * py - top;
  return true;
}
