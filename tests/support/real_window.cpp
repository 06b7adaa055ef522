/*
 * Runs an Xvfb server as a child process and the game binary on it, so tests can drive a real
 * window. The constructor forks the server and polls it until a one-pixel ImageMagick grab of the
 * root window works. StartGame then forks the game with that DISPLAY, its working directory and
 * its standard error file in the temporary folder dir_. Shell, Screenshot and WaitForExit act on
 * that server and that game. The destructor kills a game that has not been reaped, then stops the
 * server.
 */
#include "support/real_window.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "engine/png.h"
#include "support/engine_fixture.h"

RealWindow::RealWindow(int width, int height) : dir_(MakeTempDir()) {
  char name[16];
  // The display number stays within 50..449 and depends on the process id, so concurrent test
  // processes usually differ; for example pid 1000 and width 640 give (1640 % 400) + 50, which is
  // ":90".
  std::snprintf(name, sizeof name, ":%d", 50 + (getpid() + width) % 400);
  display_ = name;
  xvfb_ = fork();
  if (xvfb_ == 0) {
    char screen[32];
    std::snprintf(screen, sizeof screen, "%dx%dx24", width, height);
    execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", screen, "-nolisten", "tcp", (char*)nullptr);
    // Only reached when exec fails; _exit keeps the child from running the parent's exit handlers.
    _exit(127);
  }
  // At most 50 polls, 100 ms apart (about five seconds); if the server never answers, up_ stays
  // false and Up() reports it.
  for (int i = 0; i < 50 && !up_; ++i) {
    usleep(100000);
    up_ = Shell("import -window root -crop 1x1+0+0 " + dir_ + "/probe.png") == 0;
  }
}

RealWindow::~RealWindow() {
  // game_ is positive only while a started game has not been reaped, since WaitForExit resets it
  // to -1.
  if (game_ > 0) {
    kill(game_, SIGKILL);
    waitpid(game_, nullptr, 0);
  }
  kill(xvfb_, SIGTERM);
  waitpid(xvfb_, nullptr, 0);
}

void RealWindow::StartGame(const std::vector<std::string>& args, bool realAudio) {
  game_ = fork();
  if (game_ == 0) {
    setenv("DISPLAY", display_.c_str(), 1);
    // Cleared so the game uses X11 through DISPLAY instead of a video driver inherited from the
    // test's environment.
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    if (realAudio) {
      unsetenv("SDL_AUDIODRIVER");
      unsetenv("ALSOFT_LOGLEVEL");
    } else {
      setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    for (const auto& [name, value] : env_) setenv(name.c_str(), value.c_str(), 1);
    // Standard error is redirected before exec so the game inherits it; 126 marks a setup failure,
    // apart from 127 for a failed exec.
    if (!freopen((dir_ + "/stderr.txt").c_str(), "w", stderr)) _exit(126);
    // What the window system's libraries keep until exit is not the game's
    // leak; the tests are about the window and the exit code.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    if (chdir(dir_.c_str()) != 0) _exit(126);
    const std::string path = std::string(ZX_BINARY_DIR) + "/zorbex";
    std::vector<char*> argv{const_cast<char*>("zorbex")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
}

std::string RealWindow::ErrorOutput() const {
  std::ifstream in(dir_ + "/stderr.txt");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int RealWindow::Shell(const std::string& command) {
  std::string err;
  return RunShell("DISPLAY=" + display_ + " " + command, err);
}

bool RealWindow::Screenshot(DecodedPng& png) {
  // The && short-circuits, so a failed grab never reads an older shot.png.
  return Shell("import -window root " + dir_ + "/shot.png") == 0 && ReadPngFile(dir_ + "/shot.png", png);
}

// Polls every 100 ms, seconds * 10 times; a game ended by a signal reports 128. On timeout game_
// is kept, so the destructor still kills it.
int RealWindow::WaitForExit(int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    int status = 0;
    if (waitpid(game_, &status, WNOHANG) == game_) {
      game_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    usleep(100000);
  }
  return -1;
}
