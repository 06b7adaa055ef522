#include "fuzz_entries.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/gzip.h"
#include "engine/image.h"
#include "engine/input.h"
#include "engine/platform/virtual_platform.h"
#include "engine/png.h"
#include "engine/sound.h"
#include "engine/stream.h"
#include "program/game_recording.h"
#include "scores/score_tables.h"
#include "scores/scoreboard.h"
#include "world/game_state.h"

namespace {

// A reply shorter than this is never cut off as too long.
constexpr std::size_t kReplyLimit = 1024 * 1024;
constexpr std::size_t kLineLimit = 64 * 1024;

// The bytes as a stream, the way the loaders read a file or a connection.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : stream_(OpenMemoryForReading({data, size})) {}
  ~Bytes() { CloseStreamHandle(stream_); }
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  TStream* get() const { return stream_; }

 private:
  TStream* stream_;
};

// The scoreboard's state as a fresh start has it: default tables, an empty
// remote list, and some entries of this computer waiting to be posted.
void FreshScoreboard() {
  SetDefaultScoreTables();
  remoteList.fill({});
  for (const int i : {0, 10, 50, 99}) {
    SetOnlineRecord(i, MakeScoreRecord("PENDING", "05", (kOnlineEntries - i) * 100, '1'));
  }
}

void ResetControlOutputs() {
  SetDefaultControls();
  inputMoveX = 0;
  inputJump = 0;
  inputFire = 0;
  inputAim = 0;
}

// The promises every record in the tables keeps, whatever its bytes.
const char* CheckRecord(const std::string& record) {
  if (record.size() != static_cast<std::size_t>(kRecordLength)) return "a table record is not 30 characters";
  if (RecordName(record).size() != static_cast<std::size_t>(kNameLength)) return "a record's name is not 20 characters";
  if (RecordLevel(record).size() != 2) return "a record's level is not 2 characters";
  const int score = RecordScore(record);
  if (score < 0 || score > kMaxRecordScore) return "a record's score lies outside 0..9999999";
  if (RecordUploadFlag(record) != record[kRecordLength - 1]) return "a record's upload flag is not its last character";
  return nullptr;
}

// What a sync does with the online table once it has the remote list: the
// entries it would post, each as its post request.
const char* PostPendingEntries() {
  int last = kOnlineEntries;
  for (const int i : EntriesToPost()) {
    if (i < 0 || i >= last) return "the entries to post are not distinct online places, worst first";
    last = i;
    const std::string entry = OnlineRecord(i);
    if (RecordUploadFlag(entry) != '1') return "an entry already posted would be posted again";
    if (ScorePost("1", SolveChallenge(0), entry).find("&score=") == std::string::npos) {
      return "a post request lacks its score";
    }
  }
  return nullptr;
}

constexpr FuzzTarget kTargets[] = {
    {"score_file", FuzzScoreFile}, {"score_records", FuzzScoreRecords}, {"controls", FuzzControls},
    {"score_list", FuzzScoreList}, {"challenge", FuzzChallenge},         {"post_status", FuzzPostStatus},
    {"png", FuzzPng},              {"ogg", FuzzOgg},                     {"script", FuzzScript},
    {"recording", FuzzRecording},
};

}  // namespace

std::span<const FuzzTarget> FuzzTargets() { return kTargets; }

void PrepareFuzzing() { SetPrintLineQuiet(true); }

void ResetFuzzedState() {
  SetPrintLineQuiet(false);
  SetDefaultScoreTables();
  remoteList.fill({});
  ResetControlOutputs();
}

