// Angles in degrees, as the game measures them everywhere: sines, cosines and
// the two-argument arc tangent. Headings move by (sin h, cos h), so heading 0
// is down, 90 right, 180 up and -90 left.
#pragma once

#include <cmath>
#include <numbers>

// The angle brought into 0..360, so that equal directions give equal sines and
// cosines (sin 360 would otherwise come out a hair below zero while sin 0 is 0).
inline double Wrap360(double degrees) {
  const double d = std::fmod(degrees, 360.0);
  return d < 0 ? d + 360.0 : d;
}
// Sine and cosine are exact at every right angle: a heading straight up, down
// or sideways moves along one axis only (pi/180 is not exact, so sin 180
// would come out 1.2e-16 and cos 90 6e-17).
inline double SinDeg(double degrees) {
  const double d = Wrap360(degrees);
  if (d == 90.0) return 1.0;
  if (d == 180.0) return 0.0;
  if (d == 270.0) return -1.0;
  return std::sin(d * (std::numbers::pi / 180.0));
}
inline double CosDeg(double degrees) {
  const double d = Wrap360(degrees);
  if (d == 90.0 || d == 270.0) return 0.0;
  if (d == 180.0) return -1.0;
  return std::cos(d * (std::numbers::pi / 180.0));
}
// The angle (-180..180) whose sine goes with y and cosine with x.
inline double Atan2Deg(double y, double x) { return std::atan2(y, x) * (180.0 / std::numbers::pi); }
// -1, 0 or 1.
template <class T>
inline int Sign(T v) {
  return (v > T(0)) - (v < T(0));
}
