// A virtual X server with no window manager, and the shipped game on it.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct DecodedPng;

class RealWindow {
 public:
  RealWindow(int width, int height);
  ~RealWindow();
  RealWindow(const RealWindow&) = delete;
  RealWindow& operator=(const RealWindow&) = delete;

  bool Up() const { return up_; }
  // The game's own folder: its current directory, where it keeps its files.
  const std::string& Dir() const { return dir_; }

  // Starts the shipped game with these arguments; what it writes on standard
  // error goes to ErrorOutput(). Without realAudio it gets a silent audio output.
  void StartGame(const std::vector<std::string>& args = {}, bool realAudio = false);
  // An environment variable the next StartGame sets for the game.
  void SetGameEnv(const std::string& name, const std::string& value) { env_.emplace_back(name, value); }
  std::string ErrorOutput() const;
  // A command run with this display.
  int Shell(const std::string& command);
  bool Screenshot(DecodedPng& png);
  // The game's exit status once it ends within the time given, else -1.
  int WaitForExit(int seconds);

 private:
  std::string dir_, display_;
  std::vector<std::pair<std::string, std::string>> env_;
  pid_t xvfb_ = -1, game_ = -1;
  bool up_ = false;
};
