/*
 * Runs the real game under test control. SetUp enters a fresh working directory, installs the
 * virtual platform, registers the built-in embedded files once per process, resets the overrides
 * with a fixed seed and runs StartUp; TearDown undoes the directory and platform steps. Play and
 * RunTitle hook the platform's present callback so the test's callback sees each frame, and a
 * false return throws StopGame out of the game loop to abandon it.
 */
#include "support/play_fixture.h"

#include <algorithm>
#include <filesystem>

#include "controls/controls.h"
#include "engine/collision.h"
#include "engine/display.h"
#include "engine/embedded.h"
#include "engine/font.h"
#include "engine/sound.h"
#include "levels/level_loader.h"
#include "program/run_game.h"
#include "screens/title_screen.h"
#include "support/engine_fixture.h"
#include "world/game_state.h"

namespace {

struct StopGame {};

}  // namespace

void PlayTest::SetUp() {
  workDir = MakeTempDir();
  previousDir_ = std::filesystem::current_path().string();
  std::filesystem::current_path(workDir);
  SetPlatform(&platform);
  // The static is initialised only by the first SetUp in the process, so the files are registered
  // once.
  static const bool registered = [] {
    RegisterBuiltinEmbeddedFiles();
    return true;
  }();
  (void)registered;
  gameOverrides = {};
  gameOverrides.seed = 12345;
  // Start-up takes the font selected now for the built-in one, and an earlier
  // test in this process may have left the game's font and a drawing state.
  SelectFont(nullptr);
  ResetDrawState();
  ASSERT_TRUE(StartUp());
}

void PlayTest::TearDown() {
  platform.onPresent = nullptr;
  CloseAudioDriver();
  SetPlatform(nullptr);
  std::filesystem::current_path(previousDir_);
  std::error_code ec;
  // Owner permissions come back before the removal, so files a test made read-only do not stop the
  // cleanup.
  std::filesystem::permissions(workDir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(workDir, ec);
}

std::vector<std::string> PlayTest::WorkFiles() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(workDir, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

GameOutcome PlayTest::Play(int level, const std::function<bool(int frame)>& each) {
  gameOverrides.startLevel = level;
  const int first = platform.FramesPresented();
  // Frames are numbered relative to the count presented before this game began.
  platform.onPresent = [&](int frame, const std::uint32_t*) {
    // Throwing from inside the present unwinds out of PlayGame. finished then stays false and
    // outcome keeps its default value.
    if (!each(frame - first)) throw StopGame{};
  };
  finished = false;
  GameOutcome outcome;
  try {
    outcome = PlayGame();
    finished = true;
  } catch (const StopGame&) {
  }
  // The hook is cleared so that a later present cannot call a lambda whose captured references are
  // gone.
  platform.onPresent = nullptr;
  return outcome;
}

int PlayTest::RunTitle(const std::function<bool(int frame)>& each) {
  const int first = platform.FramesPresented();
  platform.onPresent = [&](int frame, const std::uint32_t*) {
    if (!each(frame - first)) throw StopGame{};
  };
  int code = -1;
  try {
    code = TitleScreen();
  } catch (const StopGame&) {
  }
  platform.onPresent = nullptr;
  return code;
}

void PlayTest::Press(int key) {
  KeyDown(key);
  KeyUp(key);
}

void PlayTest::KeyDown(int key) { platform.PushEvent({InputEventType::KeyDown, key}); }

void PlayTest::KeyUp(int key) { platform.PushEvent({InputEventType::KeyUp, key}); }

void PlayTest::MouseButton(int button, bool down) {
  platform.PushEvent({down ? InputEventType::MouseDown : InputEventType::MouseUp, button});
}

void PlayTest::LoadLevelOne() {
  controlScheme = SCHEME_KEYBOARD_MOUSE;
  levelNumber = 1;
  LoadLevel(1);
}

void PlayTest::Empty() {
  ClearObjectLists();
  ReleaseRemovedObjects();
  ClearCollisionLayers(0);
}

void PlayTest::Place() {
  SetDrawOrigin(0, 0);
  SetDrawScale(1, 1);
  SetDrawRotation(0);
}

std::uint32_t PlayTest::FramePixel(int x, int y) const {
  // The row stride of 640 takes the presented frame to be 640 pixels wide.
  return platform.LastFrame()[static_cast<std::size_t>(y) * 640 + x] & 0xFFFFFFu;
}
