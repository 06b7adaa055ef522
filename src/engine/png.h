// PNG decoding to 0xAARRGGBB pixels (libpng), palette and grey files included.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct DecodedPng {
  int width = 0;
  int height = 0;
  bool hasAlpha = false;            // the file carries alpha (an alpha channel or tRNS)
  std::vector<std::uint32_t> argb;  // width * height pixels, row by row, straight alpha
};

// Decodes a whole PNG file held in memory. Returns false, leaving out empty, for
// anything that is not a complete, valid PNG.
bool DecodePng(std::span<const std::uint8_t> bytes, DecodedPng& out);

// Writes 0xAARRGGBB pixels as an RGBA PNG file (or RGB when opaque is set).
// Returns false when the file cannot be written.
bool WritePngFile(const char* path, const std::uint32_t* argb, int width, int height, bool opaque);
