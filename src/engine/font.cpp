#include "engine/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/embedded.h"
#include "engine/glyph_bitmap.h"
#include "engine/image.h"
#include "engine/pixel_ops.h"

#include "engine/builtin_font_glyphs.inc"

struct TFont {
  struct Glyph {
    bool loaded = false;   // looked up in the font yet
    bool present = false;  // the font has a glyph for the character
    TImage* image = nullptr;  // null for a glyph with no pixels (a blank)
    int advance = 0;
    int xoff = 0;
    int yoff = 0;
  };

  FT_Face face = nullptr;  // null for the built-in font
  std::vector<std::uint8_t> bytes;  // the font file; FreeType reads it in place
  int size = 0;
  int style = 0;
  int ascender = 0;
  std::array<Glyph, 256> glyphs;
};

namespace {

FT_Library g_freetype = nullptr;
TFont* g_current = nullptr;

// Glyph images carry their own coverage as alpha, are never filtered and are
// placed by their top-left corner.
TImage* GlyphImage(const std::vector<std::uint32_t>& argb, int w, int h) {
  TImage* img = ImageFromPixels(argb.data(), w, h, true, w, h, 0, 1, 0);
  SetSpriteHandle(img, 0, 0);
  return img;
}

TFont& BuiltinFont() {
  static TFont font;
  static bool made = false;
  if (!made) {
    made = true;
    font.size = 16;
    for (int c = 32; c < 128; ++c) {
      std::vector<std::uint32_t> argb(8 * 16);
      for (int y = 0; y < 16; ++y) {
        const char* row = kBuiltinGlyphArt[(c - 32) * 16 + y];
        for (int x = 0; x < 8; ++x) argb[y * 8 + x] = row[x] == '#' ? 0xFFFFFFFFu : 0x00FFFFFFu;
      }
      TFont::Glyph& g = font.glyphs[c];
      g.present = true;
      g.image = GlyphImage(argb, 8, 16);
      g.advance = 8;
    }
    for (TFont::Glyph& g : font.glyphs) g.loaded = true;
  }
  return font;
}

const TFont::Glyph* GlyphFor(TFont& font, unsigned char c) {
  TFont::Glyph& g = font.glyphs[c];
  if (g.loaded) return g.present ? &g : nullptr;
  g.loaded = true;
  // Text is one byte per character, read as Latin-1.
  const FT_UInt index = FT_Get_Char_Index(font.face, c);
  // Colour glyphs (embedded colour bitmaps, colour layers) are drawn in colour.
  if (index == 0 || FT_Load_Glyph(font.face, index, FT_LOAD_DEFAULT | FT_LOAD_COLOR) != 0 ||
      FT_Render_Glyph(font.face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
    return nullptr;
  }
  const FT_GlyphSlot slot = font.face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  g.present = true;
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  g.xoff = slot->bitmap_left;
  g.yoff = font.ascender - slot->bitmap_top;
  std::vector<std::uint32_t> argb;
  if (GlyphBitmapToArgb(bm, argb)) g.image = GlyphImage(argb, static_cast<int>(bm.width), static_cast<int>(bm.rows));
  return &g;
}

TFont& Current() { return g_current != nullptr ? *g_current : BuiltinFont(); }

}  // namespace

bool GlyphBitmapToArgb(const FT_Bitmap& bm, std::vector<std::uint32_t>& argb) {
  argb.clear();
  int bits = 0;  // per pixel
  switch (bm.pixel_mode) {
    case FT_PIXEL_MODE_MONO: bits = 1; break;
    case FT_PIXEL_MODE_GRAY2: bits = 2; break;
    case FT_PIXEL_MODE_GRAY4: bits = 4; break;
    case FT_PIXEL_MODE_GRAY: bits = 8; break;
    case FT_PIXEL_MODE_BGRA: bits = 32; break;
    default: return false;  // LCD bitmaps are never asked for
  }
  if (bm.width == 0 || bm.rows == 0 || bm.buffer == nullptr) return false;
  const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
  argb.resize(static_cast<std::size_t>(w) * h);
  // The pitch steps one row down; when it is negative the rows lie bottom row
  // first and the buffer starts at the bottom one.
  const unsigned char* top = bm.buffer + (bm.pitch < 0 ? -static_cast<std::ptrdiff_t>(bm.pitch) * (h - 1) : 0);
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = top + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    std::uint32_t* out = argb.data() + static_cast<std::size_t>(y) * w;
    if (bits == 32) {
      // Colour glyphs come premultiplied: blue, green, red, alpha.
      for (int x = 0; x < w; ++x) {
        const unsigned char* p = row + 4 * x;
        const std::uint32_t c = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) |
                                (std::uint32_t{p[1]} << 8) | p[0];
        out[x] = (c & 0xFF000000u) | px::Unpremultiply(c);
      }
      continue;
    }
    // Grey levels, leftmost pixel in the high bits of a byte, become the alpha of white.
    const int perByte = 8 / bits;
    const std::uint32_t most = (1u << bits) - 1;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t level = (row[x / perByte] >> (8 - bits * (x % perByte + 1))) & most;
      out[x] = (level * 255 / most) << 24 | 0xFFFFFFu;
    }
  }
  return true;
}

