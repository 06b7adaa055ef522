// Loading images from PNG files, cutting strips, masking, handles and pixel access.
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/embedded.h"
#include "engine/image.h"
#include "engine/png.h"
#include "support/engine_fixture.h"

namespace {

class ImageTest : public EngineTest {
 protected:
  // Registers PNG bytes as an embedded file and returns its "incbin::" path.
  std::string Embed(const std::string& name, std::vector<std::uint8_t> bytes) {
    keep_.push_back(std::move(bytes));
    RegisterEmbeddedFile(name, keep_.back().data(), keep_.back().size());
    return "incbin::" + name;
  }
  std::vector<std::vector<std::uint8_t>> keep_;
};

// A sheet whose cell (cx, cy) of cw x ch pixels is filled with colour 0x0000CC + cell number.
std::vector<std::uint32_t> NumberedSheet(int w, int h, int cw, int ch) {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
  const int columns = w / cw;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) px[y * w + x] = 0xFF000000u | (((y / ch) * columns + x / cw) << 8) | 0xCC;
  }
  return px;
}

TEST_F(ImageTest, StripsAreCutLeftToRightThenTopToBottomAndRefusedWhenShort) {
  const std::string path = Embed("strip.png", EncodePng(NumberedSheet(1024, 512, 128, 128), 1024, 512, false));
  TImage* rocks = LoadSpriteStrip(path, 128, 128, 0, 25, IMG_DEFAULT);
  ASSERT_NE(rocks, nullptr);
  EXPECT_EQ(rocks->FrameCount(), 25);
  EXPECT_EQ(rocks->width, 128);
  EXPECT_EQ(rocks->height, 128);
  for (int frame : {0, 7, 8, 24}) {
    EXPECT_EQ(ReadPixelAt(LockSpritePixels(rocks, frame, 1, 0), 5, 5), 0xFF0000CCu | (frame << 8)) << frame;
  }
  EXPECT_EQ(LoadSpriteStrip(path, 128, 128, 0, 33, IMG_DEFAULT), nullptr);  // 8 x 4 = 32 cells
  EXPECT_NE(LoadSpriteStrip(path, 128, 128, 30, 2, IMG_DEFAULT), nullptr);
  EXPECT_EQ(LoadSpriteStrip(path, 128, 128, 31, 2, IMG_DEFAULT), nullptr);

  // The first cell offsets the numbering.
  TImage* tail = LoadSpriteStrip(path, 128, 128, 10, 3, IMG_DEFAULT);
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(ReadPixelAt(LockSpritePixels(tail, 0, 1, 0), 0, 0), 0xFF0000CCu | (10 << 8));
  // Cells need not divide the sheet: the remainder is ignored.
  EXPECT_NE(LoadSpriteStrip(path, 100, 100, 0, 50, IMG_DEFAULT), nullptr);
  EXPECT_EQ(LoadSpriteStrip(path, 100, 100, 0, 51, IMG_DEFAULT), nullptr);
}

TEST_F(ImageTest, BlackIsTransparentOnlyInMaskedImagesWithoutAlpha) {
  const std::vector<std::uint32_t> px = {0xFF000000u, 0xFF010101u, 0x80FF0000u, 0x00000000u};
  const std::string opaque = Embed("opaque.png", EncodePng(px, 4, 1, false));
  const std::string alpha = Embed("alpha.png", EncodePng(px, 4, 1, true));

  TImage* masked = LoadSprite(opaque, IMG_MASKED);
  ASSERT_NE(masked, nullptr);
  const TPixmap* m = LockSpritePixels(masked, 0, 1, 0);
  EXPECT_EQ(ReadPixelAt(m, 0, 0), 0x00000000u);  // black: transparent
  EXPECT_EQ(ReadPixelAt(m, 1, 0), 0xFF010101u);  // near-black stays
  EXPECT_EQ(ReadPixelAt(m, 2, 0), 0xFFFF0000u);  // no alpha in the file: opaque

  TImage* plain = LoadSprite(opaque, IMG_FILTERED);
  EXPECT_EQ(ReadPixelAt(LockSpritePixels(plain, 0, 1, 0), 0, 0), 0xFF000000u);

  TImage* kept = LoadSprite(alpha, IMG_MASKED);
  const TPixmap* k = LockSpritePixels(kept, 0, 1, 0);
  EXPECT_EQ(ReadPixelAt(k, 0, 0), 0xFF000000u);  // opaque black in an alpha file stays
  EXPECT_EQ(ReadPixelAt(k, 2, 0), 0x80FF0000u);
  EXPECT_EQ(ReadPixelAt(k, 3, 0) >> 24, 0u);

  // Drawn, transparent black leaves the background showing.
  SetBlendMode(BLEND_SOLID);
  SetDrawColour(0, 0, 200);
  FillRect(0, 0, 8, 1);
  SetBlendMode(BLEND_ALPHA);
  SetDrawColour(255, 255, 255);
  DrawImageFrame(masked, 0, 0, 0);
  EXPECT_EQ(Pixel(0, 0), 0x0000C8u);
  EXPECT_EQ(Pixel(1, 0), 0x010101u);
}

