// A display on the virtual platform, freshly opened for each test, with the
// drawing state reset and the back buffer cleared.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/platform/virtual_platform.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The back-buffer pixel at (x, y) without its alpha byte.
  static std::uint32_t Pixel(int x, int y) { return BackBuffer()[y * kDisplayWidth + x] & 0xFFFFFFu; }
  static int Red(int x, int y) { return (Pixel(x, y) >> 16) & 0xFF; }
  static int Green(int x, int y) { return (Pixel(x, y) >> 8) & 0xFF; }
  static int Blue(int x, int y) { return Pixel(x, y) & 0xFF; }
  // Count of pixels of the whole back buffer that are not black.
  static int LitPixels();

  VirtualPlatform platform;
};

// Encodes pixels as a PNG in memory: RGBA, or RGB when withAlpha is false.
std::vector<std::uint8_t> EncodePng(const std::vector<std::uint32_t>& argb, int w, int h, bool withAlpha);
// Encodes a palette PNG (colour-mapped), w x h pixels with indices into palette.
std::vector<std::uint8_t> EncodePalettePng(const std::vector<std::uint8_t>& indices, int w, int h,
                                           const std::vector<std::uint32_t>& palette);
// Reads and decodes a PNG file ("incbin::" paths included); false when it cannot.
struct DecodedPng;
bool ReadPngFile(const std::string& path, DecodedPng& out);
// Pixels of a decoded image that are not black.
int LitPixelCount(const DecodedPng& png);
// A fresh empty temporary folder for one test.
std::string MakeTempDir();
// Runs a command with a shell; returns its exit status and what it wrote on stderr.
int RunShell(const std::string& command, std::string& err);
