// A whole game frame by frame: level 12 played for 3000 frames by a fixed
// script on the virtual platform, with everything the game does per frame
// (ticks, drawing, collision, mixing the sound, its diagnostic lines) and
// nothing of the wait for the next frame, which the virtual clock skips.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/embedded.h"
#include "engine/platform/virtual_platform.h"
#include "engine/sound.h"
#include "program/game_recording.h"
#include "program/run_game.h"
#include "screens/play_loop.h"
#include "world/game_state.h"

namespace {

constexpr int kFrames = 3000;

struct StopGame {};

// The player holds the trigger, sweeps the pointer across the field, walks
// one way and then the other, and jumps now and then.
std::string FixedScript() {
  std::string s = "2 mouse down 1\n";
  for (int f = 2; f <= kFrames; f += 5) {
    const double t = f * 0.02;
    const int x = static_cast<int>(320 + 280 * std::sin(t * 0.9));
    const int y = static_cast<int>(200 + 150 * std::cos(t * 1.3));
    s += std::to_string(f) + " mouse move " + std::to_string(x) + " " + std::to_string(y) + "\n";
  }
  for (int f = 150; f <= kFrames; f += 300) {
    s += std::to_string(f) + " key down LEFT\n" + std::to_string(f + 120) + " key up LEFT\n";
    s += std::to_string(f + 150) + " key down RIGHT\n" + std::to_string(f + 270) + " key up RIGHT\n";
  }
  for (int f = 200; f <= kFrames; f += 90) s += std::to_string(f) + " key tap UP\n";
  return s;
}

// Sends the game's standard output elsewhere while it plays, so that the
// rocks' diagnostic lines cost what they cost but stay out of the report.
class QuietStdout {
 public:
  QuietStdout() : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    close(devNull);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

// Arg 1: through the recorder every game is played through, as in the shipped
// game (the game is recorded in memory, its recording made when play ends).
void WholeGame(benchmark::State& state) {
  const bool recorded = state.range(0) != 0;
  static const bool registered = [] {
    RegisterBuiltinEmbeddedFiles();
    return true;
  }();
  (void)registered;
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    VirtualPlatform platform;
    platform.KeepLastFrame(false);  // the real window keeps no copy of its frames either
    GameRecorder recorder(platform);
    if (recorded) recorder.Install();
    SetPlatform(recorded ? &recorder.Wrapped() : &platform);
    std::string error;
    platform.LoadScript(FixedScript(), error);
    gameOverrides = {};
    gameOverrides.seed = 1212;
    gameOverrides.startLevel = 12;
    int first = 0;
    {
      QuietStdout quiet;
      StartUp();
      first = platform.FramesPresented();
      platform.onPresent = [&](int frame, const std::uint32_t*) {
        if (frame - first >= kFrames) throw StopGame{};
      };
      state.ResumeTiming();
      try {
        for (;;) PlayGame();
      } catch (const StopGame&) {
      }
      state.PauseTiming();
    }
    frames += platform.FramesPresented() - first;
    platform.onPresent = nullptr;
    CloseAudioDriver();
    SetPlatform(nullptr);
    gameHooks = GameHooks{};
    state.ResumeTiming();
  }
  // Seconds per frame (the report shows 0.0019 as 1.9m).
  state.counters["per_frame"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(WholeGame)->Unit(benchmark::kMillisecond)->Iterations(1)->ArgName("recorded")->Arg(0)->Arg(1);
