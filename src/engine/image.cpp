/*
 * Creates, loads and owns sprite images of one or more frames of 0xAARRGGBB pixels. Every image
 * stays in a static list of unique pointers until FreeImage removes it. Loading reads file bytes,
 * decodes the PNG and passes it to ImageFromPixels, which cuts cells from a sheet into frames.
 * Locking a frame for writing marks its texture stale, and TexturePixels rebuilds the
 * premultiplied, bordered copy and its visible bounds on the next read.
 */
#include "engine/image.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "engine/embedded.h"
#include "engine/pixel_ops.h"
#include "engine/png.h"

namespace {

// When set, images made from then on get their handle at their centre instead of the top-left
// corner.
bool g_autoCentre = false;

// Every image lives for the whole run unless freed explicitly; keeping them
// here makes that ownership explicit.
std::vector<std::unique_ptr<TImage>>& images() {
  static std::vector<std::unique_ptr<TImage>> all;
  return all;
}

// IMG_DEFAULT stands for masked and filtered; any other value is used as given.
int ResolveFlags(int flags) { return flags == IMG_DEFAULT ? (IMG_MASKED | IMG_FILTERED) : flags; }

// Null for sizes beyond the image limits, and when memory runs out.
TImage* NewImage(int w, int h, int frames, int flags) {
  // The pixel total is computed in 64 bits, so sides that each pass the limit cannot overflow
  // before the comparison with kMaxImagePixels.
  if (w <= 0 || h <= 0 || frames <= 0 || w > kMaxImageSide || h > kMaxImageSide || frames > kMaxImageFrames ||
      static_cast<std::int64_t>(w) * h * frames > kMaxImagePixels) {
    return nullptr;
  }
  try {
    auto img = std::make_unique<TImage>();
    img->width = w;
    img->height = h;
    img->flags = flags;
    if (g_autoCentre) {
      img->hx = static_cast<float>(w) * 0.5f;
      img->hy = static_cast<float>(h) * 0.5f;
    }
    img->frames.resize(frames);
    for (TPixmap& p : img->frames) {
      p.width = w;
      p.height = h;
      p.pitch = w;
      p.pixels.assign(static_cast<std::size_t>(w) * h, 0);
    }
    img->textures.resize(frames);
    images().push_back(std::move(img));
    return images().back().get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Scans the frame inside its border for non-zero premultiplied pixels and stores the smallest box
// that holds them, half-open. A single visible pixel at (3, 5) gives x0 3, y0 5, x1 4, y1 6.
void FindVisibleBounds(TImage::Texture& t, int pitch, int border, int width, int height) {
  int x0 = width, y0 = height, x1 = 0, y1 = 0;
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* row = t.premultiplied.data() + static_cast<std::size_t>(y + border) * pitch + border;
    for (int x = 0; x < width; ++x) {
      if (row[x] == 0) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x + 1);
      y0 = std::min(y0, y);
      y1 = y + 1;
    }
  }
  // An empty frame ends with all four bounds at 0.
  if (x1 == 0) x0 = y0 = 0;  // nothing visible
  t.x0 = x0;
  t.y0 = y0;
  t.x1 = x1;
  t.y1 = y1;
}

}  // namespace

const std::uint32_t* TImage::TexturePixels(int frame) {
  Texture& t = textures[frame];
  const int b = kTextureBorder, pitch = TexturePitch();
  if (t.stale) {
    const TPixmap& p = frames[frame];
    t.premultiplied.resize(static_cast<std::size_t>(pitch) * (height + 2 * b));
    // The border repeats the edge pixels, because rows and columns are clamped, so a read just
    // outside the frame gets the nearest edge colour.
    for (int y = -b; y < height + b; ++y) {
      const std::uint32_t* src = p.pixels.data() + static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * p.pitch;
      std::uint32_t* dst = t.premultiplied.data() + static_cast<std::size_t>(y + b) * pitch + b;
      for (int x = -b; x < width + b; ++x) dst[x] = px::Premultiply(src[std::clamp(x, 0, width - 1)]);
    }
    FindVisibleBounds(t, pitch, b, width, height);
    t.stale = false;
  }
  // The returned pointer skips the border, so callers index the frame from (0, 0) and step rows by
  // TexturePitch.
  return t.premultiplied.data() + static_cast<std::size_t>(b) * pitch + b;
}

