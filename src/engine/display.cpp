#include "engine/display.h"

#include <algorithm>
#include <cstdlib>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>
#include <numbers>
#include <vector>

#include "engine/clock.h"
#include "engine/image.h"
#include "engine/input.h"
#include "engine/pixel_ops.h"
#include "engine/platform/platform.h"
#include "engine/shade.h"

namespace {

struct Pacing {
  bool retrace = false;
  int interval = 20;   // whole milliseconds per frame
  int remainder = 0;   // milliseconds per second left over by interval * rate
  int rate = 50;
  int fraction = 0;    // carried remainder, in 1/rate milliseconds
  std::uint32_t deadline = 0;  // clock time, compared by wrapping differences
};


struct Display {
  std::vector<std::uint32_t> back = std::vector<std::uint32_t>(kDisplayWidth * kDisplayHeight, 0xFF000000u);
  DrawState state;
  Pacing pacing;
};

Display& display() {
  static Display d;
  return d;
}

ShadedRuns* recording = nullptr;

void Record(int blend, const std::uint32_t* dst, const std::uint32_t* shaded, int n) {
  ShadedRuns& r = *recording;
  if (r.runs.empty() && r.complete) r.blend = blend;
  if (r.blend != blend) r.complete = false;
  if (!r.complete) return;
  r.runs.push_back({static_cast<std::int32_t>(dst - display().back.data()), n});
  r.pixels.insert(r.pixels.end(), shaded, shaded + n);
}

ClipRect ViewClip(const DrawState& s) {
  return {s.viewX, s.viewY, s.viewX + s.viewW, s.viewY + s.viewH};
}

// ---- Compositing -------------------------------------------------------------
//
// Images are shaded in chunks (shade.h): sample, modulate, composite. The
// blending modes composite with SIMD; the mask and solid modes, which the game
// never selects itself, go pixel by pixel below.

// The mask and solid modes write the texel's own colour, tinted but never
// faded by the alpha; the mask mode skips texels whose alpha (times the drawing
// alpha) is below one half.
void CompositeOpaque(std::uint32_t* dst, const std::uint32_t* src, int n, bool mask, const px::Modulator& tint,
                     std::uint32_t alpha) {
  for (int i = 0; i < n; ++i) {
    if (mask && px::Mul255(px::Alpha(src[i]), alpha) < 128) continue;
    dst[i] = 0xFF000000u | tint.Apply(px::Unpremultiply(src[i]));
  }
}

using CompositeFn = void (*)(std::uint32_t*, const std::uint32_t*, int);

// The compositor of a blending mode; null for the mask and solid modes.
CompositeFn PickComposite(int mode) {
  switch (mode) {
    case BLEND_MASK:
    case BLEND_SOLID: return nullptr;
    case BLEND_ADD: return shade::CompositeAdd;
    case BLEND_MULTIPLY: return shade::CompositeMultiply;
    default: return shade::CompositeAlpha;
  }
}

// The drawing colour and alpha as a premultiplied pixel.
std::uint32_t ShapeColour(const DrawState& s) {
  const std::uint32_t a = s.alpha8;
  return (a << 24) | (px::Mul255(s.r, a) << 16) | (px::Mul255(s.g, a) << 8) | px::Mul255(s.b, a);
}

void FillShape(const Vec2f* pts, int n) {
  Display& d = display();
  std::uint32_t* back = d.back.data();
  const CompositeFn composite = PickComposite(d.state.blend);
  if (composite == nullptr) {
    // These modes write the colour itself; the mask mode only at alpha >= 1/2.
    if (d.state.blend == BLEND_MASK && d.state.alpha8 < 128) return;
    const std::uint32_t colour = 0xFF000000u | (d.state.r << 16) | (d.state.g << 8) | d.state.b;
    ScanPolygon(pts, n, ViewClip(d.state), [&](int y, int x0, int x1) {
      std::fill(back + y * kDisplayWidth + x0, back + y * kDisplayWidth + x1, colour);
    });
    return;
  }
  std::uint32_t colour[shade::kChunk];
  std::fill(colour, colour + shade::kChunk, ShapeColour(d.state));
  ScanPolygon(pts, n, ViewClip(d.state), [&](int y, int x0, int x1) {
    for (int x = x0; x < x1; x += shade::kChunk) {
      composite(back + y * kDisplayWidth + x, colour, std::min(shade::kChunk, x1 - x));
    }
  });
}

bool IsIdentity(const DrawMatrix& m) { return m.ix == 1 && m.iy == 0 && m.jx == 0 && m.jy == 1; }

// Whether a run of n pixels can step its 16.16 coordinate from start by step
// in 32 bits: every value the samplers form (start + k * step for k up to n,
// less the half texel bilinear sampling takes off, and n * step itself) fits.
bool Steppable(std::int64_t start, std::int64_t step, int n) {
  const std::int64_t end = start + step * n;
  return std::min(start, end) >= std::int64_t{INT32_MIN} + 0x8000 && std::max(start, end) <= INT32_MAX &&
         (end > start ? end - start : start - end) <= INT32_MAX;
}

// Texel coordinates (16.16) beyond every frame edge: images are at most
// kMaxImageSide texels wide and high.
constexpr std::int64_t kFarTexels = std::int64_t{kMaxImageSide + 1} << 16;

}  // namespace

