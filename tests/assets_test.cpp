// The embedded catalogue: every file under its name, images with the sheet and
// cell geometry the game cuts them by, sounds as 44.1 kHz Ogg Vorbis that neither
// clip nor click where the music loops, and the font.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/embedded.h"
#include "engine/font.h"
#include "engine/image.h"
#include "engine/png.h"

namespace {

struct ImageSpec {
  const char* name;
  int w, h, cellW, cellH, cellsUsed;
  int flags = IMG_MASKED | IMG_FILTERED;
};

const ImageSpec kImages[] = {
    {"gfx_newrock.png", 1024, 512, 128, 128, 25}, {"gfx_back1.png", 400, 224, 400, 224, 1, IMG_MASKED},
    {"landscape.png", 400, 224, 400, 224, 1, IMG_MASKED},     {"insider.png", 400, 224, 400, 224, 1, IMG_MASKED},
    {"gfx_block.png", 32, 16, 32, 16, 1},         {"gfx_heads.png", 1024, 82, 64, 82, 16},
    {"gfx_legs.png", 1472, 68, 64, 34, 30},       {"gfx_bullets.png", 128, 192, 64, 64, 5},
    {"gfx_bouncer.png", 32, 32, 32, 32, 1},       {"gfx_spikes.png", 32, 32, 32, 32, 1},
    {"gfx_scores.png", 512, 128, 256, 64, 4},     {"gfx_titlescreen.png", 160, 120, 160, 120, 1, IMG_MASKED},
    {"gfx_logo.png", 566, 198, 566, 198, 1},      {"gfx_barrier.png", 64, 16, 32, 16, 2},
    {"gfx_powerups.png", 512, 28, 32, 28, 16},    {"gfx_scrollfont.png", 448, 144, 32, 48, 42},
};

const char* kSounds[] = {"snd_shot1.ogg",   "snd_shot2.ogg", "snd_alarm.ogg",   "snd_explode.ogg",
                         "snd_wallhit.ogg", "snd_coin.ogg",  "snd_gunload.ogg", "snd_powerup.ogg",
                         "snd_teleport.ogg", "snd_click.ogg", "snd_1up.ogg",    "snd_die.ogg"};
const char* kMusic[] = {"music_ingame.ogg", "music_zorbex.ogg"};

class Catalogue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterBuiltinEmbeddedFiles(); }
};

DecodedPng Decode(const std::string& name) {
  std::vector<std::uint8_t> bytes;
  DecodedPng png;
  EXPECT_TRUE(ReadWholeFile("incbin::" + name, bytes)) << name;
  EXPECT_TRUE(DecodePng(bytes, png)) << name;
  return png;
}

bool CellHasInk(const DecodedPng& png, int cellW, int cellH, int cell) {
  const int cols = png.width / cellW;
  const int x0 = (cell % cols) * cellW, y0 = (cell / cols) * cellH;
  for (int y = y0; y < y0 + cellH; ++y)
    for (int x = x0; x < x0 + cellW; ++x)
      if (png.argb[y * png.width + x] & 0xFFFFFF) return true;
  return false;
}

TEST_F(Catalogue, EveryNameIsRegisteredAndNothingElse) {
  std::set<std::string> want = {"radio.ttf", "gfx_earth.png"};
  for (const auto& i : kImages) want.insert(i.name);
  for (const char* s : kSounds) want.insert(std::string("sound\\") + s);
  for (const char* s : kMusic) want.insert(std::string("sound\\") + s);
  for (int n = 1; n <= 23; ++n) {
    if (n == 5) continue;
    char name[32];
    std::snprintf(name, sizeof name, "levels\\level-%02d.png", n);
    want.insert(name);
  }
  ASSERT_EQ(want.size(), 1u + 17u + 22u + 14u);  // font, 16 sheets and the Earth, levels, sounds
  const auto names = EmbeddedFileNames();
  const std::set<std::string> have(names.begin(), names.end());
  for (const auto& n : want) EXPECT_TRUE(have.count(n)) << "missing " << n;
  for (const auto& n : have) EXPECT_TRUE(want.count(n)) << "unexpected " << n;
}

