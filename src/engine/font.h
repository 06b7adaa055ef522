// Fonts: the built-in 8 x 16 bitmap font and TrueType fonts through FreeType.
#pragma once

#include <string_view>

struct TFont;

// Loads a TrueType font at a pixel size; null when it cannot be opened.
TFont* LoadFontFile(std::string_view path, int size, int style);
// Makes the font current; null selects the built-in font.
void SelectFont(TFont* font);
TFont* CurrentFont();
// Draws text in the current font, transformed like an image.
void DrawTextAt(std::string_view text, float x, float y);
// Forgets the texts kept for compositing again (tests compare with fresh drawing).
void ForgetKeptTexts();
// Width of the text in the current font, unscaled.
int TextPixelWidth(std::string_view text);
