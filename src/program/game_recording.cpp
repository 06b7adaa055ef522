/*
 * Turns a game's recording into gzipped text (header lines, a "frames" line, then the frames) and
 * back, and keeps the recordings of games whose scores entered a table under the replays folder.
 * GameRecorder wraps the engine's platform in a RecordingPlatform. Once Install has set the hooks,
 * Started begins an in-memory recording, PlayOver moves the finished recording into last_, and
 * ScoreEntered stamps its entry, saves it and prunes the folder. Saved files are matched to table
 * entries only by their "entry" header line, read from the file's unpacked front.
 * UploadAcceptedRecordings sends the matching file for each post the server accepted.
 */
#include "program/game_recording.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "controls/controls.h"
#include "engine/display.h"
#include "engine/gzip.h"
#include "engine/input.h"
#include "engine/platform/recording_platform.h"
#include "engine/platform/virtual_platform.h"
#include "engine/random.h"
#include "engine/stream.h"
#include "program/state_json.h"
#include "scores/score_tables.h"
#include "scores/scoreboard.h"
#include "world/game_state.h"

namespace {

constexpr std::string_view kFirstLine = "zorbex game recording";
// A score record minus its final character, which the header describes as the upload flag.
constexpr std::size_t kEntryLength = kRecordLength - 1;  // name, level and score

// Accepts a base-10 number in [lo, hi] and leaves out untouched otherwise. For example, with
// 1..30, "30" passes, "31" is out of range, and "7x" fails because end stops at 'x'. Texts longer
// than 12 characters are refused before strtol sees them.
bool WholeNumber(const std::string& text, long lo, long hi, int& out) {
  if (text.empty() || text.size() > 12) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// A record shorter than kEntryLength comes back whole.
std::string EntryOf(std::string_view record) { return std::string(record.substr(0, kEntryLength)); }

// The first count bytes of a file (all of it when shorter); false when it
// cannot be opened or read.
bool ReadFront(const std::string& path, std::size_t count, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.resize(count);
  in.read(out.data(), static_cast<std::streamsize>(count));
  // A short file gives its real length. Hitting end of file before count sets failbit, so only
  // bad() counts as a read failure.
  out.resize(static_cast<std::size_t>(in.gcount()));
  return !in.bad();
}

// The entry of a saved recording, read from the front of its file without
// unpacking the rest; empty when the file holds none.
std::string EntryOfFile(const std::string& path) {
  constexpr std::size_t kHeadBytes = 4096;  // the header lines, with room
  std::string packed;
  if (!ReadFront(path, kHeadBytes, packed)) return {};
  // Only the packed front is unpacked. A header that does not fit in this window yields no entry
  // below.
  const std::string head = GunzipFront(packed, kHeadBytes);
  if (!head.starts_with(kFirstLine)) return {};
  const std::size_t at = head.find("\nentry ");
  const std::size_t framesAt = head.find("\nframes\n");
  // The entry line must come before "frames", so text inside the frames that happens to contain
  // "\nentry " is never taken for it.
  if (at == std::string::npos || framesAt == std::string::npos || at > framesAt) return {};
  // Skips the 7 characters of "\nentry ". If the line has no end within the head, substr clamps
  // the length to what remains.
  const std::string entry = head.substr(at + 7, head.find('\n', at + 1) - (at + 7));
  // A wrong length gives empty, which PruneReplays treats as unreadable and keeps.
  return entry.size() == kEntryLength ? entry : std::string();
}

// The recordings under replays/ with the entries they name (empty for a file
// whose header cannot be read).
struct Kept {
  std::string path, entry;
};
std::vector<Kept> KeptRecordings() {
  const std::string folder(kReplayFolder);
  std::vector<Kept> kept;
  for (const std::string& name : FilesInFolder(folder)) {
    if (!name.ends_with(kReplaySuffix)) continue;
    const std::string path = folder + "/" + name;
    // entry may be empty. Callers must not read an empty entry as a match for anything.
    kept.push_back({path, EntryOfFile(path)});
  }
  return kept;
}

}  // namespace

// Writes the lines in a fixed order, leaving out entry while it is empty. ParseRecording accepts
// the header lines in any order.
std::string RecordingText(const GameRecording& r) {
  std::string text(kFirstLine);
  text += "\nversion " + r.version;
  text += "\nrandom " + std::to_string(r.random);
  text += "\ncontrols " + HexBytes(r.controls);
  text += "\ninput " + r.input;
  text += "\nstart-level " + std::to_string(r.startLevel);
  text += std::string("\ninvulnerable ") + (r.invulnerable ? "yes" : "no");
  text += std::string("\nretrace-paced ") + (r.retracePaced ? "yes" : "no");
  text += "\nscore " + std::to_string(r.score);
  text += "\nlevel " + r.level;
  if (!r.entry.empty()) text += "\nentry " + r.entry;
  text += "\nframes\n";
  text += r.frames;
  return text;
}

// Walks newline-terminated lines. The first must be kFirstLine, then "name value" lines follow
// until "frames", and everything after that line is the frames. out is assigned only when the
// whole parse succeeds.
bool ParseRecording(std::string_view text, GameRecording& out, std::string& error) {
  GameRecording r;
  std::size_t at = 0;
  int lineNo = 0;
  bool first = true;
  // Every line but the last (the entry) must be there, once.
  constexpr int kLines = 10;
  bool seen[kLines] = {};
  static const char* const kNames[kLines] = {"version",      "random",        "controls", "input", "start-level",
                                             "invulnerable", "retrace-paced", "score",    "level", "entry"};
  for (;;) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      // Text running out before a "frames" line fails. This includes a final line that has no
      // newline.
      error = first ? "not a recording" : "the recording has no frames";
      return false;
    }
    const std::string line(text.substr(at, end - at));
    at = end + 1;
    ++lineNo;
    if (first) {
      if (line != kFirstLine) {
        error = "not a recording";
        return false;
      }
      first = false;
      continue;
    }
    if (line == "frames") break;
    const std::size_t space = line.find(' ');
    const std::string name = line.substr(0, space);
    // A line with no space has an empty value. Only input accepts that; version, the numbers, the
    // flags, level and entry all fail on it.
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    int which = -1;
    for (int i = 0; i < kLines; ++i) {
      if (name == kNames[i]) which = i;
    }
    // An unknown or repeated name fails the parse.
    bool good = which >= 0 && !seen[which];
    if (good) {
      seen[which] = true;
      switch (which) {
        case 0:
          r.version = value;
          good = !value.empty();
          break;
        case 1:
          // The random state must be 1..0x7FFFFFFE. Zero and negatives are refused.
          good = WholeNumber(value, 1, 0x7FFFFFFE, r.random);
          break;
        case 2:
          r.controls.clear();
          good = AppendHex(value, r.controls);
          break;
        case 3:
          r.input = value;
          break;
        case 4:
          good = WholeNumber(value, 1, 30, r.startLevel);
          break;
        case 5:
        case 6:
          good = value == "yes" || value == "no";
          (which == 5 ? r.invulnerable : r.retracePaced) = value == "yes";
          break;
        case 7:
          good = WholeNumber(value, INT32_MIN, INT32_MAX, r.score);
          break;
        case 8:
          r.level = value;
          // The level field is exactly two characters, for example "07" or "**".
          good = value.size() == 2;
          break;
        default:
          r.entry = value;
          good = value.size() == kEntryLength;
          break;
      }
    }
    if (!good) {
      error = "line " + std::to_string(lineNo) + " of the recording is not understood: " + line.substr(0, 60);
      return false;
    }
  }
  // Stops short of the last name, so a missing entry line is allowed.
  for (int i = 0; i < kLines - 1; ++i) {
    if (!seen[i]) {
      error = std::string("the recording has no ") + kNames[i] + " line";
      return false;
    }
  }
  // The frames may be empty.
  r.frames = std::string(text.substr(at));
  out = std::move(r);
  return true;
}