TEST_F(Catalogue, ImagesHaveTheirSheetAndCellGeometry) {
  for (const ImageSpec& spec : kImages) {
    SCOPED_TRACE(spec.name);
    DecodedPng png = Decode(spec.name);
    ASSERT_EQ(png.width, spec.w);
    ASSERT_EQ(png.height, spec.h);
    ASSERT_EQ(spec.w % spec.cellW, 0);
    ASSERT_EQ(spec.h % spec.cellH, 0);
    const int cells = (spec.w / spec.cellW) * (spec.h / spec.cellH);
    ASSERT_GE(cells, spec.cellsUsed);
    // Every cell the game draws shows something, except the scroll font's blank
    // (cell 30) and its 42nd cell, which is never drawn.
    for (int c = 0; c < spec.cellsUsed; ++c) {
      if (std::strcmp(spec.name, "gfx_scrollfont.png") == 0 && (c == 30 || c == 41)) continue;
      EXPECT_TRUE(CellHasInk(png, spec.cellW, spec.cellH, c)) << "cell " << c << " is blank";
    }
  }
  DecodedPng earth = Decode("gfx_earth.png");
  EXPECT_GT(earth.width, 0);
}

TEST_F(Catalogue, ScrollFontBlankAndDrawnGlyphsAreWhereTheGlyphOrderPutsThem) {
  const std::string order = "ABCDEFGHIJKLMNOPQRSTUVWXYZ?!-. 0123456789";
  DecodedPng png = Decode("gfx_scrollfont.png");
  ASSERT_EQ(order.size(), 41u);
  for (std::size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(CellHasInk(png, 32, 48, static_cast<int>(i)), order[i] != ' ') << "glyph '" << order[i] << "'";
}

TEST_F(Catalogue, MaskedSpritesKeepBlackForTransparencyOnly) {
  // Rock frame 0 is also the rock's collision shape: its opaque part must be one
  // solid disc no wider than the 110-pixel diameter the rocks are sized by.
  DecodedPng rock = Decode("gfx_newrock.png");
  int minX = 128, maxX = -1, holes = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const bool ink = rock.argb[y * rock.width + x] & 0xFFFFFF;
      if (ink) minX = std::min(minX, x), maxX = std::max(maxX, x);
      const float r = std::hypot(x + 0.5f - 64, y + 0.5f - 64);
      if (r < 40 && !ink) ++holes;
    }
  EXPECT_LE(maxX - minX + 1, 112);
  EXPECT_GE(maxX - minX + 1, 96);
  EXPECT_EQ(holes, 0) << "transparent pixels inside the rock";
  // Blocks and barrier frame 0 fill their whole cell: they are solid scenery.
  for (const char* name : {"gfx_block.png", "gfx_barrier.png"}) {
    DecodedPng png = Decode(name);
    int open = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) open += (png.argb[y * png.width + x] & 0xFFFFFF) == 0;
    EXPECT_LE(open, 8) << name;
  }
}

TEST_F(Catalogue, EngineCutsEverySheetIntoTheFramesTheGameDraws) {
  for (const ImageSpec& spec : kImages) {
    SCOPED_TRACE(spec.name);
    TImage* img = LoadSpriteStrip(std::string("incbin::") + spec.name, spec.cellW, spec.cellH, 0, spec.cellsUsed, spec.flags);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->FrameCount(), spec.cellsUsed);
    EXPECT_EQ(img->width, spec.cellW);
    EXPECT_EQ(img->height, spec.cellH);
    FreeImage(img);
  }
  // Masking: the rock's corners are see-through, its middle is not.
  TImage* rock = LoadSpriteStrip("incbin::gfx_newrock.png", 128, 128, 0, 25, IMG_MASKED | IMG_FILTERED);
  ASSERT_NE(rock, nullptr);
  for (int f : {0, 12, 24}) {
    TPixmap* px = LockSpritePixels(rock, f, 1, 0);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(ReadPixelAt(px, 2, 2) >> 24, 0u) << "frame " << f;
    EXPECT_EQ(ReadPixelAt(px, 64, 64) >> 24, 255u) << "frame " << f;
    UnlockSpritePixels(rock);
  }
  FreeImage(rock);
}