const DrawState& CurrentDrawState() { return display().state; }

void ResetDrawState() { display().state = DrawState{}; }

std::uint32_t* BackBuffer() { return display().back.data(); }

bool RetracePaced() { return display().pacing.retrace; }

void SetRetracePaced(bool paced) { display().pacing.retrace = paced; }

bool OpenDisplay(int width, int height, int /*depth*/, int refreshHz, int flags) {
  Display& d = display();
  if (width != kDisplayWidth || height != kDisplayHeight || refreshHz <= 0) return false;
  Platform* platform = GetPlatform();
  const bool fullscreen = flags == 0;
  if (!platform->OpenDisplay(width, height, fullscreen)) return false;
  std::fill(d.back.begin(), d.back.end(), 0xFF000000u);

  Pacing& p = d.pacing;
  p = Pacing{};
  p.rate = refreshHz;
  p.interval = 1000 / refreshHz;
  p.remainder = 1000 - p.interval * refreshHz;
  p.deadline = ClockNow();

  // A display that reports another rate than ours can never pass the
  // measurement below; measuring it for a second would only delay start-up.
  const int reported = platform->DisplayRefreshHz();
  const bool mayMatch = reported <= 0 || std::abs(reported - refreshHz) <= 1;
  if (fullscreen && mayMatch && platform->SetRetraceSync(true)) {
    // Let the retrace pace the game only if the display really refreshes at
    // our rate: three intervals in a row within a millisecond of ours.
    const std::uint32_t start = ClockNow();
    std::uint32_t last = start;
    int inRow = 0;
    while (MillisFrom(start, ClockNow()) < 1000 && inRow < 3) {
      platform->Present(d.back.data(), width, height);
      const std::uint32_t now = ClockNow();
      const int gap = MillisFrom(last, now);
      last = now;
      inRow = (gap >= p.interval - 1 && gap <= p.interval + 1) ? inRow + 1 : 0;
    }
    p.retrace = inRow >= 3;
    if (!p.retrace) platform->SetRetraceSync(false);
    p.deadline = ClockNow();
  }
  if (fullscreen) platform->WarpPointer(width / 2, height / 2);
  ResetInputState();
  return true;
}