RecordingRead ReadRecordingFile(const std::string& path, GameRecording& out, std::string& error) {
  std::string packed;
  // Asking for one byte past the limit reveals an oversized file without reading all of it.
  if (!ReadFront(path, kMaxRecordingFile + 1, packed)) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return RecordingRead::Unreadable;
  }
  if (packed.size() > kMaxRecordingFile) {
    error = path + " is larger than any recording";
    return RecordingRead::NotARecording;
  }
  // 0x1f 0x8b are the gzip magic bytes.
  if (packed.size() < 2 || packed[0] != '\x1f' || packed[1] != '\x8b') {
    error = path + " is not a recording";
    return RecordingRead::NotARecording;
  }
  std::string text;
  // Unpacking is capped at kMaxRecordingText, so a small file cannot expand without bound.
  switch (Gunzip(packed, text, kMaxRecordingText)) {
    case GunzipResult::Good:
      break;
    case GunzipResult::TooLarge:
      error = path + " unpacks to more than any recording";
      return RecordingRead::NotARecording;
    case GunzipResult::Damaged:
      error = path + " is damaged (cut short, or its checksum does not match)";
      return RecordingRead::Damaged;
  }
  if (!ParseRecording(text, out, error)) {
    error = path + ": " + error;
    return RecordingRead::NotARecording;
  }
  return RecordingRead::Good;
}

