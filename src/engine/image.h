// Images cut into equal frames, and the pixel buffers behind them.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/image_limits.h"

enum : int {
  IMG_MASKED = 1,    // black pixels of alpha-less sources become transparent
  IMG_FILTERED = 2,  // bilinear sampling when scaled or rotated
  IMG_DYNAMIC = 8,   // pixels may be written or grabbed after creation
  IMG_DEFAULT = -1,  // stands for IMG_MASKED | IMG_FILTERED
};

// A frame's pixels as the game reads and writes them: straight 0xAARRGGBB.
struct TPixmap {
  int width = 0;
  int height = 0;
  int pitch = 0;  // pixels per row
  std::vector<std::uint32_t> pixels;
};

// The mask of a masked image: black becomes transparent, everything else opaque.
inline std::uint32_t MaskPixel(std::uint32_t p) { return (p & 0xFFFFFFu) == 0 ? 0u : (0xFF000000u | p); }

struct TImage {
  int width = 0;   // frame width
  int height = 0;  // frame height
  int flags = 0;
  float hx = 0, hy = 0;  // handle: the frame point placed at the drawing position
  std::vector<TPixmap> frames;

  // What the rasteriser draws: each frame premultiplied, refreshed from the
  // pixmap when a write lock has touched it. The copy has a border of
  // kTextureBorder texels repeating the edge texels all round, so that bilinear
  // sampling near the edges reads the clamped texels without clamping.
  static constexpr int kTextureBorder = 2;
  struct Texture {
    std::vector<std::uint32_t> premultiplied;
    bool stale = true;
    // The texels that are not fully transparent: x0 <= x < x1, y0 <= y < y1
    // (empty when x0 == x1). Drawing outside them changes nothing.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  std::vector<Texture> textures;

  int FrameCount() const { return static_cast<int>(frames.size()); }
  // The frame's premultiplied texel (0, 0), rebuilt first if a write made it
  // stale; rows are TexturePitch() apart.
  const std::uint32_t* TexturePixels(int frame);
  int TexturePitch() const { return width + 2 * kTextureBorder; }
};

TImage* LoadSprite(std::string_view path, int flags);
TImage* LoadSpriteStrip(std::string_view path, int cellW, int cellH, int firstCell, int cellCount, int flags);
void SetSpriteHandle(TImage* image, float hx, float hy);
void SetAutoCentreHandles(int on);
// Null for sizes beyond the limits above (or when memory runs out).
TImage* CreateBlankSprite(int w, int h, int frames, int flags);
// Gives access to a frame's pixels; with write set, the frame is redrawn from
// them before its next draw. Null for a null image or a frame out of range.
TPixmap* LockSpritePixels(TImage* image, int frame, int read, int write);
void WritePixelAt(TPixmap* pixmap, int x, int y, std::uint32_t argb);
// Reads a pixel (0 outside the buffer); a convenience for tests and tools.
std::uint32_t ReadPixelAt(const TPixmap* pixmap, int x, int y);
void UnlockSpritePixels(TImage* image);
// Releases an image (the level loader replaces its level image this way).
void FreeImage(TImage* image);

// Builds an image from decoded pixels (sources without alpha get masked when
// flags ask for it); null when the cells do not fit or exceed the limits.
// Used by the loaders and by tests.
TImage* ImageFromPixels(const std::uint32_t* argb, int width, int height, bool sourceHasAlpha, int cellW, int cellH,
                        int firstCell, int cellCount, int flags);
