// Pixel arithmetic of the rasteriser: 8-bit channels packed in 0xAARRGGBB,
// two channels at a time in the 0x00FF00FF lanes.
#pragma once

#include <algorithm>
#include <cstdint>

namespace px {

inline std::uint32_t Alpha(std::uint32_t p) { return p >> 24; }

// x * y / 255 for 8-bit x, y, rounded.
inline std::uint32_t Mul255(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

// Scales all four channels of p by f / 256 (f in 0..256).
inline std::uint32_t Scale256(std::uint32_t p, std::uint32_t f) {
  const std::uint32_t rb = ((p & 0x00FF00FFu) * f >> 8) & 0x00FF00FFu;
  const std::uint32_t ag = (((p >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
  return rb | ag;
}

// Straight 0xAARRGGBB to premultiplied.
inline std::uint32_t Premultiply(std::uint32_t p) {
  const std::uint32_t a = Alpha(p);
  if (a == 255) return p;
  if (a == 0) return 0;
  return (a << 24) | (Mul255((p >> 16) & 0xFF, a) << 16) | (Mul255((p >> 8) & 0xFF, a) << 8) |
         Mul255(p & 0xFF, a);
}

// Premultiplied colour back to straight colour channels (alpha left out).
inline std::uint32_t Unpremultiply(std::uint32_t p) {
  const std::uint32_t a = Alpha(p);
  if (a == 255) return p & 0xFFFFFFu;
  if (a == 0) return 0;
  auto ch = [&](int shift) { return std::min<std::uint32_t>(255, (((p >> shift) & 0xFF) * 255 + a / 2) / a); };
  return (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

// Per-channel modulation by a premultiplied tint: channel c becomes c * f_c / 255
// for each of a, r, g, b.
struct Modulator {
  std::uint32_t fa, fr, fg, fb;
  std::uint32_t Apply(std::uint32_t p) const {
    return (Mul255(p >> 24, fa) << 24) | (Mul255((p >> 16) & 0xFF, fr) << 16) |
           (Mul255((p >> 8) & 0xFF, fg) << 8) | Mul255(p & 0xFF, fb);
  }
};

// Linear blend of two pixels, all four channels: a + (b - a) * f / 256.
inline std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
  const std::uint32_t arb = a & 0x00FF00FFu, aag = (a >> 8) & 0x00FF00FFu;
  const std::uint32_t brb = b & 0x00FF00FFu, bag = (b >> 8) & 0x00FF00FFu;
  const std::uint32_t rb = (arb * (256 - f) + brb * f) >> 8;
  const std::uint32_t ag = aag * (256 - f) + bag * f;
  return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

// Bilinear sample of four texels: rows first (weight fy), then columns (fx);
// weights in 1/256.
inline std::uint32_t Bilinear(std::uint32_t topLeft, std::uint32_t topRight, std::uint32_t bottomLeft,
                              std::uint32_t bottomRight, std::uint32_t fx, std::uint32_t fy) {
  return Lerp(Lerp(topLeft, bottomLeft, fy), Lerp(topRight, bottomRight, fy), fx);
}

// Blend modes on premultiplied source s over an opaque destination d.
inline std::uint32_t BlendAlpha(std::uint32_t s, std::uint32_t d) {
  return 0xFF000000u | ((s & 0xFFFFFFu) + (Scale256(d, 256 - Alpha(s)) & 0xFFFFFFu));
}

inline std::uint32_t BlendAdd(std::uint32_t s, std::uint32_t d) {
  // Per-lane add, then saturate each lane that overflowed into its spare bit.
  const std::uint32_t rb = (s & 0x00FF00FFu) + (d & 0x00FF00FFu);
  const std::uint32_t g = (s & 0x0000FF00u) + (d & 0x0000FF00u);
  std::uint32_t rbSat = rb | ((rb & 0x01000100u) - ((rb & 0x01000100u) >> 8));
  std::uint32_t gSat = g | ((g & 0x00010000u) - ((g & 0x00010000u) >> 8));
  return 0xFF000000u | (rbSat & 0x00FF00FFu) | (gSat & 0x0000FF00u);
}

inline std::uint32_t BlendMultiply(std::uint32_t s, std::uint32_t d) {
  // d * (s + (1 - a)): an opaque source multiplies, a transparent one leaves d.
  const std::uint32_t inv = 255 - Alpha(s);
  auto ch = [&](int shift) {
    return Mul255((d >> shift) & 0xFF, std::min<std::uint32_t>(255, ((s >> shift) & 0xFF) + inv)) << shift;
  };
  return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

}  // namespace px
