// zorbex: the game.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/embedded.h"
#include "engine/input.h"
#include "engine/platform/recording_platform.h"
#include "engine/platform/sdl_platform.h"
#include "engine/stream.h"
#include "program/command_line.h"
#include "program/game_recording.h"
#include "program/game_replay.h"
#include "program/run_game.h"
#include "program/state_json.h"
#include "scores/score_tables.h"
#include "scores/scoreboard.h"
#include "world/game_state.h"

namespace {

RecordingPlatform* g_recorder = nullptr;

// Closing the window ends the program from inside the game; the recording
// gets its end first.
void FinishRecording() { g_recorder->Finish(); }

}  // namespace

int main(int argc, char** argv) {
  GameCommandLine options;
  std::string error;
  if (!ParseGameCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "zorbex: %s\n%s", error.c_str(), kGameUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kGameUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("zorbex %s\n", ZX_VERSION);
    return 0;
  }
  if (!options.verify.empty()) return VerifyRecording(options.verify);
  if (!options.watch.empty()) return WatchRecording(options.watch);
  SdlPlatform platform;
  RecordingPlatform recorder(platform);
  // Made before entering the data folder: the file is named from where the player started.
  if (!options.record.empty() &&
      !recorder.Start(options.record,
                      "zorbex " ZX_VERSION " recording; zorbex-harness --script THIS-FILE plays it back", error)) {
    std::fprintf(stderr, "zorbex: %s; the game runs without recording\n", error.c_str());
  }
  std::error_code ec;
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  const std::string dataDir = DataDirectory(options.dataDir, exe);
  // Without a data folder the game still plays; it only cannot keep its files.
  error.clear();
  int refused = 0;
  if (dataDir.empty()) {
    refused = ENOENT;
    error = "no data folder (neither XDG_DATA_HOME nor HOME names one)";
  } else if ((refused = MakeDataDirectory(dataDir, error)) == 0 && chdir(dataDir.c_str()) != 0) {
    refused = errno;
    error = "cannot enter the data folder " + dataDir + ": " + std::strerror(refused);
  }
  if (refused != 0) {
    std::fprintf(stderr, "zorbex: %s; scores and settings will not be saved this time\n", error.c_str());
    RefuseRelativePaths(refused);
  }
  if (!options.scoreboard.empty()) SetScoreboardAddress(options.scoreboard);
  gameOverrides.windowed = options.windowed;

  // Every game is recorded in memory; the run's own recording, if asked for, lies beneath.
  GameRecorder games(recorder.Recording() ? static_cast<Platform&>(recorder) : platform);
  games.Install();
  if (recorder.Recording()) {
    // The settings and the tables change how the game goes: the replay starts from the same ones.
    recorder.EmbedFile(std::string(kControlsFile), refused == 0);
    recorder.EmbedFile(std::string(kScoreFile), refused == 0);
    recorder.describeState = GameStateJson;
    gameOverrides.onSeed = [&recorder](int seed) { recorder.WriteSeed(seed); };
    g_recorder = &recorder;
    SetQuitHook(FinishRecording);
  }
  SetPlatform(&games.Wrapped());
  RegisterBuiltinEmbeddedFiles();
  const int code = RunGame();
  recorder.Finish();
  return code;
}