TEST_F(ImageTest, PalettePngsDecode) {
  const std::vector<std::uint8_t> idx = {0, 1, 2, 1, 0, 2};
  const std::string path = Embed("pal.png", EncodePalettePng(idx, 3, 2, {0x000000, 0x20A0FF, 0xFFFFFF}));
  TImage* img = LoadSprite(path, IMG_MASKED);
  ASSERT_NE(img, nullptr);
  const TPixmap* p = LockSpritePixels(img, 0, 1, 0);
  EXPECT_EQ(img->width, 3);
  EXPECT_EQ(img->height, 2);
  EXPECT_EQ(ReadPixelAt(p, 0, 0), 0u);
  EXPECT_EQ(ReadPixelAt(p, 1, 0), 0xFF20A0FFu);
  EXPECT_EQ(ReadPixelAt(p, 2, 1), 0xFFFFFFFFu);
}

// A small 16-bit PNG written with libpng: w x h pixels of `channels` samples
// (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA), with a gAMA chunk when gamma is
// above 0 and a transparent colour (tRNS) when key is given.
struct Png16 {
  int w, h, channels;
  std::uint16_t samples[8];
  double gamma;
  const png_color_16* key;
};

void AppendBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

bool WritePng16(const Png16& in, png_bytepp rows, std::vector<std::uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  static const int types[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                              PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_write_fn(png, out, AppendBytes, nullptr);
  png_set_IHDR(png, info, in.w, in.h, 16, types[in.channels - 1], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (in.gamma > 0) png_set_gAMA(png, info, in.gamma);
  if (in.key != nullptr) png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16p>(in.key));
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::vector<std::uint8_t> EncodePng16(const Png16& in) {
  std::vector<std::uint8_t> bytes;  // big-endian samples, as PNG stores them
  for (int i = 0; i < in.w * in.h * in.channels; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(in.samples[i] >> 8));
    bytes.push_back(static_cast<std::uint8_t>(in.samples[i]));
  }
  std::vector<png_bytep> rows;
  for (int y = 0; y < in.h; ++y) rows.push_back(bytes.data() + static_cast<std::size_t>(y) * in.w * in.channels * 2);
  std::vector<std::uint8_t> out;
  return WritePng16(in, rows.data(), &out) ? out : std::vector<std::uint8_t>{};
}

// The 16-bit sample that stands for the 8-bit value v, a little above it:
// its high byte and its rounded scaling to 8 bits are both v.
constexpr std::uint16_t S(int v, int above) { return static_cast<std::uint16_t>(v * 257 + above); }

// 16-bit samples keep their value at 8 bits: nothing treats them as linear
// light, with or without a gAMA chunk.
TEST_F(ImageTest, SixteenBitPngsKeepTheirSampleValuesAtEightBits) {
  const png_color_16 key{0, S(0x11, 0), S(0x22, 0), S(0x33, 0), 0};
  struct Case {
    const char* what;
    Png16 png;
    bool hasAlpha;
    std::uint32_t argb[2];  // pixels with alpha 0 as 0
  };
  const Case cases[] = {
      {"RGBA",
       {2, 1, 4, {S(0x20, 0x30), S(0x80, 0x7F), S(0xC0, 0x10), S(0x60, 0x05), S(0xFF, 0), 0, S(0x01, 0x40), S(0xFF, 0)},
        0, nullptr},
       true,
       {0x602080C0u, 0xFFFF0001u}},
      {"RGB",
       {2, 1, 3, {S(0x20, 0x30), S(0x80, 0x7F), S(0xC0, 0x10), S(0x05, 0x70), S(0xFA, 0x05), S(0x7F, 0x7F)}, 0,
        nullptr},
       false,
       {0xFF2080C0u, 0xFF05FA7Fu}},
      {"grey", {1, 2, 1, {S(0x40, 0x20), S(0xBF, 0x3F)}, 0, nullptr}, false, {0xFF404040u, 0xFFBFBFBFu}},
      {"grey and alpha", {1, 1, 2, {S(0x90, 0x11), S(0x30, 0x22)}, 0, nullptr}, true, {0x30909090u}},
      {"RGB with gAMA 1.0",
       {1, 1, 3, {S(0x20, 0x30), S(0x80, 0x7F), S(0xC0, 0x10)}, 1.0, nullptr},
       false,
       {0xFF2080C0u}},
      {"RGB with a transparent colour",
       {2, 1, 3, {S(0x11, 0), S(0x22, 0), S(0x33, 0), S(0x44, 0x10), S(0x55, 0x10), S(0x66, 0x10)}, 0, &key},
       true,
       {0x00000000u, 0xFF445566u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> file = EncodePng16(c.png);
    ASSERT_FALSE(file.empty());
    DecodedPng png;
    ASSERT_TRUE(DecodePng(file, png));
    EXPECT_EQ(png.width, c.png.w);
    EXPECT_EQ(png.height, c.png.h);
    EXPECT_EQ(png.hasAlpha, c.hasAlpha);
    const int n = c.png.w * c.png.h;
    ASSERT_EQ(png.argb.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const std::uint32_t p = png.argb[i] >> 24 == 0 ? 0 : png.argb[i];  // no colour under full transparency
      EXPECT_EQ(p, c.argb[i]) << "pixel " << i;
    }
  }
}

TEST_F(ImageTest, MissingOrBrokenFilesGiveNull) {
  std::vector<std::uint8_t> good = EncodePng(NumberedSheet(16, 16, 8, 8), 16, 16, false);
  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<std::uint8_t> corrupt = good;
  corrupt[corrupt.size() / 2] ^= 0x5A;  // breaks the image data's checksum
  EXPECT_EQ(LoadSprite("incbin::no-such.png", IMG_DEFAULT), nullptr);
  EXPECT_EQ(LoadSprite("/nonexistent/zorbex.png", IMG_DEFAULT), nullptr);
  EXPECT_EQ(LoadSprite(Embed("short.png", truncated), IMG_DEFAULT), nullptr);
  EXPECT_EQ(LoadSprite(Embed("corrupt.png", corrupt), IMG_DEFAULT), nullptr);
  EXPECT_EQ(LoadSprite(Embed("empty.png", {}), IMG_DEFAULT), nullptr);
  EXPECT_EQ(LoadSpriteStrip(Embed("good.png", good), 0, 8, 0, 1, IMG_DEFAULT), nullptr);

  // The same bytes load from disk as from the embedded files.
  const std::string file = MakeTempDir() + "/good.png";
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(good.data(), 1, good.size(), f);
  std::fclose(f);
  EXPECT_NE(LoadSprite(file, IMG_DEFAULT), nullptr);
}

TEST_F(ImageTest, HandlesFollowAutoCentringAndSetSpriteHandle) {
  const std::string path = Embed("h.png", EncodePng(NumberedSheet(30, 20, 30, 20), 30, 20, false));
  SetAutoCentreHandles(0);
  TImage* a = LoadSprite(path, IMG_DEFAULT);
  EXPECT_EQ(a->hx, 0);
  EXPECT_EQ(a->hy, 0);
  SetAutoCentreHandles(1);
  TImage* b = LoadSprite(path, IMG_DEFAULT);
  EXPECT_EQ(b->hx, 15);
  EXPECT_EQ(b->hy, 10);
  TImage* blank = CreateBlankSprite(100, 50, 1, IMG_DEFAULT);
  EXPECT_EQ(blank->hx, 50);
  EXPECT_EQ(blank->flags, IMG_MASKED | IMG_FILTERED | IMG_DYNAMIC);
  SetSpriteHandle(b, 0, 0);
  DrawImageFrame(b, 100, 100, 0);
  EXPECT_NE(Pixel(100, 100), 0u);
  EXPECT_EQ(Pixel(99, 99), 0u);
}

TEST_F(ImageTest, WritesShowOnTheNextDrawAndStrayWritesAreIgnored) {
  TImage* img = CreateBlankSprite(4, 4, 2, IMG_MASKED);
  SetBlendMode(BLEND_ALPHA);
  DrawImageFrame(img, 0, 0, 0);
  EXPECT_EQ(LitPixels(), 0);  // created transparent

  TPixmap* p = LockSpritePixels(img, 0, 0, 1);
  WritePixelAt(p, 1, 1, 0xFF00FF00u);
  for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 4}, {1 << 30, 1 << 30}}) WritePixelAt(p, x, y, ~0u);
  WritePixelAt(nullptr, 0, 0, ~0u);
  UnlockSpritePixels(img);
  DrawImageFrame(img, 0, 0, 0);
  EXPECT_EQ(Pixel(1, 1), 0x00FF00u);
  EXPECT_EQ(LitPixels(), 1);

  // Written again after it was drawn: the displayed copy follows.
  p = LockSpritePixels(img, 0, 0, 1);
  WritePixelAt(p, 1, 1, 0xFFFF0000u);
  UnlockSpritePixels(img);
  DrawImageFrame(img, 0, 0, 0);
  EXPECT_EQ(Pixel(1, 1), 0xFF0000u);

  EXPECT_EQ(LockSpritePixels(img, 2, 0, 1), nullptr);
  EXPECT_EQ(LockSpritePixels(nullptr, 0, 0, 1), nullptr);
  EXPECT_EQ(CreateBlankSprite(0, 4, 1, IMG_DEFAULT), nullptr);
}

