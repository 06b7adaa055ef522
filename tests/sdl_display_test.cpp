// The real platform's display: SDL's dummy driver in process, and the game in a
// real X window under Xvfb.
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/embedded.h"
#include "engine/platform/sdl_platform.h"
#include "engine/png.h"
#include "support/engine_fixture.h"
#include "support/real_window.h"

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

// Lit pixels inside and outside the box where the frame should be.
struct Placement {
  int inside = 0, outside = 0;
};
Placement Measure(const DecodedPng& png, int x0, int y0, int x1, int y1) {
  Placement p;
  for (int y = 0; y < png.height; ++y) {
    for (int x = 0; x < png.width; ++x) {
      const bool lit = (png.argb[y * png.width + x] & 0xFFFFFFu) != 0;
      const bool inBox = x >= x0 && x < x1 && y >= y0 && y < y1;
      (inBox ? p.inside : p.outside) += lit;
    }
  }
  return p;
}

// Takes screenshots until one shows the whole frame in the box at (x0, y0) of
// scale times 640 x 480 (every quarter lit, nothing outside, and whatever else
// also asks), or ten seconds pass; the last is left in png. A loaded machine
// may take its time to start the game or to switch modes, so no fixed wait is
// enough; and a window just resized shows what it held until the game's next
// frame, which can light the same box.
bool ShotOfWholeFrame(RealWindow& screen, DecodedPng& png, int x0, int y0, int scale,
                      const std::function<bool(const DecodedPng&)>& also = nullptr) {
  const int w = 640 * scale, h = 480 * scale;
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (attempt > 0) usleep(500000);
    if (!screen.Screenshot(png)) continue;
    bool whole = Measure(png, x0, y0, x0 + w, y0 + h).outside == 0 && (!also || also(png));
    for (int q = 0; q < 4 && whole; ++q) {
      const int qx = x0 + (q % 2) * w / 2, qy = y0 + (q / 2) * h / 2;
      whole = Measure(png, qx, qy, qx + w / 2, qy + h / 2).inside > 5000 * scale * scale;
    }
    if (whole) return true;
  }
  return false;
}

// The game in a real window on a virtual X server, seen through a screenshot.
TEST(SdlDisplay, RealWindowIsLetterboxedFullScreen) {
  RealWindow screen(1024, 768);
  ASSERT_TRUE(screen.Up()) << "Xvfb did not start (run scripts/install-deps.sh)";
  screen.StartGame();
  DecodedPng png;
  ShotOfWholeFrame(screen, png, 192, 144, 1);
  ASSERT_EQ(png.width, 1024);
  ASSERT_EQ(png.height, 768);
  // 640 x 480 fits once into 1024 x 768 (twice would not): drawn at scale 1,
  // centred, black bars around it.
  const Placement p = Measure(png, 192, 144, 832, 624);
  EXPECT_GT(p.inside, 5000);
  EXPECT_EQ(p.outside, 0);
}

// On a bare X server (no window manager) a full-screen window must still cover
// the desktop: the whole title screen shows at twice its size, its four
// quarters lit; Alt+Return and back keep it whole; Escape ends the program.
TEST(SdlDisplay, TheShippedGameShowsTheWholeTitleOnABareXServerAndEscapeEndsIt) {
  RealWindow screen(1280, 1024);
  ASSERT_TRUE(screen.Up()) << "Xvfb did not start (run scripts/install-deps.sh)";
  screen.StartGame();
  // Full screen: twice 640 x 480 is 1280 x 960, with bars of 32 above and
  // below. A window: the largest whole multiple that fits with room to spare
  // (here 1), centred.
  struct Step {
    const char* name;
    int x0, y0, scale;
  } steps[] = {{"start", 0, 32, 2}, {"windowed", 320, 272, 1}, {"full screen again", 0, 32, 2}};
  for (const Step& step : steps) {
    // The menu's green scheme button (fill x 44..266, y 224..266).
    auto greenButton = [&](const DecodedPng& png) {
      int green = 0;
      for (int y = 228; y < 262; ++y) {
        for (int x = 50; x < 260; ++x) {
          const std::uint32_t c = png.argb[(step.y0 + y * step.scale) * 1280 + step.x0 + x * step.scale];
          const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
          green += g > r + 20 && g > b + 20;
        }
      }
      return green;
    };
    DecodedPng png;
    ShotOfWholeFrame(screen, png, step.x0, step.y0, step.scale,
                     [&](const DecodedPng& shot) { return greenButton(shot) > 1500; });
    ASSERT_EQ(png.width, 1280);
    const int w = 640 * step.scale, h = 480 * step.scale;
    EXPECT_EQ(Measure(png, step.x0, step.y0, step.x0 + w, step.y0 + h).outside, 0) << step.name;
    for (int q = 0; q < 4; ++q) {
      const int x0 = step.x0 + (q % 2) * w / 2, y0 = step.y0 + (q / 2) * h / 2;
      EXPECT_GT(Measure(png, x0, y0, x0 + w / 2, y0 + h / 2).inside, 5000 * step.scale * step.scale)
          << step.name << ": quarter " << q;
    }
    EXPECT_GT(greenButton(png), 1500) << step.name << ": the scheme button";
    if (step.scale == 2 && std::string(step.name) == "start") {
      ASSERT_EQ(screen.Shell("xdotool key alt+Return"), 0) << "xdotool (run scripts/install-deps.sh)";
    } else if (step.scale == 1) {
      ASSERT_EQ(screen.Shell("xdotool key alt+Return"), 0);
    }
  }
  ASSERT_EQ(screen.Shell("xdotool key Escape"), 0);
  EXPECT_EQ(screen.WaitForExit(5), 0);
}