void PresentFrame(int sync) {
  Display& d = display();
  Pacing& p = d.pacing;
  if (sync == -1 && !p.retrace) {
    p.deadline += p.interval;
    p.fraction += p.remainder;
    if (p.fraction >= p.rate) {
      p.fraction -= p.rate;
      p.deadline += 1;
    }
    const std::uint32_t now = ClockNow();
    const int wait = MillisFrom(now, p.deadline);
    if (wait <= 0) {
      p.deadline = now;  // a late frame starts a new schedule: no catching up
    } else {
      SleepMillis(wait);
    }
  }
  GetPlatform()->Present(d.back.data(), kDisplayWidth, kDisplayHeight);
}

void ClearFrame() {
  Display& d = display();
  std::fill(d.back.begin(), d.back.end(), 0xFF000000u);
}

void SetDrawColour(int r, int g, int b) {
  DrawState& s = display().state;
  s.r = std::clamp(r, 0, 255);
  s.g = std::clamp(g, 0, 255);
  s.b = std::clamp(b, 0, 255);
}

void SetDrawAlpha(float alpha) {
  const float a = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
  display().state.alpha8 = static_cast<std::uint8_t>(255.0f * a);
}

void SetBlendMode(int mode) { display().state.blend = mode; }

void SetLineThickness(float width) { display().state.lineWidth = width; }

void SetDrawRotation(float degrees) {
  DrawState& s = display().state;
  s.rotation = degrees;
  s.matrix = MatrixFor(s.rotation, s.sx, s.sy);
}

void SetDrawScale(float sx, float sy) {
  DrawState& s = display().state;
  s.sx = sx;
  s.sy = sy;
  s.matrix = MatrixFor(s.rotation, s.sx, s.sy);
}

void SetDrawOrigin(float x, float y) {
  DrawState& s = display().state;
  s.ox = x;
  s.oy = y;
}

void SetViewRect(int x, int y, int w, int h) {
  DrawState& s = display().state;
  // The far edges are summed in 64 bits: x + w may lie beyond the int range.
  const int x0 = std::clamp(x, 0, kDisplayWidth), y0 = std::clamp(y, 0, kDisplayHeight);
  const auto x1 = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{x} + std::max(w, 0), 0, kDisplayWidth));
  const auto y1 = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{y} + std::max(h, 0), 0, kDisplayHeight));
  s.viewX = x0;
  s.viewY = y0;
  s.viewW = x1 - x0;
  s.viewH = y1 - y0;
}

void FillRect(float x, float y, float w, float h) {
  const DrawState& s = display().state;
  Vec2f q[4];
  PlaceQuad(x + s.ox, y + s.oy, 0, 0, w, h, s.matrix, q);
  FillShape(q, 4);
}

void FillOval(float x, float y, float w, float h) {
  const DrawState& s = display().state;
  // Enough points that no edge strays half a pixel from the true ellipse.
  const float radius = std::max(std::fabs(w * s.sx), std::fabs(h * s.sy)) * 0.5f;
  if (!std::isfinite(radius)) return;
  const double segments = std::ceil(std::numbers::pi * std::sqrt(std::clamp(radius, 1.0f, 1e6f)) * 2.5);
  const int n = std::clamp(static_cast<int>(segments), 12, 256);
  Vec2f pts[256];
  const float ax = x + s.ox, ay = y + s.oy;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * std::numbers::pi * i / n;
    const float u = static_cast<float>(w * 0.5 * (1 + std::cos(t)));
    const float v = static_cast<float>(h * 0.5 * (1 + std::sin(t)));
    pts[i] = {ax + u * s.matrix.ix + v * s.matrix.iy, ay + u * s.matrix.jx + v * s.matrix.jy};
  }
  FillShape(pts, n);
}

void FillPolygon(std::span<const float> xy) {
  const DrawState& s = display().state;
  const int n = static_cast<int>(xy.size() / 2);
  if (n < 3) return;
  std::vector<Vec2f> pts(n);
  for (int i = 0; i < n; ++i) {
    const float u = xy[2 * i], v = xy[2 * i + 1];
    pts[i] = {s.ox + u * s.matrix.ix + v * s.matrix.iy, s.oy + u * s.matrix.jx + v * s.matrix.jy};
  }
  FillShape(pts.data(), n);
}

