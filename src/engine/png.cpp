#include "engine/png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "engine/image_limits.h"

namespace {

// libpng reads the file straight from the bytes.
struct Source {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (n > source->size - source->pos) png_error(png, "truncated");
  std::memcpy(out, source->data + source->pos, n);
  source->pos += n;
}

// Errors end the decoding quietly (the caller only learns that it failed);
// warnings are of no interest.
[[noreturn]] void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Ignore(png_structp, png_const_charp) {}

// True when the chunks, from the signature up to IEND, each lie wholly within
// the bytes. libpng allocates a chunk's claimed length (up to 2 GiB) before
// reading it, so a chunk that runs past the end of the file is refused first.
bool ChunksFit(std::span<const std::uint8_t> bytes) {
  std::size_t pos = 8;
  while (bytes.size() - pos >= 12) {
    const std::uint8_t* p = bytes.data() + pos;
    const std::uint32_t length = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                 (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    if (length > bytes.size() - pos - 12) return false;
    pos += 12 + length;
    if (std::memcmp(p + 4, "IEND", 4) == 0) return true;
  }
  return false;
}

struct Header {
  png_uint_32 width = 0, height = 0;
  bool alpha = false;
};

// libpng reports errors by a long jump back into the function that set up the
// jump, so the two functions that call into it keep nothing with a destructor
// in their frames.

// Reads the chunks before the image data and sets up the conversion of every
// kind of file to 8-bit BGRA, which in memory is 0xAARRGGBB as a little-endian
// 32-bit word: palettes and grey expanded, a transparent colour made alpha,
// 16-bit samples scaled to 8 bits as they are (no gamma is applied, as none is
// to 8-bit files), opaque files given alpha 255.
bool ReadHeader(png_structp png, png_infop info, Header& header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  header.width = png_get_image_width(png, info);
  header.height = png_get_image_height(png, info);
  header.alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0 ||
                 png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return png_get_bit_depth(png, info) == 8 && png_get_channels(png, info) == 4 &&
         png_get_rowbytes(png, info) == static_cast<png_size_t>(header.width) * 4;
}

bool ReadRows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

class Reader {
 public:
  Reader() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  ~Reader() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

}  // namespace

bool DecodePng(std::span<const std::uint8_t> bytes, DecodedPng& out) {
  out = DecodedPng{};
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0 || !ChunksFit(bytes)) return false;
  Reader reader;
  if (reader.info() == nullptr) return false;
  Source source{bytes.data(), bytes.size(), 0};
  png_set_read_fn(reader.png(), &source, ReadBytes);
  // Absurd sizes (a tampered header) are refused before anything is allocated.
  png_set_user_limits(reader.png(), kMaxImageSide, kMaxImageSide);
  Header header;
  if (!ReadHeader(reader.png(), reader.info(), header)) return false;
  const std::uint64_t pixels = static_cast<std::uint64_t>(header.width) * header.height;
  if (header.width == 0 || header.height == 0 || header.width > kMaxImageSide || header.height > kMaxImageSide ||
      pixels > static_cast<std::uint64_t>(kMaxImagePixels)) {
    return false;
  }
  try {
    std::vector<std::uint32_t> argb(pixels);
    std::vector<png_bytep> rows(header.height);
    for (png_uint_32 y = 0; y < header.height; ++y) {
      rows[y] = reinterpret_cast<png_bytep>(argb.data() + static_cast<std::size_t>(y) * header.width);
    }
    if (!ReadRows(reader.png(), reader.info(), rows.data())) return false;
    out.width = static_cast<int>(header.width);
    out.height = static_cast<int>(header.height);
    out.hasAlpha = header.alpha;
    out.argb = std::move(argb);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool WritePngFile(const char* path, const std::uint32_t* argb, int width, int height, bool opaque) {
  if (argb == nullptr || width <= 0 || height <= 0) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = opaque ? PNG_FORMAT_BGR : PNG_FORMAT_BGRA;
  std::vector<std::uint8_t> rgb;
  const void* pixels = argb;
  if (opaque) {
    rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
      rgb[i * 3 + 0] = static_cast<std::uint8_t>(argb[i]);
      rgb[i * 3 + 1] = static_cast<std::uint8_t>(argb[i] >> 8);
      rgb[i * 3 + 2] = static_cast<std::uint8_t>(argb[i] >> 16);
    }
    pixels = rgb.data();
  }
  const int ok = png_image_write_to_file(&image, path, 0, pixels, 0, nullptr);
  png_image_free(&image);
  return ok != 0;
}
