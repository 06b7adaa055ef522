/*
 * Fill paints any signed-distance shape by how much of each pixel centre it covers, and Outline,
 * Bevel and the solid-colour Fill are built on it; Glow and BlitAdd add light instead and may push
 * channels past 1. Around these sit copy, scale, flip and blur helpers, hash noise that repeats
 * exactly, FreeType lettering rendered into a cropped coverage mask with a brute-force distance
 * field, and libpng writers for RGB and palette PNGs. Drawing works in unbounded floats; Finalise
 * and the writers' byte conversion both clamp.
 */
#include "raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <png.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

std::string gLetteringFont = "/usr/share/fonts/opentype/jura/Jura-Bold.otf";

// Distance to the nearest edge, signed by an even-odd crossing test: the sign starts positive and
// flips for each edge that a horizontal ray from p crosses, so points inside end negative. Because
// j starts at the last vertex, the closing edge is included.
float SdPolygon(Vec2 p, const std::vector<Vec2>& v) {
  float d = Dot(p - v[0], p - v[0]);
  float s = 1.0f;
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    Vec2 e = v[j] - v[i], w = p - v[i];
    Vec2 b = w - e * Clamp01(Dot(w, e) / Dot(e, e));
    d = std::min(d, Dot(b, b));
    // The edge straddles p.y going one way with p on one side of it, or going the other way with p
    // on the other side; either case is one crossing.
    bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

// Coverage is 1 at d = -0.5, 0.5 on the edge and 0 at d = 0.5; that fraction blends the new colour
// over the old, and the colour callback runs only where it is above zero.
void Fill(Image& img, const Sdf& sdf, const std::function<Rgb(Vec2, float)>& colour) {
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      Vec2 p{x + 0.5f, y + 0.5f};
      float d = sdf(p);
      float cov = Coverage(d);
      if (cov <= 0) continue;
      Rgb c = colour(p, d);
      img.at(x, y) = MixRgb(img.at(x, y), c, cov);
    }
}

void Fill(Image& img, const Sdf& sdf, Rgb colour) {
  Fill(img, sdf, [&](Vec2, float) { return colour; });
}

// Subtracting width grows the shape by width pixels all round, so the shape painted afterwards
// leaves a rim that wide.
void Outline(Image& img, const Sdf& sdf, float width, Rgb colour) {
  Fill(img, [&](Vec2 p) { return sdf(p) - width; }, colour);
}

void Glow(Image& img, const Sdf& sdf, Rgb colour, float radius, float intensity) {
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      float d = sdf({x + 0.5f, y + 0.5f});
      // Inside the shape d counts as 0, so the glow is full there; outside, radius 4 at d = 4 adds
      // about 0.37 of intensity. Sums are not clamped here.
      float k = intensity * std::exp(-std::max(d, 0.0f) / radius);
      if (k < 1e-4f) continue;
      img.at(x, y) = img.at(x, y) + colour * k;
    }
}

void Bevel(Image& img, const Sdf& sdf, Rgb base, float bevelWidth, float light, float shade) {
  const Vec2 lightDir{-0.6f, -0.8f};
  Fill(img, sdf, [&](Vec2 p, float d) {
    // Outward normal from the distance gradient.
    const float e = 0.5f;
    // Central differences half a pixel each way cost four extra distance calls per covered pixel;
    // a vanishing gradient is left unnormalised.
    Vec2 n{sdf({p.x + e, p.y}) - sdf({p.x - e, p.y}), sdf({p.x, p.y + e}) - sdf({p.x, p.y - e})};
    float l = Len(n);
    if (l > 1e-5f) n = n * (1.0f / l);
    float edge = Clamp01(1.0f + d / bevelWidth);  // 1 at the edge, 0 deeper inside
    float facing = Dot(n, lightDir);               // > 0 where the edge faces the light
    // With the defaults, an edge pixel facing the light squarely gets 1.55 times the base and one
    // facing away gets 0.55 times; deeper than bevelWidth, the base is kept.
    float k = facing > 0 ? 1.0f + light * facing * edge : 1.0f + shade * facing * edge;
    return base * k;
  });
}

