/*
 * Keeps the online and local high-score tables in memory as enciphered 30-byte records and moves
 * them to and from the score file. Plain entries pass through ExactLength and CipherRecord on the
 * way in, file records are taken only when exactly 30 bytes long, and every accessor deciphers on
 * the way out. LoadScoreFile checks the file at start-up, and SaveScoreFile writes both tables
 * with their checksum. OpenPlacesFor and FillOpenedPlaces must be called in that order, since they
 * share the two placement globals.
 */
#include "scores/score_tables.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/clock.h"
#include "engine/display.h"
#include "engine/font.h"
#include "engine/stream.h"
#include "world/assets.h"
#include "world/game_state.h"

int onlinePlacement = kOnlineEntries;
int localPlacement = kLocalEntries;

namespace {

constexpr std::string_view kCipherKey =
    "hrygl;71n1916363752;0c7;fgbij6551;y590fur;zxit;jui0v191-921-0351-80x-6vumvcfcy,q,w7v20575692,109i9,8h95 "
    "z1ezjv16jz22961p079wf58820228b629";
// The key schedule indexes this key modulo its length, so changing either makes existing score
// files decipher differently.
static_assert(kCipherKey.size() == 137);

constexpr int kTamperMessageMs = 3000;
constexpr int kUnluckyMessageMs = 4000;

// The tables as the file holds them: every record enciphered.
std::array<std::string, kOnlineEntries> onlineTable;
std::array<std::string, kLocalEntries> localTable;

// An empty name pads to twenty dots, so DefaultRecord(300) is twenty dots, "01", "0000300" and
// "0".
std::string DefaultRecord(int score) { return MakeScoreRecord("", "01", score, '0'); }

// Shows the lines (text, x, y) for ms milliseconds as the "message" screen.
// The frames keep being presented meanwhile, so the wait is paced like any screen.
struct MessageLine {
  std::string text;
  int x, y;
};
// The do-while presents at least one frame even when ms is zero or negative, and the caller's
// screen name is put back afterwards.
void ShowMessage(std::initializer_list<MessageLine> lines, int ms) {
  const char* shownBefore = currentScreen;
  currentScreen = "message";
  SetDrawOrigin(0, 0);
  SetDrawScale(1, 1);
  SetDrawColour(255, 255, 255);
  SetDrawAlpha(1);
  SetBlendMode(BLEND_ALPHA);
  SelectFont(fontMain);
  const std::uint32_t start = ClockNow();
  do {
    ClearFrame();
    for (const MessageLine& line : lines) {
      DrawTextAt(line.text, static_cast<float>(line.x), static_cast<float>(line.y));
    }
    PresentFrame(-1);
  } while (MillisFrom(start, ClockNow()) < ms);
  ClearFrame();
  currentScreen = shownBefore;
}

void ShowTamperingMessage() {
  ShowMessage({{"high scores file tampering detected!", 10, 250}, {"resetting tables to default values...", 10, 300}},
              kTamperMessageMs);
}

// Each score is at most 9999999, so 125 entries sum to at most 1,249,999,875, below 2^31; the
// defaults sum to 505,000 + 325,000 = 830,000.
std::int32_t ChecksumOfTables() {
  std::uint32_t sum = 0;  // wraps like the signed 32-bit sum it stands for
  for (const std::string& r : onlineTable) sum += static_cast<std::uint32_t>(RecordScore(CipherRecord(r)));
  for (const std::string& r : localTable) sum += static_cast<std::uint32_t>(RecordScore(CipherRecord(r)));
  return static_cast<std::int32_t>(sum);
}

// Every stored ciphertext thus has the record length: "ABC" becomes "ABC" plus 27 spaces, and a
// longer text is cut to 30.
std::string ExactLength(std::string_view plain) {
  std::string r(plain.substr(0, kRecordLength));
  r.resize(kRecordLength, ' ');
  return r;
}

// The first index whose score is lower than s, or the table's size: equal
// scores stay above the new one.
template <std::size_t N>
int PlaceFor(const std::array<std::string, N>& table, int s) {
  // In a four-entry table scoring 500, 400, 400, 300, s = 400 gives 3, s = 600 gives 0 and s = 200
  // gives 4, no place.
  for (int i = 0; i < static_cast<int>(N); ++i) {
    if (s > RecordScore(CipherRecord(table[static_cast<std::size_t>(i)]))) return i;
  }
  return static_cast<int>(N);
}

template <std::size_t N>
void OpenPlace(std::array<std::string, N>& table, int index) {
  if (index >= static_cast<int>(N)) return;
  // Shifts entries index..N-2 down one and drops the last; entry index keeps its old value until
  // the caller overwrites it.
  std::move_backward(table.begin() + index, table.end() - 1, table.end());
}

enum class ReadResult { Missing, Good, Short, Mismatch };

ReadResult ReadScoreFile(std::string_view path) {
  TStream* in = OpenForReading(path);
  if (in == nullptr) return ReadResult::Missing;
  const ScoreFileCheck check = ReadScoreTables(in);
  CloseStreamHandle(in);
  switch (check) {
    case ScoreFileCheck::Good: return ReadResult::Good;
    case ScoreFileCheck::Short: return ReadResult::Short;
    case ScoreFileCheck::Mismatch: return ReadResult::Mismatch;
  }
  return ReadResult::Mismatch;
}

}  // namespace

