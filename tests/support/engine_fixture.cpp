/*
 * Implements the engine test fixture and the image helpers declared with it. SetUp installs the
 * virtual platform, opens a display of kDisplayWidth by kDisplayHeight, and resets the drawing
 * state, handle centring and font before clearing the frame, so each test starts blank; TearDown
 * detaches the platform. The PNG encoders turn 0xAARRGGBB pixels or palette indices into PNG bytes
 * in memory through libpng's simplified API. The other helpers read a PNG back, count its lit
 * pixels and run shell commands.
 */
#include "support/engine_fixture.h"

#include <png.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/embedded.h"
#include "engine/font.h"
#include "engine/image.h"
#include "engine/png.h"

void EngineTest::SetUp() {
  SetPlatform(&platform);
  ASSERT_TRUE(OpenDisplay(kDisplayWidth, kDisplayHeight, 16, 50, 0));
  ResetDrawState();
  SetAutoCentreHandles(0);
  SelectFont(nullptr);
  ClearFrame();
}

void EngineTest::TearDown() { SetPlatform(nullptr); }

int EngineTest::LitPixels() {
  int n = 0;
  // Alpha is masked off, so a pixel is lit when any colour byte is non-zero.
  for (int i = 0; i < kDisplayWidth * kDisplayHeight; ++i) n += (BackBuffer()[i] & 0xFFFFFFu) != 0;
  return n;
}

namespace {

// The first call, with a null buffer, only reports the size needed. The second writes into a
// buffer of that size and sets size to the bytes actually written, hence the resize; any failure
// yields an empty vector.
std::vector<std::uint8_t> WriteToMemory(png_image& image, const void* pixels, const void* colormap) {
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colormap)) return {};
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, colormap)) return {};
  out.resize(size);
  return out;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const std::vector<std::uint32_t>& argb, int w, int h, bool withAlpha) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  std::vector<std::uint8_t> bytes;
  // Pixels are read as 0xAARRGGBB and laid out R, G, B, then A, e.g. 0x80FF2010 gives FF 20 10 80.
  for (std::uint32_t p : argb) {
    bytes.push_back((p >> 16) & 0xFF);
    bytes.push_back((p >> 8) & 0xFF);
    bytes.push_back(p & 0xFF);
    if (withAlpha) bytes.push_back(p >> 24);
  }
  image.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  return WriteToMemory(image, bytes.data(), nullptr);
}

std::vector<std::uint8_t> EncodePalettePng(const std::vector<std::uint8_t>& indices, int w, int h,
                                           const std::vector<std::uint32_t>& palette) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  // Palette entries become R, G, B triples with alpha dropped; each index byte in indices selects
  // one of them.
  image.colormap_entries = static_cast<png_uint_32>(palette.size());
  std::vector<std::uint8_t> map;
  for (std::uint32_t p : palette) {
    map.push_back((p >> 16) & 0xFF);
    map.push_back((p >> 8) & 0xFF);
    map.push_back(p & 0xFF);
  }
  return WriteToMemory(image, indices.data(), map.data());
}

std::string MakeTempDir() {
  // mkdtemp needs a writable array; when it fails, /tmp itself is returned.
  char pattern[] = "/tmp/zorbex-test-XXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir != nullptr ? dir : "/tmp";
}

bool ReadPngFile(const std::string& path, DecodedPng& out) {
  std::vector<std::uint8_t> bytes;
  return ReadWholeFile(path, bytes) && DecodePng(bytes, out);
}

int LitPixelCount(const DecodedPng& png) {
  int lit = 0;
  for (std::uint32_t p : png.argb) lit += (p & 0xFFFFFFu) != 0;
  return lit;
}

int RunShell(const std::string& command, std::string& err) {
  const std::string errFile = MakeTempDir() + "/err";
  // stderr goes to a file in a fresh folder and is read back. std::system returns a wait status,
  // which becomes the exit code, or -1 when the shell did not exit normally, such as when a signal
  // killed it.
  const int status = std::system((command + " 2>" + errFile).c_str());
  std::ifstream in(errFile);
  std::stringstream s;
  s << in.rdbuf();
  err = s.str();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