std::string RecordingFileBytes(const GameRecording& recording) { return GzipBytes(RecordingText(recording)); }

// Drops the closing brace of GameStateJson's object and appends the random state. For example,
// {...} becomes {...,"random":N}. This relies on the JSON ending in '}'.
std::string RecordedStateLine(int frame) {
  std::string line = GameStateJson(frame);
  line.pop_back();
  line += ",\"random\":";
  line += std::to_string(RandomState());
  line += '}';
  return line;
}

// The wrapped recorder's periodic state lines carry the random state too.
GameRecorder::GameRecorder(Platform& inner) : recorder_(std::make_unique<RecordingPlatform>(inner)) {
  recorder_->describeState = RecordedStateLine;
}

GameRecorder::~GameRecorder() = default;

Platform& GameRecorder::Wrapped() { return *recorder_; }

// The hooks capture this, so they must not run after the GameRecorder is destroyed.
void GameRecorder::Install() {
  gameHooks.started = [this] { Started(); };
  gameHooks.playOver = [this] { PlayOver(); };
  gameHooks.scoreEntered = [this](const std::string& record) { ScoreEntered(record); };
}

// Clearing last_ here makes LastGame empty while a game plays.
void GameRecorder::Started() {
  last_.reset();
  GameRecording& r = current_.emplace();
  r.version = ZX_VERSION;
  r.random = RandomState();
  r.controls = ControlsFileBytes();
  r.input = SaveInputState();
  // An out-of-range override is recorded as 1, matching the 1..30 that ParseRecording accepts.
  r.startLevel = gameOverrides.startLevel >= 1 && gameOverrides.startLevel <= 30 ? gameOverrides.startLevel : 1;
  r.invulnerable = gameOverrides.invulnerable;
  r.retracePaced = RetracePaced();
  // Recording starts only after the starting state is captured, so the replay begins from the same
  // point.
  recorder_->StartInMemory();
}

// Does nothing unless Started opened a recording.
void GameRecorder::PlayOver() {
  if (!current_) return;
  GameRecording& r = *current_;
  r.frames = recorder_->TakeText();
  // The end line pairs the frame count with the state as play ended.
  r.frames += "end " + RecordedStateLine(recorder_->FramesRecorded()) + "\n";
  r.score = score;
  r.level = LevelField(levelNumber);
  last_ = std::move(current_);
  // A moved-from optional is still engaged. Resetting it makes a second PlayOver a no-op.
  current_.reset();
  if (onPlayOver) onPlayOver(*last_);
}

void GameRecorder::ScoreEntered(const std::string& record) {
  // Only the game most recently over gets the entry; before any game ends this is ignored.
  if (!last_) return;
  last_->entry = EntryOf(record);
  SaveReplay(*last_);
  // Pruning right after saving also removes this file if its entry is in neither table.
  PruneReplays();
}

