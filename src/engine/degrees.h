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
inline double SinDeg(double degrees) { return std::sin(Wrap360(degrees) * (std::numbers::pi / 180.0)); }
inline double CosDeg(double degrees) { return std::cos(Wrap360(degrees) * (std::numbers::pi / 180.0)); }
// The angle (-180..180) whose sine goes with y and cosine with x.
inline double Atan2Deg(double y, double x) { return std::atan2(y, x) * (180.0 / std::numbers::pi); }
// -1, 0 or 1.
template <class T>
inline int Sign(T v) {
  return (v > T(0)) - (v < T(0));
}
