#include "program/game_replay.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <span>
#include <vector>

#include "controls/controls.h"
#include "engine/display.h"
#include "engine/embedded.h"
#include "engine/input.h"
#include "engine/platform/sdl_platform.h"
#include "engine/platform/virtual_platform.h"
#include "engine/random.h"
#include "engine/stream.h"
#include "program/game_recording.h"
#include "program/run_game.h"
#include "scores/score_tables.h"
#include "screens/play_loop.h"
#include "world/game_state.h"

namespace {

// Thrown from the platform to end a replay that has nothing more to play.
struct ReplayStops {};

constexpr std::int32_t kLongestWaitMs = 1000;

// The recorded clock and input, shown in a real window and heard through the
// real audio output, each frame presented when the recorded game presented it.
class WatchPlatform : public VirtualPlatform {
 public:
  explicit WatchPlatform(SdlPlatform& screen) : screen_(screen) {}

  std::uint32_t AudioMillis() override { return screen_.AudioMillis(); }
  bool OpenDisplay(int width, int height, bool fullscreen) override {
    return screen_.OpenDisplay(width, height, fullscreen) && VirtualPlatform::OpenDisplay(width, height, fullscreen);
  }
  void Present(const std::uint32_t* argb, int width, int height) override {
    if (pacing_) {
      // Wait until as much real time has passed as recorded time.
      if (!paced_) {
        paced_ = true;
        realStart_ = screen_.Millis();
        recordedStart_ = Now();
      }
      const auto due = static_cast<std::int32_t>(Now() - recordedStart_);
      // A stall of the recorded game (a computer put to sleep) is not waited
      // out: no frame waits more than a second.
      const auto behind = due - static_cast<std::int32_t>(screen_.Millis() - realStart_);
      if (behind > kLongestWaitMs) realStart_ += static_cast<std::uint32_t>(behind - kLongestWaitMs);
      for (;;) {
        const auto ahead = due - static_cast<std::int32_t>(screen_.Millis() - realStart_);
        if (ahead <= 0) break;
        screen_.Sleep(static_cast<std::uint32_t>(std::min(ahead, 20)));
      }
    }
    screen_.Present(argb, width, height);
    events_.clear();
    screen_.PollEvents(events_);
    for (const InputEvent& e : events_) {
      if (e.type == InputEventType::Quit || (e.type == InputEventType::KeyDown && e.code == 27)) throw ReplayStops{};
    }
    VirtualPlatform::Present(argb, width, height);
  }
  void SetPointerVisible(bool visible) override { screen_.SetPointerVisible(visible); }
  bool OpenAudio(int sampleRate, int bufferFrames, AudioPullFn pull, void* user) override {
    return screen_.OpenAudio(sampleRate, bufferFrames, pull, user);
  }
  void CloseAudio() override { screen_.CloseAudio(); }
  bool SystemAudioAllowed() override { return screen_.SystemAudioAllowed(); }

  // From the game's first frame on, frames keep the recorded time.
  void StartPacing() { pacing_ = true; }

 private:
  SdlPlatform& screen_;
  std::vector<InputEvent> events_;
  bool pacing_ = false;
  bool paced_ = false;
  std::uint32_t realStart_ = 0;
  std::uint32_t recordedStart_ = 0;
};

// What a replay found.
struct Replayed {
  bool ended = false;       // the game's play was over within the recording
  int differsAt = 0;        // the first frame whose state or clock reads differ; 0 for none
  std::string recordedState, replayedState;
  int frames = 0;
};

int Complain(const std::string& what, int code) {
  std::fprintf(stderr, "zorbex: %s\n", what.c_str());
  return code;
}

// Reads the recording; a code other than kReplayMatches when it cannot be played here.
int Load(const std::string& path, GameRecording& recording) {
  std::string error;
  switch (ReadRecordingFile(path, recording, error)) {
    case RecordingRead::Good:
      break;
    case RecordingRead::Unreadable:
    case RecordingRead::Damaged:
    case RecordingRead::NotARecording:
      return Complain(error, kReplayUnreadable);
  }
  if (recording.version != ZX_VERSION) {
    return Complain(path + " was recorded by zorbex " + recording.version + "; this is zorbex " ZX_VERSION,
                    kReplayOtherVersion);
  }
  return kReplayMatches;
}

// Starts the game on the platform and plays the recorded game on it. A code
// other than kReplayMatches when it cannot start.
int Replay(VirtualPlatform& platform, const GameRecording& recording, Replayed& out,
           const std::function<void()>& beforeFirstFrame = {}) {
  std::string error;
  SetPlatform(&platform);
  // The replay touches no file of the player's.
  RefuseRelativePaths(EACCES);
  SetPrintLineQuiet(true);
  RegisterBuiltinEmbeddedFiles();
  if (!StartUp()) return kReplayNoDisplay;

  SeedRandom(recording.random);
  SetRetracePaced(recording.retracePaced);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(recording.controls.data()), recording.controls.size());
  TStream* controls = OpenMemoryForReading(bytes);
  const bool controlsRead = LoadControlsFrom(controls);
  CloseStreamHandle(controls);
  if (!controlsRead) return Complain("the recording's settings are cut short", kReplayUnreadable);
  if (!RestoreInputState(recording.input, error)) return Complain("the recording's " + error, kReplayUnreadable);
  gameOverrides.startLevel = recording.startLevel;
  gameOverrides.invulnerable = recording.invulnerable;
  gameHooks = GameHooks{};
  gameHooks.endWithPlay = true;

