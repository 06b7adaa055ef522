/*
 * Holds the image and font handles used for the whole run and fills them at start-up from embedded
 * files. LoadImages walks a fixed catalogue, loading either a single sprite or a strip of equal
 * cells into the handle each entry points at. It then re-anchors the three backdrops at their
 * top-left corner. LoadFonts must run before anything selects another font, because it records the
 * current font as the built-in one.
 */
#include "world/assets.h"

#include <initializer_list>
#include <string>

#include "engine/font.h"
#include "engine/image.h"

TImage* imgNewRock = nullptr;
TImage* imgBack1 = nullptr;
TImage* imgLandscape = nullptr;
TImage* imgInsider = nullptr;
TImage* imgBlock = nullptr;
TImage* imgHeads = nullptr;
TImage* imgLegs = nullptr;
TImage* imgBullets = nullptr;
TImage* imgBouncer = nullptr;
TImage* imgSpikes = nullptr;
TImage* imgScores = nullptr;
TImage* imgTitleScreen = nullptr;
TImage* imgLogo = nullptr;
TImage* imgBarrier = nullptr;
TImage* imgPowerups = nullptr;
TImage* imgScrollFont = nullptr;
TImage* imgEarth = nullptr;

TFont* fontDefault = nullptr;
TFont* fontMain = nullptr;

void LoadFonts() {
  // Recorded before fontMain is selected, so the built-in font can be selected again later.
  fontDefault = CurrentFont();
  fontMain = LoadFontFile("incbin::radio.ttf", 32, 1);
  SelectFont(fontMain);
}

void LoadImages() {
  constexpr int kSmooth = IMG_MASKED | IMG_FILTERED;  // scaled images are smoothed
  constexpr int kHard = IMG_MASKED;                   // scaled images keep hard pixels
  struct Entry {
    TImage** handle;
    const char* file;
    // A strip is cut into cells of this size.
    int cellW, cellH;  // 0: a single image
    int cells;
    int flags;
  };
  static const Entry kCatalogue[] = {
      {&imgNewRock, "gfx_newrock.png", 128, 128, 25, kSmooth},
      {&imgBack1, "gfx_back1.png", 0, 0, 1, kHard},
      {&imgLandscape, "landscape.png", 0, 0, 1, kHard},
      {&imgInsider, "insider.png", 0, 0, 1, kHard},
      {&imgBlock, "gfx_block.png", 0, 0, 1, kSmooth},
      {&imgHeads, "gfx_heads.png", 64, 82, 16, kSmooth},
      {&imgLegs, "gfx_legs.png", 64, 34, 30, kSmooth},
      {&imgBullets, "gfx_bullets.png", 64, 64, 5, kSmooth},
      {&imgBouncer, "gfx_bouncer.png", 0, 0, 1, kSmooth},
      {&imgSpikes, "gfx_spikes.png", 0, 0, 1, kSmooth},
      {&imgScores, "gfx_scores.png", 256, 64, 4, kSmooth},
      {&imgTitleScreen, "gfx_titlescreen.png", 0, 0, 1, kHard},
      {&imgLogo, "gfx_logo.png", 0, 0, 1, kSmooth},
      {&imgBarrier, "gfx_barrier.png", 32, 16, 2, kSmooth},
      {&imgPowerups, "gfx_powerups.png", 32, 28, 16, kSmooth},
      {&imgScrollFont, "gfx_scrollfont.png", 32, 48, 42, kSmooth},
  };
  for (const Entry& e : kCatalogue) {
    const std::string path = std::string("incbin::") + e.file;
    *e.handle = e.cellW == 0 ? LoadSprite(path, e.flags)
                             : LoadSpriteStrip(path, e.cellW, e.cellH, 0, e.cells, e.flags);
  }
  // Backdrops are anchored at 0,0 rather than centred.
  for (TImage* backdrop : {imgBack1, imgLandscape, imgInsider}) SetSpriteHandle(backdrop, 0, 0);
}
