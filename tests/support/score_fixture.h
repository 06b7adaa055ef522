// The real game started in a fresh temporary working folder (where the score
// file lives), with the score tables at their defaults, and a way to run a
// screen frame by frame while feeding it input. Also an RC4 of its own, so
// that the score file is checked against an independent reading.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "scores/score_tables.h"
#include "screens/score_screens.h"
#include "support/engine_fixture.h"
#include "support/play_fixture.h"
#include "world/game_state.h"

namespace score_test {

namespace fs = std::filesystem;

inline constexpr char kKey[] =
    "hrygl;71n1916363752;0c7;fgbij6551;y590fur;zxit;jui0v191-921-0351-80x-6vumvcfcy,q,w7v20575692,109i9,8h95 "
    "z1ezjv16jz22961p079wf58820228b629";

// Textbook RC4: key scheduling with the key repeated, then the output stream
// combined with the text.
inline std::string Rc4(const std::string& text) {
  const std::string key = kKey;
  unsigned char s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  int j = 0;
  for (int i = 0; i < 256; ++i) {
    j = (j + s[i] + static_cast<unsigned char>(key[static_cast<std::size_t>(i) % key.size()])) % 256;
    std::swap(s[i], s[j]);
  }
  std::string out = text;
  int a = 0, b = 0;
  for (char& c : out) {
    a = (a + 1) % 256;
    b = (b + s[a]) % 256;
    std::swap(s[a], s[b]);
    c = static_cast<char>(static_cast<unsigned char>(c) ^ s[(s[a] + s[b]) % 256]);
  }
  return out;
}

inline std::string Plain(const std::string& name, const std::string& level, int score, char flag) {
  std::string r = name;
  while (r.size() < 20) r += '.';
  char digits[16];
  std::snprintf(digits, sizeof digits, "%07d", score);
  return r + level + digits + flag;
}

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileText(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Record n (0-99 online, 100-124 local) of a score file, deciphered.
inline std::string RecordOf(const std::string& file, int n) {
  return Rc4(file.substr(static_cast<std::size_t>(n) * 30, 30));
}
inline void PutRecord(std::string& file, int n, const std::string& plain) {
  file.replace(static_cast<std::size_t>(n) * 30, 30, Rc4(plain));
}
inline std::int64_t ChecksumOf(const std::string& file) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(file[3750 + static_cast<std::size_t>(i)]);
  return static_cast<std::int64_t>(v);
}
inline void PutChecksum(std::string& file, std::int64_t sum) {
  for (int i = 0; i < 8; ++i) file[3750 + static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint64_t>(sum) >> (8 * i)) & 0xFF);
}

// The file of the default tables, built from their description alone.
inline std::string DefaultFile() {
  std::string file;
  for (int k = 1; k <= 100; ++k) file += Rc4(Plain("", "01", (101 - k) * 100, '0'));
  for (int k = 1; k <= 25; ++k) file += Rc4(Plain("", "01", (26 - k) * 1000, '0'));
  file += std::string(8, '\0');
  PutChecksum(file, 830000);
  return file;
}

struct TooManyFrames {};

class ScoresTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    dir_ = workDir;
    fs::remove(fs::path(dir_) / std::string(kScoreFile));  // each test starts without a score file
    typedName.clear();
    tableScroll = 0;
    syncOnlineScoresHandler = nullptr;
    SetDefaultScoreTables();
    onlinePlacement = kOnlineEntries;
    localPlacement = kLocalEntries;
  }
  void TearDown() override {
    PlayTest::TearDown();
    typedName.clear();
    tableScroll = 0;
    syncOnlineScoresHandler = nullptr;
    currentScreen = "splash";
  }

  // Runs body; after every frame it presents, records the screen shown and
  // calls each(frame) (frames numbered from 1). A body still running after
  // cap frames is stopped and fails the test.
  void RunFrames(const std::function<void()>& body, const std::function<void(int frame)>& each, int cap = 3000) {
    const int first = platform.FramesPresented();
    screens.clear();
    platform.onPresent = [&](int frame, const std::uint32_t*) {
      screens.emplace_back(currentScreen);
      if (frame - first >= cap) throw TooManyFrames{};
      each(frame - first);
    };
    try {
      body();
    } catch (const TooManyFrames&) {
      ADD_FAILURE() << "still running after " << cap << " frames";
    }
    platform.onPresent = nullptr;
  }
  int FramesShowing(const std::string& screen) const {
    int n = 0;
    for (const std::string& s : screens) n += s == screen;
    return n;
  }

  void Type(const std::string& text) {
    for (unsigned char c : text) platform.PushEvent({InputEventType::Char, c});
  }
  void MoveMouse(int x, int y) { platform.PushEvent({InputEventType::MouseMove, 0, x, y}); }

  std::string dir_;
  std::vector<std::string> screens;  // the screen shown at each presented frame of the last RunFrames
};

}  // namespace score_test
