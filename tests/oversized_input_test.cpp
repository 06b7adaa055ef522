// Images and sounds that declare sizes beyond reason (a tampered or broken
// file, a wild argument) give a null result, or their true contents, without
// taking the memory they declare.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/embedded.h"
#include "engine/image.h"
#include "engine/png.h"
#include "engine/sound.h"
#include "sound_fixtures.h"
#include "support/engine_fixture.h"

namespace {

class OversizedInput : public EngineTest {};

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void AppendChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// A well-formed PNG whose header claims w x h RGBA pixels but whose image
// data holds only a few rows' worth.
std::vector<std::uint8_t> PngClaiming(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBigEndian(header, w);
  PutBigEndian(header, h);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  AppendChunk(file, "IHDR", header);
  std::vector<std::uint8_t> raw(4096, 0);
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> data(size);
  compress(data.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  data.resize(size);
  AppendChunk(file, "IDAT", data);
  AppendChunk(file, "IEND", {});
  return file;
}

TEST_F(OversizedInput, BlankImagesBeyondTheLimitsAreRefused) {
  struct Case {
    int w, h, frames;
    bool made;
  };
  const Case cases[] = {
      {1 << 20, 1 << 20, 1, false}, {INT_MAX, INT_MAX, INT_MAX, false}, {16385, 1, 1, false},
      {1, 16385, 1, false},         {4096, 4096, 2, false},             {2, 2, 1 << 20, false},
      {16384, 16, 1, true},         {4096, 4096, 1, true},              {640, 480, 1, true},
  };
  for (const Case& c : cases) {
    TImage* img = CreateBlankSprite(c.w, c.h, c.frames, IMG_DEFAULT);
    EXPECT_EQ(img != nullptr, c.made) << c.w << " x " << c.h << " x " << c.frames;
    FreeImage(img);
  }
}

TEST_F(OversizedInput, PngsClaimingHugeSizesAreRefusedBeforeTheirPixelsAreAllocated) {
  struct Case {
    std::uint32_t w, h;
  };
  const Case cases[] = {{60000, 60000}, {16384, 16384}, {20000, 1}, {1, 20000}, {4096, 4097}, {0x7FFFFFFF, 1}};
  static std::vector<std::vector<std::uint8_t>> files;  // registered below: they must outlive the run
  if (files.empty()) {
    for (const Case& c : cases) files.push_back(PngClaiming(c.w, c.h));
  }
  auto noneDecodes = [&] {
    bool any = false;
    for (const auto& file : files) {
      DecodedPng png;
      if (DecodePng(file, png) || !png.argb.empty()) {
        std::fprintf(stderr, "a %zu-byte file decoded\n", file.size());
        any = true;
      }
    }
    return !any;
  };
  EXPECT_TRUE(noneDecodes());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string name = "huge" + std::to_string(i) + ".png";
    RegisterEmbeddedFile(name, files[i].data(), files[i].size());
    EXPECT_EQ(LoadSprite("incbin::" + name, IMG_DEFAULT), nullptr) << name;
  }

  // With only half a gigabyte of address space to spare, a decoder that
  // allocated what a header claims would fail to; the refusal takes nothing.
  // (AddressSanitizer reserves far more address space than that for itself,
  // so there this part is left out.)
#if !defined(__SANITIZE_ADDRESS__)
  const auto underLimit = [&] {
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const rlim_t room = static_cast<rlim_t>(pages) * 4096 + (rlim_t{512} << 20);
    const rlimit space{room, room};
    setrlimit(RLIMIT_AS, &space);
    std::exit(noneDecodes() ? 0 : 1);
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(underLimit(), testing::ExitedWithCode(0), "");
#endif
}

// The CRC of an Ogg page (polynomial 0x04C11DB7, unreflected, starting at 0).
std::uint32_t OggCrc(const std::uint8_t* data, std::size_t n) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= static_cast<std::uint32_t>(data[i]) << 24;
    for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// The same stream with its last page claiming that the sound ends at frame `end`.
std::vector<std::uint8_t> WithClaimedEnd(std::vector<std::uint8_t> ogg, std::int64_t end) {
  std::size_t page = 0, last = 0;
  while (page + 27 <= ogg.size()) {
    last = page;
    const std::size_t segments = ogg[page + 26];
    std::size_t size = 27 + segments;
    for (std::size_t i = 0; i < segments; ++i) size += ogg[page + 27 + i];
    page += size;
  }
  const std::size_t size = page - last;
  for (int i = 0; i < 8; ++i) ogg[last + 6 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(end) >> (8 * i));
  std::memset(&ogg[last + 22], 0, 4);
  const std::uint32_t crc = OggCrc(&ogg[last], size);
  for (int i = 0; i < 4; ++i) ogg[last + 22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  return ogg;
}

TEST_F(OversizedInput, SoundsClaimingHugeLengthsDecodeWhatTheyHold) {
  const std::vector<std::uint8_t> ogg =
      soundtest::EncodeOggVorbis(soundtest::ToFloat(soundtest::Tone(441, 3 * 44100, 44100, 0.5)), 1, 44100);
  if (ogg.empty()) GTEST_SKIP() << "libvorbisenc.so.2 is not installed: no Ogg fixtures";
  TSound* honest = DecodeSound(ogg.data(), ogg.size(), 0);
  ASSERT_NE(honest, nullptr);
  for (std::int64_t end : {std::int64_t{1} << 40, std::int64_t{1} << 62, std::int64_t{INT_MAX} * 3}) {
    SCOPED_TRACE(end);
    const std::vector<std::uint8_t> lying = WithClaimedEnd(ogg, end);
    ASSERT_NE(lying, ogg);
    TSound* sound = DecodeSound(lying.data(), lying.size(), 0);
    ASSERT_NE(sound, nullptr);
    // Without a true end to cut it at, the last block plays out in full.
    ASSERT_GE(sound->frames, honest->frames);
    EXPECT_LE(sound->frames, honest->frames + 4096);
    EXPECT_TRUE(std::equal(honest->samples.begin(), honest->samples.end(), sound->samples.begin()));
    FreeSound(sound);
  }
  FreeSound(honest);
}

}  // namespace
