// zorbex-harness: runs the real game on the virtual platform for tests,
// screenshots and review (see the usage text).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/embedded.h"
#include "engine/input.h"
#include "engine/platform/virtual_platform.h"
#include "engine/png.h"
#include "harness/autoplay.h"
#include "harness/harness_options.h"
#include "harness/replay.h"
#include "harness/wav_writer.h"
#include "program/game_recording.h"
#include "program/run_game.h"
#include "program/state_json.h"
#include "scores/scoreboard.h"
#include "world/game_state.h"

namespace {

HarnessOptions g_options;
VirtualPlatform* g_platform = nullptr;
std::FILE* g_stateFile = nullptr;
ReplayCheck* g_check = nullptr;
std::string g_tempWorkdir;  // made when no --workdir was given, removed at exit
std::unique_ptr<Autoplay> g_autoplay;

// Writes what the run collected and ends the process with code.
[[noreturn]] void Finish(int code) {
  if (g_check != nullptr) code = g_check->Conclude(code);
  if (g_stateFile != nullptr) std::fclose(g_stateFile);
  if (!g_options.audioWav.empty() && g_platform != nullptr) {
    if (!WriteWavFile(g_options.audioWav.c_str(), g_platform->CapturedAudio(), g_platform->AudioSampleRate())) {
      std::fprintf(stderr, "zorbex-harness: cannot write %s\n", g_options.audioWav.c_str());
      if (code == 0) code = 2;
    }
  }
  std::fflush(stdout);
  std::exit(code);
}

// The resident memory of this process in KiB, from /proc/self/statm; -1 when
// it cannot be read.
long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long total = 0, resident = -1;
  if (!(statm >> total >> resident)) return -1;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A capture that cannot be written ends the run: one line, exit code 2.
void SaveFrame(const std::string& path, const std::uint32_t* argb) {
  if (!WritePngFile(path.c_str(), argb, kDisplayWidth, kDisplayHeight, true)) {
    std::fprintf(stderr, "zorbex-harness: cannot write %s\n", path.c_str());
    Finish(2);
  }
}

// Makes the folder an output goes to; false (with one line) when it cannot.
bool MakeFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "zorbex-harness: cannot make %s: %s\n", folder.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

void OnPresent(int frame, const std::uint32_t* argb) {
  for (const auto& c : g_options.captures) {
    if (c.frame == frame) SaveFrame(c.file, argb);
  }
  if (g_options.captureEvery > 0 && frame % g_options.captureEvery == 0) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", frame);
    SaveFrame(g_options.captureDir + name, argb);
  }
  if (g_stateFile != nullptr && frame % g_options.stateEvery == 0) {
    std::string line = GameStateJson(frame);
    if (g_options.rss) line.insert(line.size() - 1, ",\"rssKb\":" + std::to_string(ResidentKb()));
    std::fprintf(g_stateFile, "%s\n", line.c_str());
    std::fflush(g_stateFile);  // whole lines, there as soon as written: a watcher sees progress
  }
  if (g_check != nullptr && !g_check->Frame(frame)) Finish(0);
  if (g_options.frames > 0 && frame >= g_options.frames) Finish(0);
  if (g_autoplay) g_autoplay->Step(frame);
}

