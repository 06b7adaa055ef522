// Start-up and memory of the whole program, each measured in a fresh process:
// this program runs itself again as the game.
//
//   StartUpToTitle/virtual  from process start to the first title frame
//                           presented, on the virtual platform
//   StartUpToTitle/window   the same in a real window (needs an X display:
//                           run under xvfb-run)
//   PeakMemoryPlaying       peak resident memory after 600 frames (12 s) of a
//                           busy level (12) played in a real window
//   WindowCpuShare/title    the share of one core the game's process uses in a
//   WindowCpuShare/play     real window over 500 frames (10 s): on the title
//                           screen, and playing level 12 as PeakMemoryPlaying
//                           does (the screen's size sets the scale: 1280 x 1024
//                           gives 2, 1024 x 768 gives 1)
//
// A run of the game as a child:
//   startup_bench --child virtual|window|play|cpu-title|cpu-play DIR
// It reports one number (nanoseconds of CLOCK_MONOTONIC, kilobytes, or tenths
// of a percent) on file descriptor 3 and ends.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/embedded.h"
#include "engine/platform/sdl_platform.h"
#include "engine/platform/virtual_platform.h"
#include "program/run_game.h"
#include "world/game_state.h"

namespace {

constexpr int kReportFd = 3;
constexpr int kPlayFrames = 600;

std::int64_t MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

long PeakRssKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

[[noreturn]] void Report(std::int64_t value) {
  const std::string text = std::to_string(value);
  if (write(kReportFd, text.data(), text.size()) < 0) std::_Exit(2);
  std::_Exit(0);
}

bool OnTitle() { return std::strcmp(currentScreen, "title") == 0; }

std::int64_t ProcessCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Counts the frames of one screen: after `settle` of them it starts the
// clocks, after `measured` more it reports the process's CPU time as tenths
// of a percent of the wall time that passed.
class CpuShare {
 public:
  CpuShare(int settle, int measured) : settle_(settle), measured_(measured) {}
  void Frame() {
    ++frames_;
    if (frames_ == settle_) {
      cpu_ = ProcessCpuNs();
      wall_ = MonotonicNs();
    }
    if (frames_ == settle_ + measured_) {
      const double share = static_cast<double>(ProcessCpuNs() - cpu_) / static_cast<double>(MonotonicNs() - wall_);
      Report(static_cast<std::int64_t>(std::lround(share * 1000)));
    }
  }

 private:
  int settle_, measured_, frames_ = 0;
  std::int64_t cpu_ = 0, wall_ = 0;
};

constexpr int kCpuSettleFrames = 100;
constexpr int kCpuFrames = 500;

class TitleProbe : public VirtualPlatform {
 public:
  void Present(const std::uint32_t* argb, int w, int h) override {
    VirtualPlatform::Present(argb, w, h);
    if (OnTitle()) Report(MonotonicNs());
  }
};

class WindowTitleProbe : public SdlPlatform {
 public:
  void Present(const std::uint32_t* argb, int w, int h) override {
    SdlPlatform::Present(argb, w, h);
    if (OnTitle()) Report(MonotonicNs());
  }
};

// A player in a real window: clicks away from the title's buttons to start,
// then holds the trigger, sweeps the aim across the field, walks one way and
// the other and jumps now and then.
class WindowPlayer : public SdlPlatform {
 public:
  explicit WindowPlayer(bool cpu = false) : cpu_(cpu) {}
  void Present(const std::uint32_t* argb, int w, int h) override {
    SdlPlatform::Present(argb, w, h);
    ++frame_;
    if (std::strcmp(currentScreen, "play") != 0) return;
    if (cpu_) {
      share_.Frame();
    } else if (++played_ >= kPlayFrames) {
      Report(PeakRssKb());
    }
  }
  void PollEvents(std::vector<InputEvent>& out) override {
    SdlPlatform::PollEvents(out);
    if (OnTitle()) {
      out.push_back({InputEventType::MouseMove, 0, 320, 420});
      out.push_back({(frame_ / 3) % 2 == 0 ? InputEventType::MouseDown : InputEventType::MouseUp, 1});
      return;
    }
    const double t = frame_ * 0.02;
    out.push_back({InputEventType::MouseMove, 0, static_cast<int>(320 + 280 * std::sin(t * 0.9)),
                   static_cast<int>(200 + 150 * std::cos(t * 1.3))});
    out.push_back({InputEventType::MouseDown, 1});
    const int phase = frame_ % 300;
    if (phase == 0) out.push_back({InputEventType::KeyDown, 37});
    if (phase == 120) out.push_back({InputEventType::KeyUp, 37});
    if (phase == 150) out.push_back({InputEventType::KeyDown, 39});
    if (phase == 270) out.push_back({InputEventType::KeyUp, 39});
    if (frame_ % 90 == 0) out.push_back({InputEventType::KeyDown, 38});
    if (frame_ % 90 == 1) out.push_back({InputEventType::KeyUp, 38});
  }