bool SaveReplay(const GameRecording& recording) {
  const std::string folder(kReplayFolder);
  auto fail = [](const std::string& why) {
    PrintLine("game recording not kept: " + why);
    return false;
  };
  // Any result other than 1 is taken as failure.
  if (MakeFolderAt(folder) != 1) return fail("cannot make " + folder + " (" + std::strerror(errno) + ")");
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  const std::vector<std::string> present = FilesInFolder(folder);
  std::string name;
  // Two saves with the same score in the same second give "<stamp>_score-500.zorbex-replay" and
  // then "<stamp>_score-500-2.zorbex-replay". The folder listing is finite, so the loop ends.
  for (int n = 1;; ++n) {
    // Date, time and score, and a count when that name is taken.
    const std::string count = n > 1 ? std::to_string(n) : "";
    name = std::string(stamp) + "_score-" + std::to_string(recording.score);
    if (n > 1) name.append(1, '-').append(count);
    name.append(kReplaySuffix);
    if (std::find(present.begin(), present.end(), name) == present.end()) break;
  }
  const std::string target = folder + "/" + name;
  // The bytes go to a .tmp file that CommitFile moves into place. A leftover .tmp is removed here
  // or by PruneReplays.
  const std::string temp = target + ".tmp";
  TStream* out = OpenTempForWriting(temp);
  if (out == nullptr) return fail("cannot create " + temp + " (" + std::strerror(errno) + ")");
  WriteChars(out, RecordingFileBytes(recording));
  const bool written = CloseStreamHandle(out) == 1;
  if (written && CommitFile(temp, target) == 1) return true;
  // errno is saved before DeleteFileAt can change it.
  const int error = errno;
  DeleteFileAt(temp);
  return fail((written ? "cannot replace " + target : "cannot write " + temp) + " (" + std::strerror(error) + ")");
}

// First deletes .tmp leftovers, then deletes every readable recording whose entry appears in
// neither table.
void PruneReplays() {
  const std::string folder(kReplayFolder);
  for (const std::string& name : FilesInFolder(folder)) {
    if (name.ends_with(std::string(kReplaySuffix) + ".tmp")) DeleteFileAt(folder + "/" + name);
  }
  std::vector<std::string> entries;
  // EntryOf strips the upload flag, so a table record compares equal to a saved entry.
  for (int i = 0; i < kOnlineEntries; ++i) entries.push_back(EntryOf(OnlineRecord(i)));
  for (int i = 0; i < kLocalEntries; ++i) entries.push_back(EntryOf(LocalRecord(i)));
  for (const Kept& k : KeptRecordings()) {
    // A file that cannot be read is not ours to judge: it stays.
    if (!k.entry.empty() && std::find(entries.begin(), entries.end(), k.entry) == entries.end()) DeleteFileAt(k.path);
  }
}

// Several saved files may share one entry; all of them are returned.
std::vector<std::string> ReplaysOf(std::string_view record) {
  const std::string wanted = EntryOf(record);
  std::vector<std::string> paths;
  for (const Kept& k : KeptRecordings()) {
    if (k.entry == wanted) paths.push_back(k.path);
  }
  return paths;
}

// For each accepted post, finds the first kept file with the same entry and uploads its packed
// bytes. Posts with no matching file are skipped silently.
void UploadAcceptedRecordings() {
  if (acceptedPosts.empty()) return;
  const std::vector<Kept> kept = KeptRecordings();
  for (const AcceptedPost& post : acceptedPosts) {
    std::string name = RecordName(post.record);
    // Strips trailing dots, so "BOB....." prints as "BOB". A name made only of dots becomes empty,
    // because npos + 1 is 0.
    name.erase(name.find_last_not_of('.') + 1);  // the padding
    const std::string entry = EntryOf(post.record);
    const auto it = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.entry == entry; });
    std::string bytes;
    // Reads one byte past the upload limit so an oversized file is detected and skipped.
    if (it == kept.end() || !ReadFront(it->path, kMaxUploadBytes + 1, bytes)) continue;
    if (bytes.empty() || bytes.size() > kMaxUploadBytes) continue;
    std::string reason;
    switch (UploadRecording(post.recordId, bytes, reason)) {
      case UploadResult::Stored:
        PrintLine("recording of " + name + " " + std::to_string(RecordScore(post.record)) +
                  " sent to the scoreboard");
        break;
      case UploadResult::Refused:
        PrintLine("the scoreboard refused the recording of " + name + ": " + reason);
        break;
      case UploadResult::NoExtension:
        return;  // this scoreboard keeps no recordings: nothing more to send
    }
  }
}
