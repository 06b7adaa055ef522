// The application icon: the logo's "Z" on a dark rounded square with a neon rim.
// Each size is drawn for itself (supersampled, then averaged down), so the small
// ones get a bigger, brighter letter and a rim of a whole pixel instead of the
// detail the large ones carry.
#include <png.h>

#include <cstdio>
#include <cstring>

#include "assets.h"

namespace {

const Rgb kInk = C(10, 14, 40);  // the letter's outline, as in the logo

struct Art {
  Image colour;              // premultiplied by coverage
  std::vector<float> alpha;  // coverage of the rounded square
};

// Averages factor x factor blocks.
Art Reduce(const Art& big, int factor) {
  const int w = big.colour.w / factor, h = big.colour.h / factor;
  Art out{Image(w, h), std::vector<float>(static_cast<std::size_t>(w) * h)};
  const float n = static_cast<float>(factor * factor);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb c;
      float a = 0;
      for (int yy = 0; yy < factor; ++yy)
        for (int xx = 0; xx < factor; ++xx) {
          const int sx = x * factor + xx, sy = y * factor + yy;
          const float k = big.alpha[static_cast<std::size_t>(sy) * big.colour.w + sx];
          c = c + big.colour.at(sx, sy) * k;
          a += k;
        }
      out.colour.at(x, y) = c * (1 / n);
      out.alpha[static_cast<std::size_t>(y) * w + x] = a / n;
    }
  return out;
}

Rgb Ramp(const std::vector<std::pair<float, Rgb>>& stops, float t) {
  if (t <= stops.front().first) return stops.front().second;
  for (std::size_t i = 1; i < stops.size(); ++i)
    if (t <= stops[i].first)
      return MixRgb(stops[i - 1].second, stops[i].second,
                    (t - stops[i - 1].first) / (stops[i].first - stops[i - 1].first));
  return stops.back().second;
}