TEST_F(ImageTest, GrabbingTheScreenMasksBlackInMaskedImages) {
  SetBlendMode(BLEND_SOLID);
  SetDrawColour(10, 20, 30);
  FillRect(11, 10, 1, 1);
  TImage* masked = CreateBlankSprite(2, 1, 1, IMG_MASKED);
  TImage* plain = CreateBlankSprite(2, 1, 1, 0);
  GrabSpriteFromScreen(masked, 10, 10, 0);
  GrabSpriteFromScreen(plain, 10, 10, 0);
  GrabSpriteFromScreen(plain, 10, 10, 5);  // out of range: nothing
  EXPECT_EQ(ReadPixelAt(LockSpritePixels(masked, 0, 1, 0), 0, 0), 0u);
  EXPECT_EQ(ReadPixelAt(LockSpritePixels(masked, 0, 1, 0), 1, 0), 0xFF0A141Eu);
  EXPECT_EQ(ReadPixelAt(LockSpritePixels(plain, 0, 1, 0), 0, 0), 0xFF000000u);

  // A grab that hangs off the display reads black there.
  TImage* edge = CreateBlankSprite(4, 4, 1, 0);
  GrabSpriteFromScreen(edge, 638, 478, 0);
  EXPECT_EQ(ReadPixelAt(LockSpritePixels(edge, 0, 1, 0), 3, 3), 0xFF000000u);

  // A grabbed frame draws what was grabbed.
  ClearFrame();
  SetBlendMode(BLEND_ALPHA);
  SetDrawColour(255, 255, 255);
  DrawImageFrame(masked, 100, 100, 0);
  EXPECT_EQ(Pixel(101, 100), 0x0A141Eu);
}

}  // namespace
