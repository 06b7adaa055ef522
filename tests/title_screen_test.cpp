// The title screen run for real on the virtual platform: its buttons, the
// effects panel, starting a game per control scheme, the last score, and
// Escape.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/display.h"
#include "engine/font.h"
#include "engine/sound.h"
#include "support/engine_fixture.h"
#include "support/play_fixture.h"
#include "world/assets.h"
#include "world/game_state.h"
#include "world/sounds.h"

namespace fs = std::filesystem;

namespace {

// Key code passed to Press for Escape.
constexpr int kEscape = 27;

class TitleTest : public PlayTest {
 protected:
  // controlScheme and effectsLevel are globals, so each test starts from keyboard-and-mouse and
  // high effects, and TearDown restores them for the next test.
  void SetUp() override {
    PlayTest::SetUp();
    controlScheme = SCHEME_KEYBOARD_MOUSE;
    effectsLevel = EFFECTS_HIGH;
    SetSoundTrace(&trace);
  }
  void TearDown() override {
    // The trace is detached before the base teardown, so nothing records into this fixture's
    // vector once the test is over.
    SetSoundTrace(nullptr);
    PlayTest::TearDown();
    controlScheme = SCHEME_KEYBOARD_MOUSE;
    effectsLevel = EFFECTS_HIGH;
  }
  // Move, press and release are queued together, so all three arrive on the same next frame.
  void Click(int x, int y) {
    platform.PushEvent({InputEventType::MouseMove, 0, x, y});
    MouseButton(1, true);
    MouseButton(1, false);
  }
  // Every start of sndClick counts as one click the title accepted, since only accepted changes
  // make the sound.
  int Clicks() const {
    int n = 0;
    for (const SoundEvent& e : trace) n += e.kind == SoundEvent::Kind::Start && e.sound == sndClick;
    return n;
  }