// Ogg Vorbis read from memory.
struct MemoryStream {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
};

std::size_t ReadCb(void* dst, std::size_t size, std::size_t n, void* src) {
  auto* m = static_cast<MemoryStream*>(src);
  const std::size_t want = size * n, left = m->bytes.size() - m->pos, got = std::min(want, left);
  std::memcpy(dst, m->bytes.data() + m->pos, got);
  m->pos += got;
  return size ? got / size : 0;
}
int SeekCb(void* src, ogg_int64_t off, int whence) {
  auto* m = static_cast<MemoryStream*>(src);
  ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->pos) : static_cast<ogg_int64_t>(m->bytes.size());
  if (base + off < 0 || base + off > static_cast<ogg_int64_t>(m->bytes.size())) return -1;
  m->pos = static_cast<std::size_t>(base + off);
  return 0;
}
long TellCb(void* src) { return static_cast<long>(static_cast<MemoryStream*>(src)->pos); }

struct DecodedSound {
  int channels = 0;
  long rate = 0;
  std::vector<float> samples;  // interleaved
};

bool DecodeOgg(const std::string& name, DecodedSound& out) {
  EmbeddedFile f = FindEmbeddedFile(name);
  if (!f.found) return false;
  MemoryStream m{f.bytes};
  OggVorbis_File vf;
  ov_callbacks cb{ReadCb, SeekCb, nullptr, TellCb};
  if (ov_open_callbacks(&m, &vf, nullptr, 0, cb) != 0) return false;
  vorbis_info* vi = ov_info(&vf, -1);
  out.channels = vi->channels;
  out.rate = vi->rate;
  for (;;) {
    float** pcm;
    int section;
    long n = ov_read_float(&vf, &pcm, 4096, &section);
    if (n <= 0) break;
    for (long i = 0; i < n; ++i)
      for (int c = 0; c < out.channels; ++c) out.samples.push_back(pcm[c][i]);
  }
  ov_clear(&vf);
  return true;
}

float Peak(const DecodedSound& s) {
  float p = 0;
  for (float v : s.samples) p = std::max(p, std::fabs(v));
  return p;
}

// The effects are mastered to leave the mix headroom, all at about one level:
// the game's own volumes set their balance, so none may stand far apart.
TEST_F(Catalogue, EffectsAreShortVorbisThatNeverClipAndShareOneLevel) {
  float loudest = 0;
  std::vector<std::pair<const char*, float>> peaks;
  for (const char* name : kSounds) {
    SCOPED_TRACE(name);
    DecodedSound s;
    ASSERT_TRUE(DecodeOgg(std::string("sound\\") + name, s));
    EXPECT_EQ(s.rate, 44100);
    EXPECT_GE(s.channels, 1);
    const double seconds = s.samples.size() / double(s.channels) / s.rate;
    EXPECT_GT(seconds, 0.02);
    EXPECT_LT(seconds, 3.0);
    EXPECT_LT(Peak(s), 1.0f);
    EXPECT_GT(Peak(s), 0.1f) << "too quiet to hear";
    peaks.emplace_back(name, Peak(s));
    loudest = std::max(loudest, Peak(s));
  }
  for (const auto& [name, peak] : peaks) EXPECT_GT(20 * std::log10(peak / loudest), -4.0) << name << " stands apart from the others";
}

constexpr double kPi = 3.14159265358979323846;

