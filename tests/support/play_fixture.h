// The real game started on the virtual platform: start-up has run (display,
// audio, fonts, images, sounds, player), and a test can play a game frame by
// frame, looking at the state after every presented frame and feeding input.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/platform/virtual_platform.h"
#include "screens/play_loop.h"

class PlayTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Plays a game from level `level`. After each presented frame (numbered from
  // 1 within this game) calls `each`; when it returns false the game is
  // abandoned there. Returns the outcome when the game ended by itself;
  // `finished` tells which.
  GameOutcome Play(int level, const std::function<bool(int frame)>& each);
  bool finished = false;
  // Runs the title screen (and any game started from it) the same way;
  // returns its exit code, or -1 when `each` abandoned it.
  int RunTitle(const std::function<bool(int frame)>& each);

  // Input delivered at the next poll.
  void Press(int key);    // down and up: one hit
  void KeyDown(int key);
  void KeyUp(int key);
  void MouseButton(int button, bool down);

  // Level 1 loaded for play with the keyboard and mouse.
  static void LoadLevelOne();
  // An empty play-field: no objects, nothing in the collision layers.
  static void Empty();
  // The placement every tick starts from, at scroll 0: origin (0, 0), scale 1,
  // no rotation.
  static void Place();

  // The last presented frame's pixel at (x, y), without alpha.
  std::uint32_t FramePixel(int x, int y) const;

  VirtualPlatform platform;
  // A fresh empty folder, the current directory while the test runs: where
  // start-up writes the score file and the game its controls file.
  std::string workDir;
  // The names of the files in workDir.
  std::vector<std::string> WorkFiles() const;

 private:
  std::string previousDir_;
};

inline constexpr int kKeyEscape = 27;