void ForEachPixel(Image& img, const std::function<void(int, int, Rgb&)>& fn) {
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) fn(x, y, img.at(x, y));
}

void Blit(Image& dst, const Image& src, int dx, int dy) {
  for (int y = 0; y < src.h; ++y)
    for (int x = 0; x < src.w; ++x) {
      int tx = x + dx, ty = y + dy;
      if (tx >= 0 && ty >= 0 && tx < dst.w && ty < dst.h) dst.at(tx, ty) = src.at(x, y);
    }
}

void BlitAdd(Image& dst, const Image& src, int dx, int dy, float gain) {
  for (int y = 0; y < src.h; ++y)
    for (int x = 0; x < src.w; ++x) {
      int tx = x + dx, ty = y + dy;
      if (tx >= 0 && ty >= 0 && tx < dst.w && ty < dst.h)
        dst.at(tx, ty) = dst.at(tx, ty) + src.at(x, y) * gain;
    }
}

// Each source pixel becomes an f by f block: at f = 2, output (5, 3) reads source (2, 1).
Image Scaled(const Image& src, int f) {
  Image out(src.w * f, src.h * f);
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) out.at(x, y) = src.at(x / f, y / f);
  return out;
}

Image FlipX(const Image& src) {
  Image out(src.w, src.h);
  for (int y = 0; y < src.h; ++y)
    for (int x = 0; x < src.w; ++x) out.at(x, y) = src.at(src.w - 1 - x, y);
  return out;
}

// Each pass averages a row window into tmp, then a column window back into img. Only in-range
// pixels count, so at radius 1 the pixel at x = 0 averages two values and the borders do not
// darken.
void BoxBlur(Image& img, int radius, int passes) {
  Image tmp(img.w, img.h);
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < img.h; ++y)
      for (int x = 0; x < img.w; ++x) {
        Rgb s;
        int n = 0;
        for (int k = -radius; k <= radius; ++k) {
          int xx = x + k;
          if (xx < 0 || xx >= img.w) continue;
          s = s + img.at(xx, y);
          ++n;
        }
        tmp.at(x, y) = s * (1.0f / n);
      }
    for (int y = 0; y < img.h; ++y)
      for (int x = 0; x < img.w; ++x) {
        Rgb s;
        int n = 0;
        for (int k = -radius; k <= radius; ++k) {
          int yy = y + k;
          if (yy < 0 || yy >= img.h) continue;
          s = s + tmp.at(x, yy);
          ++n;
        }
        img.at(x, y) = s * (1.0f / n);
      }
  }
}

void Finalise(Image& img, bool keepBlackHoles) {
  for (auto& p : img.px) {
    p.r = Clamp01(p.r), p.g = Clamp01(p.g), p.b = Clamp01(p.b);
    // e.g. (0.004, 0, 0) peaks near 1/255, so it is not a hole: blue is raised to 1.5/255, which
    // is written as byte 2. Without keepBlackHoles, pure black is lifted the same way.
    float m = std::max({p.r, p.g, p.b});
    if (keepBlackHoles && m < 0.5f / 255.0f) {
      p = {};  // open: stays the mask colour
      continue;
    }
    // Anything that shows at all keeps at least one level in one channel.
    if (m < 1.5f / 255.0f) p.b = std::max(p.b, 1.5f / 255.0f);
  }
}

std::uint32_t Hash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

float Hash01(int x, int y, int seed) {
  std::uint32_t h = Hash(static_cast<std::uint32_t>(x) * 73856093u ^ Hash(static_cast<std::uint32_t>(y) * 19349663u ^
                                                                     static_cast<std::uint32_t>(seed) * 83492791u));
  // The low 24 bits divided by 2^24 give a value in [0, 1), with every step exact in a float.
  return (h & 0xFFFFFF) / float(0x1000000);
}