// The channels whose step from the last frame back to the first stands out:
// larger than every step within 1024 frames (23 ms) either side of the seam.
// Empty when the loop sounds seamless.
std::vector<int> ClicksAtSeam(const DecodedSound& s) {
  const std::size_t frames = s.samples.size() / s.channels, near = 1024;
  auto at = [&](std::size_t frame, int c) { return s.samples[(frame % frames) * s.channels + c]; };
  std::vector<int> clicks;
  for (int c = 0; c < s.channels; ++c) {
    float largest = 0;
    for (std::size_t i = frames - near; i < frames + near; ++i)
      if (i != frames - 1) largest = std::max(largest, std::fabs(at(i + 1, c) - at(i, c)));
    if (std::fabs(at(0, c) - at(frames - 1, c)) > largest) clicks.push_back(c);
  }
  return clicks;
}

// A stereo loop of a 441 Hz tone (100 frames a cycle) over `frames` frames,
// the right channel a quarter cycle behind the left.
DecodedSound ToneLoop(std::size_t frames) {
  DecodedSound s{2, 44100, {}};
  for (std::size_t i = 0; i < frames; ++i) {
    s.samples.push_back(0.5f * static_cast<float>(std::sin(2 * kPi * i / 100.0)));
    s.samples.push_back(0.5f * static_cast<float>(std::cos(2 * kPi * i / 100.0)));
  }
  return s;
}

TEST(LoopSeam, IsFoundWhereALoopIsCutAnywhereButAtTheEndOfACycle) {
  struct Case {
    const char* what;
    std::size_t frames;
    std::vector<int> clicks;
  };
  const Case cases[] = {
      {"whole cycles", 44100, {}},
      {"a quarter cycle over: left falls from its peak, right rises to its peak", 44125, {0, 1}},
      {"half a cycle over: left crosses zero as ever, right leaps from trough to peak", 44150, {1}},
  };
  for (const Case& c : cases) EXPECT_EQ(ClicksAtSeam(ToneLoop(c.frames)), c.clicks) << c.what;
  // A loop whose tail was cut away ends in silence; where its start is loud
  // (the right channel) that is a click.
  DecodedSound cut = ToneLoop(44100);
  std::fill(cut.samples.end() - 2 * 30, cut.samples.end(), 0.0f);
  EXPECT_EQ(ClicksAtSeam(cut), std::vector<int>{1});
}

TEST_F(Catalogue, MusicLoopsForAtLeastFortyFiveSecondsWithoutAClickAtTheSeam) {
  for (const char* name : kMusic) {
    SCOPED_TRACE(name);
    DecodedSound s;
    ASSERT_TRUE(DecodeOgg(std::string("sound\\") + name, s));
    EXPECT_EQ(s.rate, 44100);
    ASSERT_EQ(s.channels, 2);
    EXPECT_GE(s.samples.size() / 2 / 44100.0, 45.0);
    EXPECT_LT(Peak(s), 1.0f);
    EXPECT_EQ(ClicksAtSeam(s), std::vector<int>{});
  }
}

// RMS levels in dB of the mid (L+R)/2 and side (L-R)/2 of a stereo sound, over
// the whole band and below about 120 Hz (two one-pole low-passes).
struct StereoImage {
  double mid = 0, side = 0, lowMid = 0, lowSide = 0;
};

StereoImage MeasureStereo(const DecodedSound& s) {
  const double a = 1 - std::exp(-2 * kPi * 120 / s.rate);
  double m2 = 0, s2 = 0, lm2 = 0, ls2 = 0, lm[2] = {0, 0}, ls[2] = {0, 0};
  const std::size_t frames = s.samples.size() / 2;
  for (std::size_t i = 0; i < frames; ++i) {
    const double mid = 0.5 * (s.samples[2 * i] + s.samples[2 * i + 1]);
    const double side = 0.5 * (s.samples[2 * i] - s.samples[2 * i + 1]);
    lm[0] += a * (mid - lm[0]);
    lm[1] += a * (lm[0] - lm[1]);
    ls[0] += a * (side - ls[0]);
    ls[1] += a * (ls[0] - ls[1]);
    m2 += mid * mid, s2 += side * side, lm2 += lm[1] * lm[1], ls2 += ls[1] * ls[1];
  }
  auto db = [&](double sum) { return 10 * std::log10(sum / frames + 1e-20); };
  return {db(m2), db(s2), db(lm2), db(ls2)};
}