// ---- Records ----

std::string CipherRecord(std::string_view text) {
  // The key schedule depends on the key alone, so it is worked out once and
  // every call starts from a copy of it.
  static const std::array<std::uint8_t, 256> keyed = [] {
    std::array<std::uint8_t, 256> k{};
    for (int i = 0; i < 256; ++i) k[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < 256; ++i) {
      // j wraps modulo 256 through the uint8_t cast, and the 137-byte key repeats over the 256
      // steps.
      j = static_cast<std::uint8_t>(j + k[i] + static_cast<std::uint8_t>(kCipherKey[i % kCipherKey.size()]));
      std::swap(k[i], k[j]);
    }
    return k;
  }();
  std::array<std::uint8_t, 256> s = keyed;
  std::string out(text);
  std::uint8_t x = 0;
  std::uint8_t j = 0;
  for (char& c : out) {
    x = static_cast<std::uint8_t>(x + 1);
    j = static_cast<std::uint8_t>(j + s[x]);
    std::swap(s[x], s[j]);
    // XOR with the keystream byte, so running a fresh state over the output restores the input;
    // that is why one function serves both reading and setting entries.
    c = static_cast<char>(static_cast<std::uint8_t>(c) ^ s[static_cast<std::uint8_t>(s[x] + s[j])]);
  }
  return out;
}

std::string LevelField(int levelNumber) {
  if (levelNumber == kCompletedLevel) return "**";
  char text[8];
  std::snprintf(text, sizeof text, "%02d", std::clamp(levelNumber, 0, 99));
  return text;
}

std::string MakeScoreRecord(std::string_view name, std::string_view level, int score, char uploadFlag) {
  std::string record(name.substr(0, kNameLength));
  record.resize(kNameLength, '.');
  std::string levelText(level.substr(0, 2));
  // Left-pads with zeros: "7" becomes "07" and an empty level "00"; anything longer was already
  // cut to two.
  levelText.insert(0, 2 - levelText.size(), '0');
  record += levelText;
  char digits[16];
  // The clamp keeps exactly seven digits: -5 writes "0000000" and 12345678 writes "9999999", so
  // the record totals 20 + 2 + 7 + 1 = 30 characters.
  std::snprintf(digits, sizeof digits, "%07d", std::clamp(score, 0, kMaxRecordScore));
  record += digits;
  record += uploadFlag;
  return record;
}

