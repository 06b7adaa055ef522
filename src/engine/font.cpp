#include "engine/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/display.h"
#include "engine/embedded.h"
#include "engine/image.h"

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
  if (index == 0 || FT_Load_Glyph(font.face, index, FT_LOAD_DEFAULT) != 0 ||
      FT_Render_Glyph(font.face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
    return nullptr;
  }
  const FT_GlyphSlot slot = font.face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  g.present = true;
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  g.xoff = slot->bitmap_left;
  g.yoff = font.ascender - slot->bitmap_top;
  if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
    const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
      const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
      for (int x = 0; x < w; ++x) argb[y * w + x] = (static_cast<std::uint32_t>(row[x]) << 24) | 0xFFFFFFu;
    }
    g.image = GlyphImage(argb, w, h);
  }
  return &g;
}

TFont& Current() { return g_current != nullptr ? *g_current : BuiltinFont(); }

}  // namespace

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

void DrawTextAt(std::string_view text, float x, float y) {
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

int TextPixelWidth(std::string_view text) {
  TFont& font = Current();
  float width = 0;
  for (char ch : text) {
    const TFont::Glyph* g = GlyphFor(font, static_cast<unsigned char>(ch));
    if (g != nullptr) width = std::trunc(width + static_cast<float>(g->advance));
  }
  return static_cast<int>(width);
}