// Stereo: parts placed across the field, so the side is within 12 dB of the
// mid; bass and kick in the middle, so below 120 Hz the side stays far under.
bool WideWithACentredLowEnd(const StereoImage& im) { return im.side > im.mid - 12 && im.lowSide < im.lowMid - 15; }

TEST(StereoImageCheck, TellsAWideMixFromMonoAndFromABassOffToOneSide) {
  // A 55 Hz bass at the given gains on each side, under noise that is the same
  // on both sides or differs between them.
  struct Case {
    const char* what;
    float bassLeft, bassRight;
    bool noiseDiffers, passes;
  };
  const Case cases[] = {
      {"mono", 0.3f, 0.3f, false, false},
      {"wide, bass in the middle", 0.3f, 0.3f, true, true},
      {"wide, bass on the left", 0.6f, 0.0f, true, false},
  };
  for (const Case& c : cases) {
    std::minstd_rand rng(5);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    DecodedSound s{2, 44100, {}};
    for (std::size_t i = 0; i < 44100; ++i) {
      const float bass = static_cast<float>(std::sin(2 * kPi * 55 * i / 44100.0));
      const float n = noise(rng);
      s.samples.push_back(c.bassLeft * bass + n);
      s.samples.push_back(c.bassRight * bass + (c.noiseDiffers ? noise(rng) : n));
    }
    const StereoImage im = MeasureStereo(s);
    EXPECT_EQ(WideWithACentredLowEnd(im), c.passes) << c.what << ": mid " << im.mid << ", side " << im.side << ", low mid "
                                                   << im.lowMid << ", low side " << im.lowSide;
  }
}

TEST_F(Catalogue, MusicIsInStereoWithBassAndKickInTheMiddle) {
  for (const char* name : kMusic) {
    DecodedSound s;
    ASSERT_TRUE(DecodeOgg(std::string("sound\\") + name, s));
    ASSERT_EQ(s.channels, 2);
    const StereoImage im = MeasureStereo(s);
    EXPECT_TRUE(WideWithACentredLowEnd(im)) << name << ": mid " << im.mid << " dB, side " << im.side << " dB; below 120 Hz mid "
                                            << im.lowMid << " dB, side " << im.lowSide << " dB";
  }
}

TEST_F(Catalogue, FontLoadsThroughTheEngineAtTheGamesSize) {
  TFont* font = LoadFontFile("incbin::radio.ttf", 32, 1);
  ASSERT_NE(font, nullptr);
  TFont* before = CurrentFont();
  SelectFont(font);
  EXPECT_GT(TextPixelWidth("CONGRATULATIONS!"), TextPixelWidth("CONGRATS"));
  SelectFont(before);
}

TEST_F(Catalogue, FontOpensAsAScalableFace) {
  EmbeddedFile f = FindEmbeddedFile("radio.ttf");
  ASSERT_TRUE(f.found);
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Memory_Face(lib, f.bytes.data(), static_cast<FT_Long>(f.bytes.size()), 0, &face), 0);
  EXPECT_TRUE(FT_IS_SCALABLE(face));
  EXPECT_EQ(FT_Set_Pixel_Sizes(face, 0, 32), 0);
  for (char ch : std::string("CONGRATULATIONS! 0123456789"))
    EXPECT_NE(FT_Get_Char_Index(face, static_cast<unsigned char>(ch)), 0u) << ch;
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

}  // namespace
