// The real platform's display: SDL's dummy driver in process, and the game in a
// real X window under Xvfb.
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/embedded.h"
#include "engine/platform/sdl_platform.h"
#include "engine/png.h"
#include "support/engine_fixture.h"

namespace {

void PushKey(Uint32 type, SDL_Scancode sc, SDL_Keycode sym, Uint16 mod) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

TEST(SdlDisplay, AltReturnTogglesFullScreenAndNeverReachesTheGame) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  SdlPlatform sdl;
  ASSERT_TRUE(sdl.OpenDisplay(640, 480, false));
  std::vector<std::uint32_t> frame(640 * 480, 0xFF336699u);
  sdl.Present(frame.data(), 640, 480);
  EXPECT_FALSE(sdl.Fullscreen());

  std::vector<InputEvent> events;
  sdl.PollEvents(events);  // whatever the window produced on opening
  events.clear();
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  sdl.PollEvents(events);
  EXPECT_TRUE(sdl.Fullscreen());
  for (const InputEvent& e : events) {
    EXPECT_FALSE(e.code == 13 && (e.type == InputEventType::KeyDown || e.type == InputEventType::KeyUp ||
                                  e.type == InputEventType::Char))
        << "Return of the toggle leaked";
  }

  // A plain Return is the game's.
  events.clear();
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, 0);
  PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN, 0);
  sdl.PollEvents(events);
  int downs = 0, ups = 0;
  for (const InputEvent& e : events) {
    downs += e.type == InputEventType::KeyDown && e.code == 13;
    ups += e.type == InputEventType::KeyUp && e.code == 13;
  }
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(ups, 1);
}

// Runs a command with a shell; returns its exit status and what it wrote on stderr.
int RunShell(const std::string& cmd, std::string& err) {
  const std::string errFile = MakeTempDir() + "/err";
  const int status = std::system((cmd + " 2>" + errFile).c_str());
  std::ifstream in(errFile);
  std::stringstream s;
  s << in.rdbuf();
  err = s.str();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SdlDisplay, WithoutADisplayTheGameSaysSoOnOneLineAndExitsWithOne) {
  const std::string game = std::string(ZX_BINARY_DIR) + "/zorbex";
  for (const char* env : {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
                          "env -u WAYLAND_DISPLAY DISPLAY=:987 SDL_VIDEODRIVER=x11"}) {
    std::string err;
    EXPECT_EQ(RunShell(std::string(env) + " " + game + " </dev/null", err), 1) << env;
    // One line of ours (the system's display libraries may add their own notes).
    std::istringstream lines(err);
    int ours = 0;
    for (std::string line; std::getline(lines, line);) ours += line.rfind("zorbex: cannot open a display", 0) == 0;
    EXPECT_EQ(ours, 1) << err;
  }
}

// The game in a real window on a virtual X server, seen through a screenshot.
TEST(SdlDisplay, RealWindowIsLetterboxedFullScreen) {
  const std::string dir = MakeTempDir();
  std::string display = ":";
  display += std::to_string(50 + getpid() % 400);  // one line of "+" trips a GCC 12 false warning
  const pid_t xvfb = fork();
  if (xvfb == 0) {
    execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", (char*)nullptr);
    _exit(127);
  }
  ASSERT_GT(xvfb, 0);
  std::string err;
  bool up = false;
  for (int i = 0; i < 50 && !up; ++i) {
    usleep(100000);
    up = RunShell("xdpyinfo -display " + display + " >/dev/null 2>&1", err) == 0 ||
         RunShell("DISPLAY=" + display + " import -window root -crop 1x1+0+0 " + dir + "/probe.png", err) == 0;
  }
  ASSERT_TRUE(up) << "Xvfb did not start (run scripts/install-deps.sh)";

  const pid_t game = fork();
  if (game == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    chdir(dir.c_str());
    const std::string path = std::string(ZX_BINARY_DIR) + "/zorbex";
    execl(path.c_str(), "zorbex", (char*)nullptr);
    _exit(127);
  }
  ASSERT_GT(game, 0);
  sleep(2);
  const int shot = RunShell("DISPLAY=" + display + " import -window root " + dir + "/shot.png", err);
  kill(game, SIGKILL);
  waitpid(game, nullptr, 0);
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  ASSERT_EQ(shot, 0) << err;

  DecodedPng png;
  ASSERT_TRUE(ReadPngFile(dir + "/shot.png", png));
  ASSERT_EQ(png.width, 1024);
  ASSERT_EQ(png.height, 768);
  // 640 x 480 fits once into 1024 x 768 (twice would not): drawn at scale 1,
  // centred, black bars around it.
  int inside = 0, outside = 0;
  for (int y = 0; y < 768; ++y) {
    for (int x = 0; x < 1024; ++x) {
      const bool lit = (png.argb[y * 1024 + x] & 0xFFFFFFu) != 0;
      const bool inBox = x >= 192 && x < 832 && y >= 144 && y < 624;
      (inBox ? inside : outside) += lit;
    }
  }
  EXPECT_GT(inside, 5000);
  EXPECT_EQ(outside, 0);
}

}  // namespace
