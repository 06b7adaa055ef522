// Glyph bitmaps as FreeType renders them, turned into image pixels (engine-internal).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <vector>

// Converts a glyph bitmap into bitmap.width x bitmap.rows straight 0xAARRGGBB
// pixels, top row first. False, leaving argb empty, when the bitmap is empty
// or of a kind that is not drawn.
bool GlyphBitmapToArgb(const FT_Bitmap& bitmap, std::vector<std::uint32_t>& argb);
