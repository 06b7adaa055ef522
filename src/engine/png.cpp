#include "engine/png.h"

#include <png.h>

#include <cstring>

bool DecodePng(std::span<const std::uint8_t> bytes, DecodedPng& out) {
  out = DecodedPng{};
  if (bytes.size() < 8) return false;

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    return false;
  }
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // Guard against absurd sizes before allocating (a tampered header).
  if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
    png_image_free(&image);
    return false;
  }
  // BGRA in memory is 0xAARRGGBB as a little-endian 32-bit word.
  image.format = PNG_FORMAT_BGRA;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(),
                             static_cast<png_int_32>(image.width * 4), nullptr)) {
    png_image_free(&image);
    return false;
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.hasAlpha = alpha;
  out.argb = std::move(pixels);
  return true;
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
