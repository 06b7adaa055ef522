// A recording played back in the harness: the files it starts from, and the
// check of the replay against the states the recording holds.
#pragma once

#include <string>

#include "engine/platform/virtual_platform.h"

// Puts the script's files in the current folder as the recording found them:
// written, or removed where it had none. False, with a one-line reason, when
// one cannot be.
bool PlaceScriptFiles(const VirtualPlatform::ScriptSetup& setup, std::string& error);

// Compares the replay's state lines with the recording's, and says on
// standard error where they first differ.
class ReplayCheck {
 public:
  explicit ReplayCheck(const VirtualPlatform& platform) : platform_(platform) {}

  // After each presented frame. False once the replay has gone past the
  // recording's last frame: there is nothing more to play.
  bool Frame(int frame);
  // When the game has ended by itself.
  void GameEnded();
  // Says how the replay went (for a recording) and gives the exit code: 4
  // instead of 0 when the replay left the recording.
  int Conclude(int code);

 private:
  void Differ(const std::string& where, const std::string& recorded, const std::string& replayed);

  const VirtualPlatform& platform_;
  int checked_ = 0;
  bool differs_ = false;
  bool ended_ = false;
};