std::string RecordName(std::string_view record) { return std::string(record.substr(0, kNameLength)); }

std::string RecordLevel(std::string_view record) {
  return record.size() > kNameLength ? std::string(record.substr(kNameLength, 2)) : std::string();
}

int RecordScore(std::string_view record) {
  int value = 0;
  // Reads 0-based positions 22..28: "0001234" gives 1234, and a record shorter than 23 characters
  // gives 0.
  for (std::size_t i = 22; i < 29 && i < record.size(); ++i) {
    const char c = record[i];
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

char RecordUploadFlag(std::string_view record) {
  return record.size() >= static_cast<std::size_t>(kRecordLength) ? record[kRecordLength - 1] : '\0';
}

// ---- The tables ----

std::string OnlineRecord(int index) {
  if (index < 0 || index >= kOnlineEntries) return {};
  return CipherRecord(onlineTable[static_cast<std::size_t>(index)]);
}

std::string LocalRecord(int index) {
  if (index < 0 || index >= kLocalEntries) return {};
  return CipherRecord(localTable[static_cast<std::size_t>(index)]);
}

void SetOnlineRecord(int index, std::string_view plain) {
  if (index < 0 || index >= kOnlineEntries) return;
  onlineTable[static_cast<std::size_t>(index)] = CipherRecord(ExactLength(plain));
}

void SetLocalRecord(int index, std::string_view plain) {
  if (index < 0 || index >= kLocalEntries) return;
  localTable[static_cast<std::size_t>(index)] = CipherRecord(ExactLength(plain));
}

int PlaceOnlineRecord(std::string_view plain) {
  const int index = PlaceFor(onlineTable, RecordScore(plain));
  OpenPlace(onlineTable, index);
  if (index < kOnlineEntries) SetOnlineRecord(index, plain);
  return index;
}

void SetDefaultScoreTables() {
  // Scores fall as the index rises, so both tables start sorted best first: online 10,000 down to
  // 100, local 25,000 down to 1,000.
  for (int i = 0; i < kOnlineEntries; ++i) SetOnlineRecord(i, DefaultRecord((kOnlineEntries - i) * 100));
  for (int i = 0; i < kLocalEntries; ++i) SetLocalRecord(i, DefaultRecord((kLocalEntries - i) * 1000));
}

// The tables exist, with their defaults, before the file is read.
[[maybe_unused]] static const bool tablesCreated = [] {
  SetDefaultScoreTables();
  return true;
}();

// ---- The file ----

ScoreFileCheck ReadScoreTables(TStream* in) {
  std::uint32_t sum = 0;
  // Stops at the first failed stream or short read; records already taken stay in the tables.
  for (int i = 0; i < kOnlineEntries + kLocalEntries && StreamFailed(in) == 0; ++i) {
    const std::string record = ReadChars(in, kRecordLength);
    if (record.size() != static_cast<std::size_t>(kRecordLength)) break;
    if (i < kOnlineEntries) {
      onlineTable[static_cast<std::size_t>(i)] = record;
    } else {
      localTable[static_cast<std::size_t>(i - kOnlineEntries)] = record;
    }
    const std::string plain = CipherRecord(record);
    PrintLine(plain);
    // Summed exactly as ChecksumOfTables does, so bytes from ScoreFileBytes read back Good.
    sum += static_cast<std::uint32_t>(RecordScore(plain));
  }
  const std::int64_t stored = ReadInt64(in);
  if (StreamFailed(in) != 0) {
    PrintLine("score file is incomplete - resetting the tables");
    return ScoreFileCheck::Short;
  }
  // Only the low 32 bits are compared, matching ScoreFileBytes, which writes the 32-bit sum
  // sign-extended to 64 bits.
  if (static_cast<std::uint32_t>(stored) != sum) {
    PrintLine(std::to_string(static_cast<std::int32_t>(sum)) + " <> " + std::to_string(stored));
    return ScoreFileCheck::Mismatch;
  }
  return ScoreFileCheck::Good;
}

std::string ScoreFileBytes() {
  std::string bytes;
  bytes.reserve(kScoreFileBytes);
  for (const std::string& r : onlineTable) bytes += r;
  for (const std::string& r : localTable) bytes += r;
  // The defaults' sum 830,000 is 0x000CAA30 and goes out as bytes 30 AA 0C 00 00 00 00 00, ending
  // the 3,758-byte file.
  const auto sum = static_cast<std::uint64_t>(static_cast<std::int64_t>(ChecksumOfTables()));
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((sum >> (8 * i)) & 0xFF);
  return bytes;
}

bool SaveScoreFile(std::string_view path) {
  const std::string target(path);
  const std::string temp = target + ".tmp";
  TStream* out = OpenTempForWriting(temp);
  if (out == nullptr) {
    PrintLine("score file not saved: cannot create " + temp + " (" + std::strerror(errno) +
              "); the tables are kept in memory");
    return false;
  }
  WriteChars(out, ScoreFileBytes());
  // Only a close that returns 1 counts as written, and only then is the temporary file committed
  // over the target.
  const bool written = CloseStreamHandle(out) == 1;
  if (written && CommitFile(temp, target) == 1) return true;
  // Saved before DeleteFileAt can change errno, so the message names the failure of the write or
  // the replace.
  const int error = errno;
  DeleteFileAt(temp);
  PrintLine("score file not saved: " + (written ? "cannot replace " + target : "cannot write " + temp) + " (" +
            std::strerror(error) + "); the tables are kept in memory");
  return false;
}

bool WriteDefaultScoreFile(std::string_view path) {
  SetDefaultScoreTables();
  return SaveScoreFile(path);
}

void LoadScoreFile(std::string_view path) {
  // A rewritten file is read back so that the tables are what the file holds.
  // Should even the file just written fail, the defaults in memory stand.
  for (bool rewritten = false;; rewritten = true) {
    const ReadResult result = ReadScoreFile(path);
    if (result == ReadResult::Good) return;
    if (rewritten) {
      PrintLine("score file unreadable after writing it - using the default tables");
      SetDefaultScoreTables();
      return;
    }
    if (result == ReadResult::Missing) {
      PrintLine("no score file - let's make one!");
    } else {
      ShowTamperingMessage();
    }
    // WriteDefaultScoreFile sets the defaults before saving, so even this return replaces any
    // partial records the failed read left.
    if (!WriteDefaultScoreFile(path)) return;
  }
}

bool OpenPlacesFor(int s) {
  // Both places are found before either table shifts; a placement equal to the table size makes
  // OpenPlace do nothing.
  onlinePlacement = PlaceFor(onlineTable, s);
  localPlacement = PlaceFor(localTable, s);
  OpenPlace(onlineTable, onlinePlacement);
  OpenPlace(localTable, localPlacement);
  return onlinePlacement < kOnlineEntries || localPlacement < kLocalEntries;
}

void FillOpenedPlaces(std::string_view name, std::string_view level, int s) {
  // Relies on OpenPlacesFor having run for this same score; the local entry is never marked for
  // posting.
  if (localPlacement < kLocalEntries) SetLocalRecord(localPlacement, MakeScoreRecord(name, level, s, '0'));
  // Online entries are marked for posting at the next synchronisation.
  if (onlinePlacement < kOnlineEntries) SetOnlineRecord(onlinePlacement, MakeScoreRecord(name, level, s, '1'));
}

void ShowUnluckyMessage() {
  SelectFont(fontMain);
  const std::string text = "UNLUCKY... NO HIGH SCORE!";
  // Width is measured with the font selected above, and x = 320 - width / 2 centres the line on x
  // = 320.
  ShowMessage({{text, 320 - TextPixelWidth(text) / 2, 220}}, kUnluckyMessageMs);
}