 private:
  bool cpu_;
  CpuShare share_{kCpuSettleFrames, kCpuFrames};
  int frame_ = 0;
  int played_ = 0;
};

class WindowTitleCpu : public SdlPlatform {
 public:
  void Present(const std::uint32_t* argb, int w, int h) override {
    SdlPlatform::Present(argb, w, h);
    if (OnTitle()) share_.Frame();
  }

 private:
  CpuShare share_{kCpuSettleFrames, kCpuFrames};
};

int RunChild(const std::string& kind, const std::string& dir) {
  if (chdir(dir.c_str()) != 0) return 2;
  const int quiet = open("/dev/null", O_WRONLY);
  dup2(quiet, STDOUT_FILENO);
  std::unique_ptr<Platform> platform;
  if (kind == "virtual") {
    platform = std::make_unique<TitleProbe>();
  } else if (kind == "window") {
    platform = std::make_unique<WindowTitleProbe>();
  } else if (kind == "cpu-title") {
    platform = std::make_unique<WindowTitleCpu>();
  } else {
    platform = std::make_unique<WindowPlayer>(kind == "cpu-play");
    gameOverrides.startLevel = 12;
    gameOverrides.seed = 1212;
  }
  SetPlatform(platform.get());
  RegisterBuiltinEmbeddedFiles();
  RunGame();
  return 3;  // the game ended before it was measured
}

std::string g_self;

// Runs this program as the game; returns what it reported and sets started to
// the moment before it was started, or -1 when it reported nothing.
std::int64_t RunMeasured(const std::string& kind, const std::string& dir, std::int64_t& started) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  started = MonotonicNs();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], kReportFd);
    execl(g_self.c_str(), g_self.c_str(), "--child", kind.c_str(), dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  char buffer[64] = {};
  const ssize_t n = read(pipeFds[0], buffer, sizeof buffer - 1);
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return n > 0 ? std::strtoll(buffer, nullptr, 10) : -1;
}

std::string DataDir() {
  static const std::string dir = [] {
    char name[] = "/tmp/zorbex-startup-XXXXXX";
    return std::string(mkdtemp(name) != nullptr ? name : "/tmp");
  }();
  return dir;
}

bool NeedsDisplay(benchmark::State& state) {
  if (std::getenv("DISPLAY") != nullptr) return false;
  state.SkipWithError("needs an X display (run under xvfb-run)");
  return true;
}

void StartUpToTitle(benchmark::State& state, const char* kind) {
  if (std::strcmp(kind, "window") == 0 && NeedsDisplay(state)) return;
  // A first start writes the score file; what is measured is a later start.
  std::int64_t started = 0;
  RunMeasured(kind, DataDir(), started);
  for (auto _ : state) {
    const std::int64_t title = RunMeasured(kind, DataDir(), started);
    if (title < 0) {
      state.SkipWithError("the game did not reach the title");
      return;
    }
    state.SetIterationTime(static_cast<double>(title - started) / 1e9);
  }
}
BENCHMARK_CAPTURE(StartUpToTitle, virtual, "virtual")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(StartUpToTitle, window, "window")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void PeakMemoryPlaying(benchmark::State& state) {
  if (NeedsDisplay(state)) return;
  for (auto _ : state) {
    std::int64_t started = 0;
    const std::int64_t kb = RunMeasured("play", DataDir(), started);
    if (kb < 0) {
      state.SkipWithError("the game did not play the level");
      return;
    }
    state.counters["peak_MB"] = static_cast<double>(kb) / 1024.0;
  }
}
BENCHMARK(PeakMemoryPlaying)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

void WindowCpuShare(benchmark::State& state, const char* kind) {
  if (NeedsDisplay(state)) return;
  for (auto _ : state) {
    std::int64_t started = 0;
    const std::int64_t tenths = RunMeasured(kind, DataDir(), started);
    if (tenths < 0) {
      state.SkipWithError("the game did not reach the screen to measure");
      return;
    }
    state.counters["cpu_percent"] = static_cast<double>(tenths) / 10.0;
  }
}
BENCHMARK_CAPTURE(WindowCpuShare, title, "cpu-title")->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(WindowCpuShare, play, "cpu-play")->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return RunChild(argv[2], argv[3]);
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  g_self = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : argv[0];
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