TFont* LoadFontFile(std::string_view path, int size, int style) {
  if (size <= 0) return nullptr;
  if (g_freetype == nullptr && FT_Init_FreeType(&g_freetype) != 0) {
    g_freetype = nullptr;
    return nullptr;
  }
  auto font = std::make_unique<TFont>();
  if (!ReadWholeFile(path, font->bytes) || font->bytes.empty()) return nullptr;
  if (FT_New_Memory_Face(g_freetype, font->bytes.data(), static_cast<FT_Long>(font->bytes.size()), 0, &font->face) !=
      0) {
    return nullptr;
  }
  if (FT_Set_Pixel_Sizes(font->face, 0, static_cast<FT_UInt>(size)) != 0) {
    FT_Done_Face(font->face);
    return nullptr;
  }
  font->size = size;
  font->style = style;
  font->ascender = static_cast<int>((font->face->size->metrics.ascender + 32) >> 6);
  // Fonts live for the whole run, like images.
  static std::vector<std::unique_ptr<TFont>> fonts;
  fonts.push_back(std::move(font));
  return fonts.back().get();
}

void SelectFont(TFont* font) { g_current = font; }

TFont* CurrentFont() { return &Current(); }

namespace {

// Text drawn the same way frame after frame (the HUD, menus, titles) is shaded
// once and from then on only composited. A text is kept the second time it is
// drawn the same way, so text that moves every frame costs no recording.

// How a text is drawn: everything but the text itself, which its entry keeps
// and compares on its own (entries are sought on every draw, and building a
// string for the search would allocate every time).
struct TextLook {
  const TFont* font;
  float x, y;
  DrawMatrix m;
  int r, g, b, alpha8, blend;
  int viewX, viewY, viewW, viewH;

  bool operator==(const TextLook& o) const {
    return x == o.x && y == o.y && font == o.font && m.ix == o.m.ix && m.iy == o.m.iy && m.jx == o.m.jx &&
           m.jy == o.m.jy && r == o.r && g == o.g && b == o.b && alpha8 == o.alpha8 && blend == o.blend &&
           viewX == o.viewX && viewY == o.viewY && viewW == o.viewW && viewH == o.viewH;
  }
};

struct KeptText {
  TextLook look;
  std::string text;
  std::uint64_t lastUse = 0;
  bool kept = false;         // runs hold the text
  bool uncacheable = false;  // drawn in a mode that composites no shaded pixels
  ShadedRuns runs;
};

constexpr std::size_t kKeptTexts = 48;

std::vector<KeptText>& KeptTexts() {
  static std::vector<KeptText> texts;
  return texts;
}

// The entry for a text and look, made (in place of the longest unused one) if missing.
KeptText& KeptTextFor(std::string_view text, const TextLook& look, bool& found) {
  static std::uint64_t clock = 0;
  std::vector<KeptText>& texts = KeptTexts();
  ++clock;
  for (KeptText& t : texts) {
    if (t.look == look && t.text == text) {
      t.lastUse = clock;
      found = true;
      return t;
    }
  }
  found = false;
  KeptText* slot = nullptr;
  if (texts.size() < kKeptTexts) {
    slot = &texts.emplace_back();
  } else {
    slot = &*std::min_element(texts.begin(), texts.end(),
                              [](const KeptText& a, const KeptText& b) { return a.lastUse < b.lastUse; });
    *slot = KeptText{};
  }
  slot->look = look;
  slot->text = text;
  slot->lastUse = clock;
  return *slot;
}

void ShadeText(std::string_view text, float x, float y);

}  // namespace

void DrawTextAt(std::string_view text, float x, float y) {
  const DrawState& s = CurrentDrawState();
  bool found = false;
  KeptText& kept = KeptTextFor(text,
                               {&Current(), x + s.ox, y + s.oy, s.matrix, s.r, s.g, s.b, s.alpha8, s.blend, s.viewX,
                                s.viewY, s.viewW, s.viewH},
                               found);
  if (kept.kept) {
    CompositeShadedRuns(kept.runs);
    return;
  }
  if (!found || kept.uncacheable) {
    ShadeText(text, x, y);
    return;
  }
  RecordShadedRuns(&kept.runs);
  ShadeText(text, x, y);
  RecordShadedRuns(nullptr);
  if (kept.runs.complete) {
    JoinShadedRuns(kept.runs);
    kept.kept = true;
  } else {
    kept.uncacheable = true;
    kept.runs = ShadedRuns{};
  }
}

namespace {

void ShadeText(std::string_view text, float x, float y) {
  const DrawState& s = CurrentDrawState();
  const DrawMatrix& m = s.matrix;
  TFont& font = Current();
  float penX = x + s.ox, penY = y + s.oy;
  for (char ch : text) {
    const TFont::Glyph* g = GlyphFor(font, static_cast<unsigned char>(ch));
    if (g == nullptr) continue;
    if (g->image != nullptr) {
      const float gx = static_cast<float>(g->xoff), gy = static_cast<float>(g->yoff);
      DrawFrameAtAnchor(g->image, 0, penX + gx * m.ix + gy * m.iy, penY + gx * m.jx + gy * m.jy, m);
    }
    penX += static_cast<float>(g->advance) * m.ix;
    penY += static_cast<float>(g->advance) * m.jx;
  }
}

}  // namespace

void ForgetKeptTexts() { KeptTexts().clear(); }

int TextPixelWidth(std::string_view text) {
  TFont& font = Current();
  float width = 0;
  for (char ch : text) {
    const TFont::Glyph* g = GlyphFor(font, static_cast<unsigned char>(ch));
    if (g != nullptr) width = std::trunc(width + static_cast<float>(g->advance));
  }
  return static_cast<int>(width);
}