float ValueNoise(float x, float y, int seed) {
  int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  float fx = x - xi, fy = y - yi;
  // Smoothstep weights make the slope zero at each lattice point; floor keeps negative coordinates
  // in the right cell.
  float u = fx * fx * (3 - 2 * fx), v = fy * fy * (3 - 2 * fy);
  float a = Hash01(xi, yi, seed), b = Hash01(xi + 1, yi, seed);
  float c = Hash01(xi, yi + 1, seed), d = Hash01(xi + 1, yi + 1, seed);
  return Mix(Mix(a, b, u), Mix(c, d, u), v);
}

// Each octave multiplies frequency by 2.03, halves amplitude and shifts the seed by 101; dividing
// by the total amplitude, 0.9375 for four octaves, keeps the result in [0, 1).
float Fbm(float x, float y, int seed, int octaves) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * ValueNoise(x, y, seed + i * 101);
    norm += amp;
    x *= 2.03f, y *= 2.03f, amp *= 0.5f;
  }
  return sum / norm;
}

Mask RenderText(const std::string& fontPath, const std::string& text, int pixelHeight, float embolden,
                float shear) {
  // The library is made once and kept; each call opens and closes its own face.
  static FT_Library lib = nullptr;
  if (!lib && FT_Init_FreeType(&lib)) throw std::runtime_error("FreeType init failed");
  FT_Face face;
  if (FT_New_Face(lib, fontPath.c_str(), 0, &face))
    throw std::runtime_error("cannot open font " + fontPath);
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight));
  // embolden 1.5 and shear 0.2 at height 40 give 2 + 4 + 8 = 14 pixels on each side.
  const int pad = static_cast<int>(std::ceil(embolden)) + 4 + static_cast<int>(std::fabs(shear) * pixelHeight);
  const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  const int descent = static_cast<int>(-(face->size->metrics.descender >> 6));
  Mask m;
  m.h = ascent + descent + 2 * pad;
  // First pass for width.
  int width = 0;
  for (char ch : text) {
    // This pass only sums advances, each widened by the whole part of embolden (1.5 adds 1);
    // characters that fail to load are skipped here and in the drawing pass alike.
    if (FT_Load_Char(face, static_cast<unsigned char>(ch), FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING)) continue;
    width += static_cast<int>(face->glyph->advance.x >> 6) + static_cast<int>(embolden);
  }
  m.w = width + 2 * pad;
  m.a.assign(static_cast<std::size_t>(m.w) * m.h, 0.0f);
  int pen = pad;
  const int baseline = pad + ascent;
  for (char ch : text) {
    if (FT_Load_Char(face, static_cast<unsigned char>(ch), FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING)) continue;
    FT_GlyphSlot g = face->glyph;
    const int advance = static_cast<int>(g->advance.x >> 6) + static_cast<int>(embolden);
    if (g->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (embolden > 0) FT_Outline_Embolden(&g->outline, static_cast<FT_Pos>(embolden * 64));
      if (shear != 0) {
        // x gains shear times y; with the outline's y pointing up, positive shear leans the tops
        // to the right.
        FT_Matrix mat{0x10000, static_cast<FT_Fixed>(shear * 0x10000), 0, 0x10000};
        FT_Outline_Transform(&g->outline, &mat);
      }
    }
    if (FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL)) continue;
    const FT_Bitmap& bm = g->bitmap;
    for (unsigned y = 0; y < bm.rows; ++y)
      for (unsigned x = 0; x < bm.width; ++x) {
        int tx = pen + g->bitmap_left + static_cast<int>(x);
        int ty = baseline - g->bitmap_top + static_cast<int>(y);
        if (tx < 0 || ty < 0 || tx >= m.w || ty >= m.h) continue;
        float v = bm.buffer[y * bm.pitch + x] / 255.0f;
        float& dst = m.a[static_cast<std::size_t>(ty) * m.w + tx];
        dst = std::max(dst, v);
      }
    pen += advance;
  }
  FT_Done_Face(face);
  // Crop to the ink.
  int x0 = m.w, y0 = m.h, x1 = -1, y1 = -1;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      if (m.at(x, y) > 0) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  // No ink, as for an empty string, gives a 1x1 empty mask.
  if (x1 < 0) return Mask{1, 1, {0.0f}};
  Mask c;
  c.w = x1 - x0 + 1, c.h = y1 - y0 + 1;
  c.a.resize(static_cast<std::size_t>(c.w) * c.h);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) c.a[static_cast<std::size_t>(y) * c.w + x] = m.at(x + x0, y + y0);
  return c;
}

