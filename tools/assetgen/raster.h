// A small floating-point rasteriser: images of linear RGB over black, shapes given
// as signed distance functions (negative inside, in pixels) so that edges, glows
// and bevels all come from one number per pixel.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr float kPi = 3.14159265358979f;

inline float Deg(float d) { return d * kPi / 180.0f; }
inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float Mix(float a, float b, float t) { return a + (b - a) * t; }
inline float Smooth(float e0, float e1, float x) {
  float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

struct Vec2 {
  float x = 0, y = 0;
};
inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
inline float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float Len(Vec2 a) { return std::sqrt(Dot(a, a)); }
inline Vec2 Rotate(Vec2 p, float rad) {
  float c = std::cos(rad), s = std::sin(rad);
  return {p.x * c - p.y * s, p.x * s + p.y * c};
}

struct Rgb {
  float r = 0, g = 0, b = 0;
};
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb MixRgb(Rgb a, Rgb b, float t) {
  return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t)};
}
// 0..255 components for readability in the drawing code.
inline Rgb C(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

struct Image {
  int w = 0, h = 0;
  std::vector<Rgb> px;
  Image() = default;
  Image(int w_, int h_) : w(w_), h(h_), px(static_cast<std::size_t>(w_) * h_) {}
  Rgb& at(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
  const Rgb& at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

using Sdf = std::function<float(Vec2)>;

// Distance functions.
inline float SdCircle(Vec2 p, Vec2 c, float r) { return Len(p - c) - r; }
inline float SdSegment(Vec2 p, Vec2 a, Vec2 b) {
  Vec2 pa = p - a, ba = b - a;
  float h = Clamp01(Dot(pa, ba) / std::max(Dot(ba, ba), 1e-6f));
  return Len(pa - ba * h);
}
inline float SdCapsule(Vec2 p, Vec2 a, Vec2 b, float r) { return SdSegment(p, a, b) - r; }
// Box centred at c with half sizes (hx, hy) and corner radius rad.
inline float SdBox(Vec2 p, Vec2 c, float hx, float hy, float rad = 0) {
  float qx = std::fabs(p.x - c.x) - (hx - rad), qy = std::fabs(p.y - c.y) - (hy - rad);
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - rad;
}
float SdPolygon(Vec2 p, const std::vector<Vec2>& v);

// Area coverage of a shape from its distance at a pixel centre.
inline float Coverage(float d) { return Clamp01(0.5f - d); }

// Paints a shape: colour(p, d) gives the colour at p (d = distance, <= 0 inside);
// the result is blended over what is there by the shape's coverage.
void Fill(Image& img, const Sdf& sdf, const std::function<Rgb(Vec2, float)>& colour);
void Fill(Image& img, const Sdf& sdf, Rgb colour);
// A dark rim round a shape (drawn before it) so sprites read on any backdrop.
void Outline(Image& img, const Sdf& sdf, float width, Rgb colour);
// Adds light that falls off outside the shape: intensity * exp(-d / radius).
void Glow(Image& img, const Sdf& sdf, Rgb colour, float radius, float intensity = 1.0f);
// A filled shape with a bevel: lit from the top left near its edges.
void Bevel(Image& img, const Sdf& sdf, Rgb base, float bevelWidth = 2.5f, float light = 0.55f,
           float shade = 0.45f);

// Pixel-wise helpers.
void ForEachPixel(Image& img, const std::function<void(int, int, Rgb&)>& fn);
void Blit(Image& dst, const Image& src, int dx, int dy);
void BlitAdd(Image& dst, const Image& src, int dx, int dy, float gain = 1.0f);
Image Scaled(const Image& src, int factor);  // nearest-neighbour enlargement
Image FlipX(const Image& src);
void BoxBlur(Image& img, int radius, int passes = 2);
// Clamps to 0..1 and lifts non-black pixels above pure black, which is the mask
// colour: dark tones stay visible instead of turning into holes.
void Finalise(Image& img, bool keepBlackHoles = true);

// Deterministic noise.
std::uint32_t Hash(std::uint32_t x);
float Hash01(int x, int y, int seed);
float ValueNoise(float x, float y, int seed);
float Fbm(float x, float y, int seed, int octaves = 4);

struct Rng {
  std::uint64_t s;
  explicit Rng(std::uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<std::uint32_t>(s >> 11);
  }
  float Uniform() { return (Next() & 0xFFFFFF) / float(0x1000000); }
  float Range(float a, float b) { return a + (b - a) * Uniform(); }
  int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint32_t>(hi - lo + 1)); }
};

// Lettering from a font file: a coverage mask (0..1) of a text line.
struct Mask {
  int w = 0, h = 0;
  std::vector<float> a;
  float at(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return a[static_cast<std::size_t>(y) * w + x];
  }
};
// Renders text at a pixel height with extra emboldening (pixels) and italic shear.
Mask RenderText(const std::string& fontPath, const std::string& text, int pixelHeight,
                float embolden = 0, float shear = 0);
// Signed distance (pixels) of a mask's edge, computed by a brute-force search
// within maxDist; good enough for lettering of a few hundred pixels.
std::vector<float> MaskDistance(const Mask& m, int maxDist);

// PNG output.
bool WriteRgbPng(const std::string& path, const Image& img);
bool WritePalettePng(const std::string& path, int w, int h, const std::vector<std::uint8_t>& index,
                     const std::vector<Rgb>& palette);

// The font used for lettering inside images (the same face the game embeds).
extern std::string gLetteringFont;