// Each entry first puts back whatever global state its result could depend on;
// state that cannot change a result is left as the last run left it.
const char* FuzzScoreFile(const std::uint8_t* data, std::size_t size) {
  // Reading overwrites every record a Good file's checks look at, so the
  // tables before it do not matter.
  ScoreFileCheck check;
  {
    const Bytes in(data, size);
    check = ReadScoreTables(in.get());
  }
  const char* fault = nullptr;
  const bool complete = size >= static_cast<std::size_t>(kScoreFileBytes);
  if ((check == ScoreFileCheck::Short) == complete) {
    fault = complete ? "a complete score file was called short" : "a short score file was not called short";
  } else if (check == ScoreFileCheck::Good) {
    // A file taken as it is saves back as the same records and sum.
    const std::string saved = ScoreFileBytes();
    if (std::memcmp(saved.data(), data, kScoreFileBytes - 8) != 0) {
      fault = "the tables read do not save back as the same records";
    } else if (std::memcmp(saved.data() + kScoreFileBytes - 8, data + kScoreFileBytes - 8, 4) != 0) {
      fault = "the checksum read does not save back";
    }
    for (int i = 0; fault == nullptr && i < kOnlineEntries; ++i) fault = CheckRecord(OnlineRecord(i));
    for (int i = 0; fault == nullptr && i < kLocalEntries; ++i) fault = CheckRecord(LocalRecord(i));
  }
  return fault;
}