// Searches the square of side 2*maxDist+1 for the nearest pixel across the 0.5 threshold, treating
// pixels outside the mask as empty, so the cost grows with w*h*maxDist squared. An inside pixel 3
// from the edge gets -2.5.
std::vector<float> MaskDistance(const Mask& m, int maxDist) {
  std::vector<float> d(m.a.size());
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      const bool inside = m.at(x, y) >= 0.5f;
      float best = static_cast<float>(maxDist);
      for (int dy = -maxDist; dy <= maxDist; ++dy)
        for (int dx = -maxDist; dx <= maxDist; ++dx) {
          if ((m.at(x + dx, y + dy) >= 0.5f) != inside) {
            float dist = std::sqrt(float(dx * dx + dy * dy));
            best = std::min(best, dist);
          }
        }
      // Sub-pixel edge from the coverage of the pixel itself.
      float v = inside ? -(best - 0.5f) : best - 0.5f;
      // Beside the edge, 0.5 - a inverts Coverage: a = 1 gives -0.5, and a = 0.25 gives 0.25,
      // which Coverage maps back to 0.25.
      if (best <= 1.0f) v = 0.5f - m.at(x, y);
      d[static_cast<std::size_t>(y) * m.w + x] = v;
    }
  return d;
}

namespace {

// Clamps, then rounds to the nearest byte: 0.5 gives 128.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255.0f)); }

}  // namespace

// libpng's simplified API needs a zeroed struct with its version set; a row stride of 0 means
// packed 3-byte pixels.
bool WriteRgbPng(const std::string& path, const Image& img) {
  png_image pi;
  std::memset(&pi, 0, sizeof pi);
  pi.version = PNG_IMAGE_VERSION;
  pi.width = static_cast<png_uint_32>(img.w);
  pi.height = static_cast<png_uint_32>(img.h);
  pi.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(img.w) * img.h * 3);
  for (std::size_t i = 0; i < img.px.size(); ++i) {
    buf[i * 3 + 0] = ToByte(img.px[i].r);
    buf[i * 3 + 1] = ToByte(img.px[i].g);
    buf[i * 3 + 2] = ToByte(img.px[i].b);
  }
  if (!png_image_write_to_file(&pi, path.c_str(), 0, buf.data(), 0, nullptr)) {
    std::fprintf(stderr, "assetgen: cannot write %s: %s\n", path.c_str(), pi.message);
    return false;
  }
  return true;
}

// index holds one palette entry number per pixel, w bytes per row, top row first. On any libpng
// error, control jumps back to the setjmp, which frees the structures, closes the file and returns
// false.
bool WritePalettePng(const std::string& path, int w, int h, const std::vector<std::uint8_t>& index,
                     const std::vector<Rgb>& palette) {
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(fp);
    return false;
  }
  png_init_io(png, fp);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> pal(palette.size());
  for (std::size_t i = 0; i < palette.size(); ++i)
    pal[i] = {ToByte(palette[i].r), ToByte(palette[i].g), ToByte(palette[i].b)};
  png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y)
    png_write_row(png, const_cast<png_bytep>(index.data() + static_cast<std::size_t>(y) * w));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(fp) == 0;
}