Icon DrawIcon(int size) {
  const bool small = size <= 32;
  const int k = std::max(2, (256 + size - 1) / size);  // supersampling
  const int r = size * k;
  const float px = static_cast<float>(k);  // one pixel of the finished icon
  Image img(r, r);

  // The square, on whole pixels so its sides stay sharp.
  const int margin = std::max(1, static_cast<int>(std::lround(size * 3 / 64.0))) * k;
  const float half = (r - 2 * margin) / 2.0f, mid = r / 2.0f;
  const float corner = half * 0.4f;
  Sdf square = [=](Vec2 p) { return SdBox(p, {mid, mid}, half, half, corner); };

  // Deep space, lit from behind the letter, and a thin neon rim.
  ForEachPixel(img, [&](int x, int y, Rgb& c) {
    const float t = (y + 0.5f) / r;
    c = MixRgb(C(18, 24, 66), C(44, 14, 74), t);
    const float d = Len(Vec2{x + 0.5f, y + 0.5f} - Vec2{mid, mid * 0.95f}) / half;
    c = c + C(40, 90, 200) * (0.55f * std::exp(-d * d * 2.2f));
  });
  if (size >= 128) {  // smaller, stars would only be dust
    Rng rng(29);
    for (int i = 0; i < 28; ++i) {
      const Vec2 at{rng.Range(margin, r - margin), rng.Range(margin, r - margin)};
      const float bright = rng.Range(0.25f, 0.8f);
      Glow(img, [=](Vec2 p) { return SdCircle(p, at, 0.35f * px); }, C(200, 220, 255), 0.5f * px, bright);
    }
  }
  ForEachPixel(img, [&](int x, int y, Rgb& c) {
    const float d = square({x + 0.5f, y + 0.5f});
    const float rim = Clamp01(1 + d / px);  // the outermost pixel of the square
    const Rgb neon = MixRgb(C(90, 170, 255), C(255, 90, 200), (y + 0.5f) / r);
    c = MixRgb(c, neon, rim * (small ? 0.55f : 0.8f));
  });

  // The letter, sized by its ink, its top and bottom on whole pixels.
  const float inkH = std::round(2 * half / px * (size <= 24 ? 0.74f : small ? 0.7f : 0.6f)) * px;
  const float outline = std::max(px, inkH * 0.035f);
  const float glow = small ? 0.0f : inkH * 0.03f;
  const int maxDist = static_cast<int>(std::ceil(outline + 3 * glow)) + 2;
  const float embolden = inkH * (size <= 24 ? 0.11f : small ? 0.09f : 0.07f), shear = small ? 0.08f : 0.18f;
  int pixelHeight = static_cast<int>(inkH / 0.7f);
  for (int i = 0; i < 4; ++i) {
    const Mask m = RenderText(gLetteringFont, "Z", pixelHeight, embolden, shear);
    pixelHeight = std::max(4, static_cast<int>(std::lround(pixelHeight * inkH / m.h)));
  }
  const Lettering z = MakeLettering("Z", pixelHeight, embolden, shear, maxDist);
  const Vec2 origin{std::round(mid - z.mask.w / 2.0f), std::round((mid - inkH / 2) / px) * px - maxDist};
  Sdf letter = [&](Vec2 p) { return z.Sd(p, origin); };
  if (glow > 0)
    ForEachPixel(img, [&](int x, int y, Rgb& c) {
      const float d = std::max(0.0f, letter({x + 0.5f, y + 0.5f}));
      c = c + C(40, 140, 255) * (0.8f * std::exp(-d / glow) * Smooth(maxDist, maxDist * 0.5f, d));
    });
  Outline(img, letter, outline, kInk);
  const std::vector<std::pair<float, Rgb>> large = {
      {0, C(235, 255, 255)}, {0.38f, C(120, 200, 255)}, {0.5f, C(255, 255, 255)}, {0.53f, C(30, 60, 170)},
      {0.8f, C(110, 40, 190)}, {1, C(255, 90, 200)}};
  // Too few rows for the logo's dark middle band: one bright sweep instead.
  const std::vector<std::pair<float, Rgb>> bright = {
      {0, C(235, 255, 255)}, {0.45f, C(120, 205, 255)}, {1, C(235, 120, 255)}};
  const float top = origin.y + maxDist, height = z.mask.h - 2.0f * maxDist;
  Fill(img, letter, [&](Vec2 p, float d) {
    Rgb c = Ramp(small ? bright : large, (p.y - top) / height);
    const float e = 0.7f;
    Vec2 n{letter({p.x + e, p.y}) - letter({p.x - e, p.y}), letter({p.x, p.y + e}) - letter({p.x, p.y - e})};
    const float ln = Len(n);
    if (ln > 1e-4f) n = n * (1 / ln);
    const float facing = Dot(n, {-0.6f, -0.8f});
    return c * (1 + 0.5f * facing * Clamp01(1 + d / (1.5f * px)));
  });

  Art art{img, std::vector<float>(static_cast<std::size_t>(r) * r)};
  for (int y = 0; y < r; ++y)
    for (int x = 0; x < r; ++x)
      art.alpha[static_cast<std::size_t>(y) * r + x] = Coverage(square({x + 0.5f, y + 0.5f}));
  const Art out = Reduce(art, k);

  Icon icon{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4)};
  auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255.0f)); };
  for (int i = 0; i < size * size; ++i) {
    const float a = out.alpha[static_cast<std::size_t>(i)];
    const Rgb c = a > 0 ? out.colour.px[static_cast<std::size_t>(i)] * (1 / a) : Rgb{};
    icon.rgba[i * 4 + 0] = byte(c.r);
    icon.rgba[i * 4 + 1] = byte(c.g);
    icon.rgba[i * 4 + 2] = byte(c.b);
    icon.rgba[i * 4 + 3] = byte(a);
  }
  return icon;
}

}  // namespace

std::vector<Icon> MakeIcons() {
  std::vector<Icon> icons;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icons.push_back(DrawIcon(size));
  return icons;
}

bool WriteRgbaPng(const std::string& path, int w, int h, const std::vector<std::uint8_t>& rgba) {
  png_image pi;
  std::memset(&pi, 0, sizeof pi);
  pi.version = PNG_IMAGE_VERSION;
  pi.width = static_cast<png_uint_32>(w);
  pi.height = static_cast<png_uint_32>(h);
  pi.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&pi, path.c_str(), 0, rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "assetgen: cannot write %s: %s\n", path.c_str(), pi.message);
    return false;
  }
  return true;
}