void DrawLineSeg(float x1, float y1, float x2, float y2, int includeLastPixel) {
  const DrawState& s = display().state;
  // Line coordinates address pixel centres; the line is a rectangle of the line
  // width that starts half a pixel before the start point and ends half a pixel
  // before the end point (or after it, to plot the last pixel).
  const float dx = x2 - x1, dy = y2 - y1;
  const Vec2f a{x1 + s.ox + 0.5f, y1 + s.oy + 0.5f};
  const Vec2f b{a.x + dx * s.matrix.ix + dy * s.matrix.iy, a.y + dx * s.matrix.jx + dy * s.matrix.jy};
  const float len = std::hypot(b.x - a.x, b.y - a.y);
  float ux = 1, uy = 0;  // direction; a zero-length line plots a dot facing right
  if (len > 0) {
    ux = (b.x - a.x) / len;
    uy = (b.y - a.y) / len;
  } else if (!includeLastPixel) {
    return;
  }
  const float half = std::max(s.lineWidth, 0.0f) * 0.5f;
  const float end = includeLastPixel ? 0.5f : -0.5f;
  const Vec2f p0{a.x - ux * 0.5f, a.y - uy * 0.5f};
  const Vec2f p1{b.x + ux * end, b.y + uy * end};
  const Vec2f q[4] = {{p0.x - uy * half, p0.y + ux * half},
                      {p1.x - uy * half, p1.y + ux * half},
                      {p1.x + uy * half, p1.y - ux * half},
                      {p0.x + uy * half, p0.y - ux * half}};
  FillShape(q, 4);
}

void DrawImageFrame(TImage* image, float x, float y, int frame) {
  const DrawState& s = display().state;
  DrawFrameAtAnchor(image, frame, x + s.ox, y + s.oy, s.matrix);
}