const char* FuzzScoreRecords(const std::uint8_t* data, std::size_t size) {
  remoteList.fill({});
  // Record i takes bytes 30*i.. of the input; records past its end are blank.
  std::array<std::string, kOnlineEntries + kLocalEntries> expected;
  for (int i = 0; i < kOnlineEntries + kLocalEntries; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * kRecordLength;
    const std::string_view plain =
        at < size ? std::string_view(reinterpret_cast<const char*>(data) + at,
                                     std::min<std::size_t>(kRecordLength, size - at))
                  : std::string_view();
    if (i < kOnlineEntries) {
      SetOnlineRecord(i, plain);
    } else {
      SetLocalRecord(i - kOnlineEntries, plain);
    }
    expected[static_cast<std::size_t>(i)] = i < kOnlineEntries ? OnlineRecord(i) : LocalRecord(i - kOnlineEntries);
  }
  const std::string file = ScoreFileBytes();
  SetDefaultScoreTables();
  ScoreFileCheck check;
  {
    const Bytes in(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    check = ReadScoreTables(in.get());
  }
  const char* fault = nullptr;
  if (file.size() != static_cast<std::size_t>(kScoreFileBytes)) {
    fault = "the game wrote a score file of the wrong size";
  } else if (check != ScoreFileCheck::Good) {
    fault = "a score file the game wrote fails its own check";
  }
  for (int i = 0; fault == nullptr && i < kOnlineEntries + kLocalEntries; ++i) {
    const std::string record = i < kOnlineEntries ? OnlineRecord(i) : LocalRecord(i - kOnlineEntries);
    if (record != expected[static_cast<std::size_t>(i)]) fault = "a record changed between saving and loading";
    if (fault == nullptr) fault = CheckRecord(record);
  }
  if (fault == nullptr) fault = PostPendingEntries();
  return fault;
}

const char* FuzzControls(const std::uint8_t* data, std::size_t size) {
  ResetControlOutputs();
  bool loaded;
  {
    const Bytes in(data, size);
    loaded = LoadControlsFrom(in.get());
  }
  constexpr std::size_t kFileBytes = 23 * 4;
  const char* fault = nullptr;
  const auto within = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  if (loaded != (size >= kFileBytes)) {
    fault = loaded ? "a short controls file was taken" : "a complete controls file was refused";
  } else if (!within(controlScheme, 1, static_cast<int>(schemeNames.size()) - 1)) {
    fault = "the scheme indexes outside the scheme names";
  } else if (!within(keyUp, 0, 255) || !within(keyDown, 0, 255) || !within(keyLeft, 0, 255) ||
             !within(keyRight, 0, 255) || !within(keyFire, 0, 255) || !within(keyJump, 0, 255)) {
    fault = "a key indexes outside the key names";
  } else if (!within(joy1XAxis, 1, kAxisCount - 1) || !within(joy1YAxis, 1, kAxisCount - 1) ||
             !within(joy2XAxis, 1, kAxisCount - 1) || !within(joy2YAxis, 1, kAxisCount - 1)) {
    fault = "an axis indexes outside the axis names";
  } else if (!within(joyPort, 0, 255) || !within(joyJumpButton, 0, 15) || !within(joyFireButton, 0, 15)) {
    fault = "a joypad port or button is out of range";
  } else if (!within(effectsLevel, EFFECTS_LOW, EFFECTS_HIGH)) {
    fault = "the effects level is out of range";
  } else {
    // One tick of the controls as loaded (no input device is attached).
    ReadControls(0, 0);
    if (!(inputMoveX >= -5.0f && inputMoveX <= 5.0f)) fault = "the movement request left -5..5";
  }
  return fault;
}

const char* FuzzScoreList(const std::uint8_t* data, std::size_t size) {
  FreshScoreboard();
  std::vector<RemoteRow> rows;
  bool ok;
  {
    const Bytes in(data, size);
    ok = ReadListReply(in.get(), rows);
  }
  const char* fault = nullptr;
  if (!ok && size <= kReplyLimit) fault = "a complete reply counted as failed";
  if (rows.size() > static_cast<std::size_t>(kRemoteRows)) fault = "more list rows than the tables hold";
  for (const RemoteRow& row : rows) {
    if (fault != nullptr) break;
    const std::string record = RecordFromRow(row);
    fault = CheckRecord(record);
    if (fault == nullptr && RecordScore(record) != std::atoi(row.score.c_str())) {
      fault = "a row's score changed in its record";
    }
  }
  if (fault == nullptr) {
    // The sync: the list, the entries it makes this computer post, then the
    // list again as the online table.
    StoreRemoteRows(rows, 1);
    fault = PostPendingEntries();
    StoreRemoteRows(rows, 2);
    for (std::size_t r = 0; fault == nullptr && r < rows.size(); ++r) {
      if (OnlineRecord(static_cast<int>(r)) != RecordFromRow(rows[r])) fault = "a list row did not reach the online table";
    }
  }
  return fault;
}

const char* FuzzChallenge(const std::uint8_t* data, std::size_t size) {
  // Reading a challenge changes no tables; the post is made for whatever
  // entry 0 holds.
  std::string recordId;
  std::int32_t challenge = 0;
  bool ok;
  {
    const Bytes in(data, size);
    ok = ReadChallengeReply(in.get(), recordId, challenge);
  }
  const char* fault = nullptr;
  if (!ok && size <= kReplyLimit) {
    fault = "a complete reply counted as failed";
  } else if (recordId.size() > kLineLimit) {
    fault = "a record id longer than a line may be";
  } else {
    const std::string post = ScorePost(recordId, SolveChallenge(challenge), OnlineRecord(0));
    if (post.find("recID=" + recordId + "&solution=") == std::string::npos) fault = "the post lost its record id";
  }
  return fault;
}

const char* FuzzPostStatus(const std::uint8_t* data, std::size_t size) {
  std::string status;
  bool ok;
  {
    const Bytes in(data, size);
    ok = ReadPostReply(in.get(), status);
  }
  if (!ok && size <= kReplyLimit) return "a complete reply counted as failed";
  if (status.find("bof") != std::string::npos) return "the status is a \"bof\" line";
  if (status.size() > kLineLimit) return "a status longer than a line may be";
  if (status.find('\n') != std::string::npos) return "the status holds a line break";
  StatusAccepted(status);
  return nullptr;
}

const char* FuzzPng(const std::uint8_t* data, std::size_t size) {
  DecodedPng png;
  if (!DecodePng({data, size}, png)) {
    return png.argb.empty() && png.width == 0 && png.height == 0 ? nullptr : "a refused PNG left pixels behind";
  }
  if (png.width < 1 || png.height < 1 || png.width > kMaxImageSide || png.height > kMaxImageSide) {
    return "a decoded PNG has an impossible size";
  }
  if (png.argb.size() != static_cast<std::size_t>(png.width) * static_cast<std::size_t>(png.height)) {
    return "a decoded PNG's pixels do not fill it";
  }
  // As the game loads a sprite: one frame of the whole picture, black masked.
  TImage* image =
      ImageFromPixels(png.argb.data(), png.width, png.height, png.hasAlpha, png.width, png.height, 0, 1, IMG_DEFAULT);
  if (image == nullptr) return "a decoded PNG made no sprite";
  FreeImage(image);
  return nullptr;
}

const char* FuzzOgg(const std::uint8_t* data, std::size_t size) {
  TSound* sound = DecodeSound(data, size, 0);
  if (sound == nullptr) return nullptr;
  const char* fault = nullptr;
  if (sound->channels != 1 && sound->channels != 2) {
    fault = "a sound with neither one nor two channels";
  } else if (sound->sampleRate <= 0) {
    fault = "a sound without a sample rate";
  } else if (sound->frames < 0 ||
             sound->samples.size() != static_cast<std::size_t>(sound->frames) * static_cast<std::size_t>(sound->channels)) {
    fault = "a sound's samples do not match its frames";
  } else if (sound->samples.size() > kMaxSoundSamples) {
    fault = "a sound longer than the longest kept";
  }
  FreeSound(sound);
  return fault;
}

const char* FuzzScript(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  VirtualPlatform platform;
  std::string error;
  if (!platform.LoadScript(text, error)) {
    return error.rfind("line ", 0) == 0 ? nullptr : "a refused script's message does not name its line";
  }
  // Plays the script out as a game that waits for input would: each wait
  // delivers the next scripted frame's actions; actions due at a later look of
  // the frame the game is in arrive at the latest when it draws that frame. A
  // line schedules at most two moments (a tap's key goes up on the next frame),
  // and every round delivers at least one of them or ends in a stall (a
  // recording gives the game no input between its frames).
  bool stalled = false;
  platform.onStall = [&stalled] { stalled = true; };
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  const std::size_t rounds = 2 * lines + 1;
  std::vector<InputEvent> events;
  const std::uint32_t pixel = 0;
  for (std::size_t i = 0; i < rounds && !stalled && platform.NextActionFrame() != 0; ++i) {
    events.clear();
    platform.PollEvents(events);
    const int next = platform.NextActionFrame();
    if (next != 0 && next <= platform.FramesPresented() + 1) {
      platform.Present(&pixel, 1, 1);
    } else {
      platform.WaitForEvent(10 * 60 * 1000);
    }
  }
  if (!stalled && platform.NextActionFrame() != 0) return "the script's actions were not all delivered";
  JoyReading reading;
  for (int port = 0; port < platform.JoystickIdCount(); ++port) platform.ReadJoystick(port, reading);
  return nullptr;
}

const char* FuzzRecording(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kTextLimit = 1 << 20;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string text;
  const GunzipResult unpacked = Gunzip(bytes, text, kTextLimit);
  if (unpacked != GunzipResult::Good && !text.empty()) return "a refused gzip member left text behind";
  if (text.size() > kTextLimit) return "unpacked past the limit";
  if (unpacked != GunzipResult::Good) text = std::string(bytes);
  GameRecording recording;
  std::string error;
  if (!ParseRecording(text, recording, error)) return error.empty() ? "a refused recording gives no reason" : nullptr;
  // What was read writes out as a recording that reads back the same.
  GameRecording again;
  if (!ParseRecording(RecordingText(recording), again, error) || RecordingText(again) != RecordingText(recording)) {
    return "a recording read does not read back as itself";
  }
  ResetInputState();
  if (RestoreInputState(recording.input, error)) {
    const std::string saved = SaveInputState();
    if (!RestoreInputState(saved, error) || SaveInputState() != saved) return "a restored input state does not save back";
  } else if (error.empty()) {
    return "a refused input state gives no reason";
  }
  ResetInputState();
  return nullptr;
}