void RemoveTempWorkdir() {
  std::error_code ec;
  std::filesystem::remove_all(g_tempWorkdir, ec);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (!ParseHarnessOptions(std::vector<std::string>(argv + 1, argv + argc), g_options, error)) {
    std::fprintf(stderr, "zorbex-harness: %s\n%s", error.c_str(), kHarnessUsage);
    return 2;
  }
  if (g_options.help) {
    std::fputs(kHarnessUsage, stdout);
    return 0;
  }

  VirtualPlatform platform;
  platform.KeepLastFrame(false);  // captures are taken as frames are presented
  g_platform = &platform;
  // Games are recorded as the shipped game records them.
  GameRecorder games(platform);
  games.Install();
  games.onPlayOver = [](const GameRecording& recording) {
    static int written = 0;
    if (g_options.gameRecordings.empty()) return;
    const std::string path = g_options.gameRecordings + "/game-" + std::to_string(++written) + std::string(kReplaySuffix);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << RecordingFileBytes(recording);
    out.close();
    if (!out) {
      std::fprintf(stderr, "zorbex-harness: cannot write %s\n", path.c_str());
      Finish(2);
    }
  };
  SetPlatform(&games.Wrapped());

  if (!g_options.scriptFile.empty()) {
    std::ifstream in(g_options.scriptFile);
    if (!in) {
      std::fprintf(stderr, "zorbex-harness: cannot read script %s\n", g_options.scriptFile.c_str());
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (!platform.LoadScript(text.str(), error)) {
      std::fprintf(stderr, "zorbex-harness: %s: %s\n", g_options.scriptFile.c_str(), error.c_str());
      return 2;
    }
  }
  ReplayCheck check(platform);
  g_check = &check;
  const VirtualPlatform::ScriptSetup& setup = platform.Setup();
  if (g_options.workdir.empty()) {
    // Without a work folder the game's files go to a fresh one: a run never
    // reads or replaces the files of the folder it was started from.
    std::error_code ec;
    std::string temp = (std::filesystem::temp_directory_path(ec) / "zorbex-harness-XXXXXX").string();
    if (ec || mkdtemp(temp.data()) == nullptr) {
      std::fprintf(stderr, "zorbex-harness: cannot make a work folder in %s\n", temp.c_str());
      return 2;
    }
    g_options.workdir = g_tempWorkdir = temp;
    std::atexit(RemoveTempWorkdir);
  }
  // Output paths are taken relative to where the harness was started.
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) != nullptr) {
    auto absolute = [&](std::string& path) {
      if (!path.empty() && path[0] != '/') path = std::string(cwd) + "/" + path;
    };
    for (auto& c : g_options.captures) absolute(c.file);
    absolute(g_options.captureDir);
    absolute(g_options.audioWav);
    absolute(g_options.stateFile);
    absolute(g_options.gameRecordings);
  }
  // The folders of the outputs, and a work folder that does not exist yet, are made.
  const auto parent = [](const std::string& file) { return std::filesystem::path(file).parent_path(); };
  bool foldersMade = MakeFolder(g_options.captureDir) && MakeFolder(parent(g_options.audioWav)) &&
                     MakeFolder(parent(g_options.stateFile)) && MakeFolder(g_options.workdir) &&
                     MakeFolder(g_options.gameRecordings);
  for (const auto& c : g_options.captures) foldersMade = foldersMade && MakeFolder(parent(c.file));
  if (!foldersMade) return 2;
  if (chdir(g_options.workdir.c_str()) != 0) {
    std::fprintf(stderr, "zorbex-harness: cannot enter %s: %s\n", g_options.workdir.c_str(), std::strerror(errno));
    return 2;
  }
  if (!PlaceScriptFiles(setup, error)) {
    std::fprintf(stderr, "zorbex-harness: %s\n", error.c_str());
    return 2;
  }
  if (!g_options.stateFile.empty()) {
    g_stateFile = std::fopen(g_options.stateFile.c_str(), "w");
    if (g_stateFile == nullptr) {
      std::fprintf(stderr, "zorbex-harness: cannot write %s\n", g_options.stateFile.c_str());
      return 2;
    }
  }
  platform.SetCaptureAudio(!g_options.audioWav.empty());
  platform.onPresent = OnPresent;
  platform.onStall = [] {
    std::fprintf(stderr, "zorbex-harness: the game waits for input that the script never gives; stopping\n");
    Finish(3);
  };
  if (!g_options.scoreboard.empty()) SetScoreboardAddress(g_options.scoreboard);
  gameOverrides.seed = g_options.seed ? g_options.seed : setup.seed;
  gameOverrides.startLevel = g_options.level;
  // Closing the window ends the game from inside it.
  SetQuitHook([] {
    g_check->GameEnded();
    Finish(0);
  });
  gameOverrides.invulnerable = g_options.invulnerable;
  if (g_options.autoplaySeed) g_autoplay = std::make_unique<Autoplay>(platform, *g_options.autoplaySeed, g_options.steerOnly);

  RegisterBuiltinEmbeddedFiles();
  const int code = RunGame();
  check.GameEnded();
  Finish(code);
}