void DrawFrameAtAnchor(TImage* image, int frame, float ax, float ay, const DrawMatrix& m) {
  if (image == nullptr || frame < 0 || frame >= image->FrameCount() || image->width <= 0 || image->height <= 0) return;
  Display& d = display();
  const DrawState& s = d.state;
  const float left = -image->hx, top = -image->hy;
  const auto w = static_cast<float>(image->width), h = static_cast<float>(image->height);
  Vec2f q[4];
  TexMap map;
  if (!PlaceRect(ax, ay, left, top, w, h, m, q, map)) return;

  const shade::Texture tex{image->TexturePixels(frame), image->width, image->height, image->TexturePitch(),
                           TImage::kTextureBorder};
  // Fully transparent texels change nothing in any mode but the solid one, so
  // each run is cut to the pixels that map near the frame's visible texels:
  // one texel more on every side than bilinear sampling reaches, and a pixel
  // more for rounding. The texture coordinates still count from the start of
  // the whole run, so every pixel drawn is exactly what the whole run draws.
  const TImage::Texture& visible = image->textures[frame];
  const bool trim = s.blend != BLEND_SOLID;
  if (trim && visible.x0 == visible.x1) return;
  const double uLo = visible.x0 - 1.0, uHi = visible.x1 + 1.0;
  const double vLo = visible.y0 - 1.0, vHi = visible.y1 + 1.0;
  // Narrows [lo, hi) to the x where base + x * step lies in [from, to).
  auto narrow = [](double base, double step, double from, double to, double& lo, double& hi) {
    if (step == 0) {
      if (base < from || base >= to) hi = lo;
      return;
    }
    double a = (from - base) / step, b = (to - base) / step;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
  };

  const bool modulate = s.r != 255 || s.g != 255 || s.b != 255 || s.alpha8 != 255;
  const px::Modulator mod{s.alpha8, px::Mul255(s.r, s.alpha8), px::Mul255(s.g, s.alpha8), px::Mul255(s.b, s.alpha8)};
  const px::Modulator tint{255, static_cast<std::uint32_t>(s.r), static_cast<std::uint32_t>(s.g),
                           static_cast<std::uint32_t>(s.b)};
  const bool bilinear = (image->flags & IMG_FILTERED) != 0 && !IsIdentity(m);
  const std::int32_t du = ToFixed16(map.dudx), dv = ToFixed16(map.dvdx);
  const std::int64_t uLimit = static_cast<std::int64_t>(tex.w) << 16, vLimit = static_cast<std::int64_t>(tex.h) << 16;
  // Coordinates are linear along a run: if both ends lie inside the frame,
  // every pixel between does, and the run needs no clamping.
  auto inside = [&](std::int64_t u, std::int64_t v, int n) {
    const std::int64_t uEnd = u + (n - 1) * static_cast<std::int64_t>(du);
    const std::int64_t vEnd = v + (n - 1) * static_cast<std::int64_t>(dv);
    return u >= 0 && v >= 0 && u < uLimit && v < vLimit && uEnd >= 0 && vEnd >= 0 && uEnd < uLimit && vEnd < vLimit;
  };
  std::uint32_t* back = d.back.data();
  const CompositeFn composite = PickComposite(s.blend);

  // Along one texture row, magnified or at one to one, the rows are blended once per texel.
  const bool alongRows = bilinear && dv == 0 && du >= -0x10000 && du <= 0x10000;
  auto shadeChunk = [&](std::uint32_t* buf, std::uint32_t* dst, int n) {
    if (composite == nullptr) {
      CompositeOpaque(dst, buf, n, s.blend == BLEND_MASK, tint, s.alpha8);
      if (recording != nullptr) recording->complete = false;
    } else {
      if (modulate) shade::Modulate(buf, n, mod);
      composite(dst, buf, n);
      if (recording != nullptr) Record(s.blend, dst, buf, n);
    }
  };
  ScanPolygon(q, 4, ViewClip(s), [&](int y, int x0, int x1) {
    std::int64_t u = ToFixed16(map.u0 + x0 * map.dudx + y * map.dudy);
    std::int64_t v = ToFixed16(map.v0 + x0 * map.dvdx + y * map.dvdy);
    int from = x0, to = x1;
    if (trim) {
      double lo = x0, hi = x1;
      narrow(map.u0 + y * map.dudy, map.dudx, uLo, uHi, lo, hi);
      narrow(map.v0 + y * map.dvdy, map.dvdx, vLo, vHi, lo, hi);
      if (!(lo < hi)) return;
      from = std::max(x0, static_cast<int>(std::floor(lo)) - 1);
      to = std::min(x1, static_cast<int>(std::ceil(hi)) + 1);
      if (from >= to) return;
      u += static_cast<std::int64_t>(from - x0) * du;
      v += static_cast<std::int64_t>(from - x0) * dv;
    }
    alignas(16) std::uint32_t buf[shade::kChunk];
    if (!Steppable(u, du, to - from) || !Steppable(v, dv, to - from)) {
      // Only a degenerate scale gets here (a pixel steps tens of thousands of
      // texels, and then a run is a pixel or two long): each pixel is sampled
      // on its own, from coordinates held in 64 bits and pulled towards the
      // frame, where the clamped sampling gives what it would give far out.
      for (int x = from; x < to; x += shade::kChunk) {
        const int n = std::min(shade::kChunk, to - x);
        for (int i = 0; i < n; ++i) {
          const std::int64_t k = x - from + i;
          const auto pu = static_cast<std::int32_t>(std::clamp<std::int64_t>(u + k * du, -kFarTexels, kFarTexels));
          const auto pv = static_cast<std::int32_t>(std::clamp<std::int64_t>(v + k * dv, -kFarTexels, kFarTexels));
          if (bilinear) {
            shade::SampleBilinear(buf + i, 1, pu, pv, 0, 0, tex);
          } else {
            shade::SampleNearest(buf + i, 1, pu, pv, 0, 0, tex, true);
          }
        }
        shadeChunk(buf, back + y * kDisplayWidth + x, n);
      }
      return;
    }
    auto u32 = static_cast<std::int32_t>(u), v32 = static_cast<std::int32_t>(v);
    for (int x = from; x < to; x += shade::kChunk) {
      const int n = std::min(shade::kChunk, to - x);
      if (!bilinear) {
        shade::SampleNearest(buf, n, u32, v32, du, dv, tex, !inside(u32, v32, n));
      } else if (alongRows) {
        // A fully transparent chunk changes nothing in the blending modes.
        if (!shade::SampleBilinearRow(buf, n, u32, v32, du, tex) && composite != nullptr) {
          u32 += du * n;
          continue;
        }
      } else {
        shade::SampleBilinear(buf, n, u32, v32, du, dv, tex);
      }
      shadeChunk(buf, back + y * kDisplayWidth + x, n);
      u32 += du * n;
      v32 += dv * n;
    }
  });
}