TImage* ImageFromPixels(const std::uint32_t* argb, int width, int height, bool sourceHasAlpha, int cellW, int cellH,
                        int firstCell, int cellCount, int flags) {
  flags = ResolveFlags(flags);
  if (cellW <= 0 || cellH <= 0 || firstCell < 0 || cellCount <= 0) return nullptr;
  const int columns = width / cellW, rows = height / cellH;
  // Cells are numbered row by row across the sheet. A 64 x 32 sheet with 16 x 16 cells has 4
  // columns and 2 rows, so 8 cells, and firstCell 6 with cellCount 3 is refused.
  if (static_cast<long long>(columns) * rows < static_cast<long long>(firstCell) + cellCount) return nullptr;
  // Masking applies only to sources without alpha; otherwise such sources are made fully opaque.
  const bool mask = (flags & IMG_MASKED) && !sourceHasAlpha;
  TImage* img = NewImage(cellW, cellH, cellCount, flags);
  if (img == nullptr) return nullptr;
  for (int i = 0; i < cellCount; ++i) {
    const int c = firstCell + i;
    const int cx = cellW * (c % columns), cy = cellH * (c / columns);
    TPixmap& p = img->frames[i];
    for (int y = 0; y < cellH; ++y) {
      const std::uint32_t* src = argb + static_cast<std::size_t>(cy + y) * width + cx;
      std::uint32_t* dst = p.pixels.data() + static_cast<std::size_t>(y) * p.pitch;
      for (int x = 0; x < cellW; ++x) dst[x] = mask ? MaskPixel(src[x]) : (sourceHasAlpha ? src[x] : (0xFF000000u | src[x]));
    }
  }
  return img;
}

namespace {

bool LoadPng(std::string_view path, DecodedPng& png) {
  std::vector<std::uint8_t> storage;
  std::span<const std::uint8_t> bytes;
  return ReadFileView(path, storage, bytes) && DecodePng(bytes, png);
}

}  // namespace

TImage* LoadSpriteStrip(std::string_view path, int cellW, int cellH, int firstCell, int cellCount, int flags) {
  DecodedPng png;
  if (!LoadPng(path, png)) return nullptr;
  return ImageFromPixels(png.argb.data(), png.width, png.height, png.hasAlpha, cellW, cellH, firstCell, cellCount,
                         flags);
}

TImage* LoadSprite(std::string_view path, int flags) {
  DecodedPng png;
  if (!LoadPng(path, png)) return nullptr;
  return ImageFromPixels(png.argb.data(), png.width, png.height, png.hasAlpha, png.width, png.height, 0, 1, flags);
}

void SetSpriteHandle(TImage* image, float hx, float hy) {
  if (image == nullptr) return;
  image->hx = hx;
  image->hy = hy;
}

void SetAutoCentreHandles(int on) { g_autoCentre = on != 0; }

TImage* CreateBlankSprite(int w, int h, int frames, int flags) {
  return NewImage(w, h, frames, ResolveFlags(flags) | IMG_DYNAMIC);
}

void FreeImage(TImage* image) {
  auto& all = images();
  auto it = std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.get() == image; });
  if (it != all.end()) all.erase(it);
}

TPixmap* LockSpritePixels(TImage* image, int frame, int /*read*/, int write) {
  if (image == nullptr || frame < 0 || frame >= image->FrameCount()) return nullptr;
  // Only a write marks the texture stale, so the next TexturePixels rebuilds it; a read leaves it
  // as it is.
  if (write) image->textures[frame].stale = true;
  return &image->frames[frame];
}

void WritePixelAt(TPixmap* pixmap, int x, int y, std::uint32_t argb) {
  if (pixmap == nullptr || x < 0 || y < 0 || x >= pixmap->width || y >= pixmap->height) return;
  pixmap->pixels[static_cast<std::size_t>(y) * pixmap->pitch + x] = argb;
}

std::uint32_t ReadPixelAt(const TPixmap* pixmap, int x, int y) {
  if (pixmap == nullptr || x < 0 || y < 0 || x >= pixmap->width || y >= pixmap->height) return 0;
  return pixmap->pixels[static_cast<std::size_t>(y) * pixmap->pitch + x];
}

void UnlockSpritePixels(TImage* /*image*/) {}