  std::vector<SoundEvent> trace;
};

// A click is queued on every frame, but the scheme changes only every eleventh: the click from
// frame 1 shows on frame 2, and the next one that counts shows on frame 13. The scheme steps
// through 2, 3, 4 and wraps back to 1.
TEST_F(TitleTest, TheSchemeButtonTakesOneClickInElevenFrames) {
  std::vector<int> changedAt, schemes;
  int last = controlScheme;
  RunTitle([&](int frame) {
    if (controlScheme != last) {
      changedAt.push_back(frame);
      schemes.push_back(controlScheme);
      last = controlScheme;
    }
    Click(155, 245);  // one click every frame
    // Returning false ends the run; this one stops after frame 60.
    return frame < 60;
  });
  EXPECT_EQ(changedAt, (std::vector<int>{2, 13, 24, 35, 46, 57}));
  EXPECT_EQ(schemes, (std::vector<int>{2, 3, 4, 1, 2, 3}));
  EXPECT_EQ(Clicks(), 6);
  EXPECT_EQ(currentScreen, std::string("title")) << "no click started a game";
}

// Each step is clicked on one frame and checked on the next. A repeat of the chosen level, or a
// point between two choices, must leave both the level and the click count as they were.
TEST_F(TitleTest, TheEffectsPanelSetsTheLevelAndClicksOnlyOnAChange) {
  struct Step {
    int x, y;
    int level, clicks;
  } steps[] = {
      {100, 325, EFFECTS_LOW, 1},
      {100, 325, EFFECTS_LOW, 1},  // already chosen: no sound
      {200, 325, EFFECTS_MEDIUM, 2},
      {250, 325, EFFECTS_MEDIUM, 2},  // between two choices
      {300, 325, EFFECTS_HIGH, 3},
  };
  std::size_t next = 0;
  RunTitle([&](int frame) {
    // Frame 1 has no earlier click to check; after it, steps[next - 1] is the step clicked on the
    // previous frame.
    if (frame > 1) {
      const Step& done = steps[next - 1];
      EXPECT_EQ(effectsLevel, done.level) << next;
      EXPECT_EQ(Clicks(), done.clicks) << next;
    }
    // Once the last step has been checked, the run ends.
    if (next == std::size(steps)) return false;
    Click(steps[next].x, steps[next].y);
    ++next;
    return true;
  });
  EXPECT_EQ(next, std::size(steps));
}

TEST_F(TitleTest, WithMouseAimAClickOnAButtonNeverStartsAGameButFireElsewhereDoes) {
  int movedAwayAt = 0, startedAt = 0;
  RunTitle([&](int frame) {
    if (frame == 1) {
      platform.PushEvent({InputEventType::MouseMove, 0, 445, 245});  // LOAD, with no file to load
      MouseButton(1, true);
    }
    if (frame == 30) {
      EXPECT_EQ(currentScreen, std::string("title")) << "held on a button";
      platform.PushEvent({InputEventType::MouseMove, 0, 320, 420});
      movedAwayAt = frame;
    }
    if (startedAt == 0 && currentScreen == std::string("play")) startedAt = frame;
    return startedAt == 0 && frame < 100;
  });
  // The button is released only after the run, so it stays held through every frame of it.
  MouseButton(1, false);
  ASSERT_GT(startedAt, 0);
  // The next title frame finds the pointer off the buttons; the game follows it.
  EXPECT_EQ(startedAt, movedAwayAt + 2);
}

// A pad with 6 axes and 26 buttons is plugged in on the first frame. Button 23, scheduled at frame
// 20 for the next frame, must start play on exactly frame 21.
TEST_F(TitleTest, WithTheDualAnaloguePadAnyPadButtonStartsAGame) {
  controlScheme = SCHEME_DUAL_ANALOGUE;
  VirtualPlatform::Action plug;
  plug.kind = VirtualPlatform::Action::Kind::JoyPlug;
  plug.index = 6;   // axes
  plug.count = 26;  // buttons
  platform.Schedule(platform.FramesPresented() + 1, plug);
  int startedAt = 0;
  RunTitle([&](int frame) {
    if (frame == 20) {
      EXPECT_EQ(currentScreen, std::string("title"));
      VirtualPlatform::Action press;
      press.kind = VirtualPlatform::Action::Kind::JoyButton;
      press.index = 23;
      press.value = 1;
      platform.Schedule(platform.FramesPresented() + 1, press);
    }
    if (startedAt == 0 && currentScreen == std::string("play")) startedAt = frame;
    return startedAt == 0 && frame < 100;
  });
  EXPECT_EQ(startedAt, 21);
}

// screens[f - 1] is the screen of frame f. Each click opens its screen only on the eleventh frame
// after it. Escape sent on frame 12 shows the title again by frame 14.
TEST_F(TitleTest, ConfigureAndTheTablesOpenTheirScreensOnceTheButtonHasShown) {
  std::vector<std::string> screens;
  RunTitle([&](int frame) {
    screens.push_back(currentScreen);
    if (frame == 1) Click(335, 245);
    if (frame == 12) Press(kEscape);  // leaves the configuration screen
    if (frame == 20) Click(480, 315);
    if (frame == 32) Press(kEscape);  // leaves the tables
    return frame < 45;
  });
  ASSERT_EQ(screens.size(), 45u);
  for (int f = 1; f <= 11; ++f) EXPECT_EQ(screens[f - 1], "title") << f;
  EXPECT_EQ(screens[11], "config") << "frame 12: ten frames after the click";
  EXPECT_EQ(screens[13], "title") << "back after Escape";
  for (int f = 21; f <= 30; ++f) EXPECT_EQ(screens[f - 1], "title") << f;
  EXPECT_EQ(screens[30], "scores") << "frame 31: ten frames after the click";
  EXPECT_EQ(screens.back(), "title") << "back after Escape";
}

// Escape hit on the "NO JOYPADS FOUND" message is spent there: the title goes
// on instead of ending the program.
TEST_F(TitleTest, EscapeOnTheNoJoypadsMessageDoesNotEndTheProgram) {
  // With either pad scheme and no pad, CONFIGURE shows the message. Reaching all 160 frames proves
  // Escape did not end the program.
  for (const int scheme : {SCHEME_JOYPAD, SCHEME_DUAL_ANALOGUE}) {
    controlScheme = scheme;
    std::vector<std::string> screens;
    RunTitle([&](int frame) {
      screens.push_back(currentScreen);
      if (frame == 1) Click(335, 245);
      if (frame == 30) Press(kEscape);  // within the two seconds of the message
      return frame < 160;
    });
    ASSERT_EQ(screens.size(), 160u) << scheme << ": the program went on";
    EXPECT_EQ(screens[29], "config") << scheme;
    EXPECT_EQ(screens.back(), "title") << scheme;
  }
}

// The first frame is captured, then the text is drawn alone into a cleared back buffer at the same
// scale and position. Every pixel white there must be bright in all three channels on the title.
// The check that more than 100 pixels are inked keeps an empty reference from passing.
TEST_F(TitleTest, TheLastScoreShowsAtTheTop) {
  AddScore(1234567);
  std::vector<std::uint32_t> shown;
  RunTitle([&](int) {
    shown = platform.LastFrame();
    return false;
  });
  // The same text drawn alone marks where its pixels must be.
  ClearFrame();
  ResetDrawState();
  SetBlendMode(BLEND_ALPHA);
  SelectFont(fontDefault);
  SetDrawScale(2, 1);
  DrawTextAt("1234567", static_cast<float>(320 - TextPixelWidth("1234567")), 2);
  int inked = 0, bright = 0;
  for (int i = 0; i < kDisplayWidth * kDisplayHeight; ++i) {
    if ((BackBuffer()[i] & 0xFFFFFFu) != 0xFFFFFFu) continue;
    ++inked;
    const std::uint32_t p = shown[static_cast<std::size_t>(i)];
    bright += ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200;
  }
  EXPECT_GT(inked, 100);
  EXPECT_EQ(bright, inked);
}

// The controls file is read as 23 little-endian 32-bit values, 92 bytes: index 0 is the scheme, 5
// the fire key and 22 the effects level. The globals are changed after SAVE, so LOAD must bring
// back the saved values.
TEST_F(TitleTest, SaveWritesTheControlsFileAndLoadReadsItBack) {
  controlScheme = SCHEME_KEYBOARD_ONLY;
  effectsLevel = EFFECTS_LOW;
  keyFire = 'F';
  RunTitle([&](int frame) {
    if (frame == 1) Click(545, 245);  // SAVE
    if (frame == 5) {
      controlScheme = SCHEME_JOYPAD;
      effectsLevel = EFFECTS_HIGH;
      keyFire = 'Z';
    }
    if (frame == 20) Click(445, 245);  // LOAD, once the first click's time is over
    return frame < 25;
  });
  std::ifstream file(workDir + "/controls.dat", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 92u);
  auto value = [&](int i) {
    return static_cast<int>(static_cast<unsigned char>(bytes[4 * i]) | static_cast<unsigned char>(bytes[4 * i + 1]) << 8 |
                            static_cast<unsigned char>(bytes[4 * i + 2]) << 16 |
                            static_cast<unsigned char>(bytes[4 * i + 3]) << 24);
  };
  EXPECT_EQ(value(0), SCHEME_KEYBOARD_ONLY);
  EXPECT_EQ(value(5), 'F');
  EXPECT_EQ(value(22), EFFECTS_LOW);
  EXPECT_EQ(controlScheme, SCHEME_KEYBOARD_ONLY) << "loaded back";
  EXPECT_EQ(keyFire, 'F');
  EXPECT_EQ(effectsLevel, EFFECTS_LOW);
  // keyFire is not reset by TearDown, so the test restores it here.
  keyFire = 'Z';
}

// Escape on frame 3 must end the program with code 0 on that same frame. The only file left must
// be the score file, with its write time from start-up unchanged.
TEST_F(TitleTest, EscapeEndsTheProgramAtOnceWithoutSavingAnything) {
  const auto before = fs::last_write_time(workDir + "/zorbex.hsf");
  int frames = 0;
  const int code = RunTitle([&](int frame) {
    frames = frame;
    if (frame == 3) Press(kEscape);
    return frame < 10;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{"zorbex.hsf"}) << "no controls file";
  EXPECT_EQ(fs::last_write_time(workDir + "/zorbex.hsf"), before) << "the score file written at start-up only";
}

}  // namespace