void RecordShadedRuns(ShadedRuns* into) { recording = into; }

void JoinShadedRuns(ShadedRuns& r) {
  std::vector<std::size_t> first(r.runs.size());  // where each run's pixels start
  for (std::size_t i = 1; i < r.runs.size(); ++i) first[i] = first[i - 1] + static_cast<std::size_t>(r.runs[i - 1].n);
  std::vector<std::size_t> order(r.runs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return r.runs[a].at < r.runs[b].at; });
  for (std::size_t k = 1; k < order.size(); ++k) {
    const ShadedRuns::Run& before = r.runs[order[k - 1]];
    if (r.runs[order[k]].at < before.at + before.n) return;  // overlaps: the order of drawing matters
  }
  ShadedRuns joined;
  joined.blend = r.blend;
  joined.complete = r.complete;
  joined.pixels.reserve(r.pixels.size());
  for (std::size_t i : order) {
    const ShadedRuns::Run& run = r.runs[i];
    if (!joined.runs.empty() && joined.runs.back().at + joined.runs.back().n == run.at) {
      joined.runs.back().n += run.n;
    } else {
      joined.runs.push_back(run);
    }
    joined.pixels.insert(joined.pixels.end(), r.pixels.begin() + static_cast<std::ptrdiff_t>(first[i]),
                         r.pixels.begin() + static_cast<std::ptrdiff_t>(first[i] + run.n));
  }
  r = std::move(joined);
}

void CompositeShadedRuns(const ShadedRuns& r) {
  const CompositeFn composite = PickComposite(r.blend);
  if (composite == nullptr || !r.complete) return;
  std::uint32_t* back = display().back.data();
  const std::uint32_t* pixels = r.pixels.data();
  for (const ShadedRuns::Run& run : r.runs) {
    composite(back + run.at, pixels, run.n);
    pixels += run.n;
  }
}

void GrabSpriteFromScreen(TImage* image, int x, int y, int frame) {
  if (image == nullptr || frame < 0 || frame >= image->FrameCount()) return;
  const std::uint32_t* back = BackBuffer();
  TPixmap& p = image->frames[frame];
  const bool mask = (image->flags & IMG_MASKED) != 0;
  for (int j = 0; j < p.height; ++j) {
    for (int i = 0; i < p.width; ++i) {
      const int sx = x + i, sy = y + j;
      // Outside the display reads as black.
      std::uint32_t c = 0xFF000000u;
      if (sx >= 0 && sy >= 0 && sx < kDisplayWidth && sy < kDisplayHeight) c = back[sy * kDisplayWidth + sx];
      p.pixels[static_cast<std::size_t>(j) * p.pitch + i] = mask ? MaskPixel(c) : (0xFF000000u | c);
    }
  }
  image->textures[frame].stale = true;
}
