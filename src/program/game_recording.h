// Every game is recorded, from its first frame until its play is over: what a
// replay of that game alone needs, kept in memory as it goes. A game whose
// score enters a table keeps its recording in the data folder, under
// replays/, until its entry has left both tables; `zorbex --verify` plays
// one again headless and `zorbex --watch` in a window (game_replay.h).
//
// A recording file is one gzip member (whose checksum tells a damaged file
// from a game that ends differently) holding text: header lines, a line
// "frames", then the frames as a harness script counted from the game's
// first frame (clock readings, input, the state every 50 frames, and the
// state when play was over).
//
//   zorbex game recording
//   version 1.4.0            the game that played it
//   random 1234567           the random generator's state when the game began
//   controls 0100...         the settings, as the controls file holds them (hexadecimal)
//   input keys ... pads ...  the input's state when the game began
//   start-level 1            the level the game began on (harness: 1 otherwise)
//   invulnerable no          harness: the player survives every touch
//   retrace-paced no         whether the display's retrace paced the frames
//   score 12345              what the game ended with
//   level 07                 the level field it ended with ("**" completed)
//   entry NAME...            the score record it entered the tables as (saved files)
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Platform;
class RecordingPlatform;

inline constexpr std::string_view kReplayFolder = "replays";
inline constexpr std::string_view kReplaySuffix = ".zorbex-replay";
inline constexpr std::size_t kMaxRecordingFile = 16u << 20;  // packed, on the disk or the wire
inline constexpr std::size_t kMaxRecordingText = 96u << 20;  // unpacked

struct GameRecording {
  std::string version;
  int random = 0;
  std::string controls;  // the controls file's bytes
  std::string input;     // SaveInputState
  int startLevel = 1;
  bool invulnerable = false;
  bool retracePaced = false;
  int score = 0;
  std::string level;  // level field
  std::string entry;  // plain score record without its upload flag; empty before entry
  std::string frames;
};

// The recording as its file's text, and back. ParseRecording is false, with
// the reason, for text that is not a whole recording.
std::string RecordingText(const GameRecording& recording);
bool ParseRecording(std::string_view text, GameRecording& out, std::string& error);

enum class RecordingRead { Good, Unreadable, Damaged, NotARecording };
// Reads, unpacks and parses a recording file.
RecordingRead ReadRecordingFile(const std::string& path, GameRecording& out, std::string& error);
// The file's bytes for a recording: its text, packed.
std::string RecordingFileBytes(const GameRecording& recording);

// The state line a recording keeps: the harness's state with the random
// generator's state, which any difference in play soon changes.
std::string RecordedStateLine(int frame);

// Records every game played through its platform (the platform the engine
// must use, wrapping inner) and keeps the recordings of scores entered in a
// table. Install sets the game hooks.
class GameRecorder {
 public:
  explicit GameRecorder(Platform& inner);
  ~GameRecorder();
  GameRecorder(const GameRecorder&) = delete;
  GameRecorder& operator=(const GameRecorder&) = delete;

  Platform& Wrapped();
  void Install();
  // The recording of the last game whose play is over, until the next begins.
  const std::optional<GameRecording>& LastGame() const { return last_; }
  // Told of every game's recording when its play is over.
  std::function<void(const GameRecording&)> onPlayOver;

 private:
  void Started();
  void PlayOver();
  void ScoreEntered(const std::string& record);

  std::unique_ptr<RecordingPlatform> recorder_;
  std::optional<GameRecording> current_;
  std::optional<GameRecording> last_;
};

// Keeps a recording under replays/ as "DATE_TIME_score-N.zorbex-replay",
// written atomically. False, after one line saying why, when it cannot be.
bool SaveReplay(const GameRecording& recording);
// Removes the recordings whose entry is in neither table (and leftovers of
// saves that were cut short).
void PruneReplays();
// After a synchronisation: sends the recording of every score the server
// accepted in it, where one is kept (a server without the extension is passed
// over without a word).
void UploadAcceptedRecordings();
// The saved recordings, as paths under replays/, whose entry is the plain
// record given (its first 29 characters: name, level and score).
std::vector<std::string> ReplaysOf(std::string_view record);