  platform.RestartFrames();
  if (!platform.LoadScript(recording.frames, error)) {
    return Complain("the recording's frames are not understood: " + error, kReplayUnreadable);
  }
  const std::map<int, std::string> states = platform.Setup().states;
  auto differ = [&out](int frame, const std::string& recorded, const std::string& replayed) {
    if (out.differsAt != 0) return;
    out.differsAt = frame;
    out.recordedState = recorded;
    out.replayedState = replayed;
  };
  platform.onPresent = [&](int frame, const std::uint32_t*) {
    out.frames = frame;
    if (auto it = states.find(frame); it != states.end()) {
      const std::string state = RecordedStateLine(frame);
      if (state != it->second) differ(frame, it->second, state);
    }
    // A replay that has left its recording ends there: nothing after it can count.
    if (out.differsAt != 0 || platform.ClockMismatchFrame() != 0) throw ReplayStops{};
    // Past the recording's last frame there is nothing more to play.
    if (frame > platform.LastScriptFrame()) throw ReplayStops{};
  };
  platform.onStall = [] { throw ReplayStops{}; };
  // A recording whose window was closed during play ends there, unfinished
  // (the game it recorded never reached its end).
  SetQuitHook([] { throw ReplayStops{}; });
  if (beforeFirstFrame) beforeFirstFrame();
  try {
    PlayGame();
    out.ended = true;
    out.frames = platform.FramesPresented();
    const std::string state = RecordedStateLine(out.frames);
    const auto& end = platform.Setup().end;
    if (!end || *end != state) differ(out.frames, end.value_or("(no end)"), state);
  } catch (const ReplayStops&) {
  }
  if (const int frame = platform.ClockMismatchFrame(); frame != 0 && (out.differsAt == 0 || frame < out.differsAt)) {
    out.differsAt = frame;
    out.recordedState = "(the recorded game read the clock a different number of times)";
    out.replayedState.clear();
  }
  return kReplayMatches;
}

}  // namespace

int VerifyRecording(const std::string& path) {
  GameRecording recording;
  if (const int code = Load(path, recording); code != kReplayMatches) return code;
  VirtualPlatform platform;
  platform.KeepLastFrame(false);
  Replayed replayed;
  if (const int code = Replay(platform, recording, replayed); code != kReplayMatches) return code;

  const std::string level = LevelField(levelNumber);
  const bool claimsHold = replayed.ended && score == recording.score && level == recording.level;
  const bool matches = claimsHold && replayed.differsAt == 0;
  std::printf("score %d\nlevel %s\nframes %d\nmatches %s\n", score, level.c_str(), replayed.frames,
              matches ? "yes" : "no");
  if (matches) return kReplayMatches;
  if (replayed.differsAt != 0) {
    std::fprintf(stderr, "zorbex: the replay differs from the recording after frame %d\n  recorded: %s\n  replayed: %s\n",
                 replayed.differsAt, replayed.recordedState.c_str(), replayed.replayedState.c_str());
  } else if (!replayed.ended) {
    std::fprintf(stderr, "zorbex: the recording stops after frame %d before the game's play was over\n",
                 replayed.frames);
  } else {
    std::fprintf(stderr, "zorbex: the recording claims score %d level %s\n", recording.score, recording.level.c_str());
  }
  return kReplayDiffers;
}

int WatchRecording(const std::string& path) {
  GameRecording recording;
  if (const int code = Load(path, recording); code != kReplayMatches) return code;
  SdlPlatform screen;
  WatchPlatform platform(screen);
  gameOverrides.windowed = true;
  Replayed replayed;
  const int code = Replay(platform, recording, replayed, [&platform] { platform.StartPacing(); });
  screen.CloseAudio();
  return code == kReplayNoDisplay ? Complain("no window to watch in", code) : kReplayMatches;
}