// Without direct rendering the game scales its frame into the window's pixels
// itself. What shows is pixel for pixel what SDL's own software renderer (asked
// for by SDL's settings, drawing into the window's pixels as the game used to) shows, full screen at scale 2 and at scale 1 with bars:
// the keyboard configuration screen, which stands still while the pointer does.
TEST(SdlDisplay, TheFrameTheGameScalesItselfIsTheFrameSdlWouldShow) {
  struct Screen {
    int w, h, scale;
  } screens[] = {{1280, 1024, 2}, {1024, 768, 1}};
  for (const Screen& s : screens) {
    const int x0 = (s.w - 640 * s.scale) / 2, y0 = (s.h - 480 * s.scale) / 2;
    DecodedPng shots[2];
    for (int sdl = 0; sdl < 2; ++sdl) {
      RealWindow screen(s.w, s.h);
      ASSERT_TRUE(screen.Up()) << "Xvfb did not start (run scripts/install-deps.sh)";
      if (sdl == 1) {
        screen.SetGameEnv("SDL_RENDER_DRIVER", "software");
        screen.SetGameEnv("SDL_FRAMEBUFFER_ACCELERATION", "0");
      }
      screen.StartGame();
      DecodedPng& png = shots[sdl];
      ASSERT_TRUE(ShotOfWholeFrame(screen, png, x0, y0, s.scale)) << s.w << "x" << s.h << " renderer " << sdl;
      // CONFIGURE (the pointer there first, the click once the game has seen
      // it), then the pointer out of the way.
      ASSERT_EQ(screen.Shell("xdotool mousemove " + std::to_string(x0 + 335 * s.scale) + " " +
                             std::to_string(y0 + 245 * s.scale) + " sleep 0.5 click 1 sleep 0.5"),
                0);
      ASSERT_EQ(screen.Shell("xdotool mousemove " + std::to_string(x0 + 630 * s.scale) + " " +
                             std::to_string(y0 + 5 * s.scale)),
                0);
      // Until two screenshots half a second apart agree: the screen stands still.
      DecodedPng before;
      bool still = false;
      for (int attempt = 0; attempt < 40 && !still; ++attempt) {
        usleep(500000);
        before = png;
        still = screen.Screenshot(png) && png.argb == before.argb;
      }
      EXPECT_TRUE(still) << s.w << "x" << s.h << " renderer " << sdl;
    }
    ASSERT_EQ(shots[0].argb.size(), shots[1].argb.size());
    int differ = 0;
    for (std::size_t i = 0; i < shots[0].argb.size(); ++i) differ += (shots[0].argb[i] ^ shots[1].argb[i]) & 0xFFFFFFu ? 1 : 0;
    EXPECT_EQ(differ, 0) << s.w << "x" << s.h;
  }
}

// Whatever sound the machine has (none at all, here), the terminal shows only
// the game's own lines: no complaints of the sound libraries.
TEST(SdlDisplay, TheGameStartsWithoutSoundLibraryChatter) {
  RealWindow screen(1024, 768);
  ASSERT_TRUE(screen.Up()) << "Xvfb did not start (run scripts/install-deps.sh)";
  screen.StartGame({}, true);
  DecodedPng png;
  ShotOfWholeFrame(screen, png, 192, 144, 1);  // the title is up
  ASSERT_EQ(screen.Shell("xdotool key Escape"), 0);
  EXPECT_EQ(screen.WaitForExit(5), 0);
  std::istringstream lines(screen.ErrorOutput());
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.starts_with("zorbex: ")) << "not the game's own line: " << line;
  }
}

}  // namespace
