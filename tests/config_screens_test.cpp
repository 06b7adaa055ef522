// The four control configuration screens run for real on the virtual
// platform: input is scheduled by the screen's own frame numbers (1 = its
// first frame) and the presented frames are probed.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "controls/controls.h"
#include "engine/display.h"
#include "engine/font.h"
#include "engine/input.h"
#include "screens/config_screens.h"
#include "support/engine_fixture.h"
#include "support/play_fixture.h"
#include "world/assets.h"
#include "world/game_state.h"

namespace fs = std::filesystem;

namespace {

using Frame = std::vector<std::uint32_t>;
using Kind = VirtualPlatform::Action::Kind;

constexpr int kEsc = 27;
constexpr int kLeftShift = 160;
constexpr int kNamelessKey = 130;
constexpr const char* kReturnLine = "PRESS ESCAPE TO RETURN TO THE PREVIOUS SCREEN";
constexpr const char* kKeyPrompt = "PRESS A KEY FOR THE SELECTED OPTION";

struct Stalled {};
struct Runaway {};

// Every setting a screen can change, so each test starts from the defaults
// and leaves them as it found them.
int* const kSettings[] = {&keyUp,         &keyDown,       &keyLeft,     &keyRight,    &keyFire,     &keyJump,
                          &joyPort,       &joy1XAxis,     &joy1XInvert, &joy1XScale,  &joy1YAxis,   &joy1YInvert,
                          &joy1YScale,    &joyJumpButton, &joyFireButton, &joy2XAxis, &joy2XInvert, &joy2XScale,
                          &joy2YAxis,     &joy2YInvert,   &joy2YScale};
const std::vector<int> kDefaults = {38, 40, 37, 39, 90, 88, 0, 1, 1, 1, 2, 1, 1, 1, 2, 4, 1, 1, 3, 1, 1};

std::vector<int> Settings() {
  std::vector<int> v;
  for (int* s : kSettings) v.push_back(*s);
  return v;
}

void SetSettings(const std::vector<int>& v) {
  for (std::size_t i = 0; i < v.size(); ++i) *kSettings[i] = v[i];
}

std::uint32_t At(const Frame& f, int x, int y) { return f[static_cast<std::size_t>(y) * 640 + x] & 0xFFFFFFu; }
int R(const Frame& f, int x, int y) { return static_cast<int>(At(f, x, y) >> 16); }
int B(const Frame& f, int x, int y) { return static_cast<int>(At(f, x, y) & 0xFF); }
// Red boxes and dots reach full red; the grey backdrop alone stays at half.
bool IsRed(const Frame& f, int x, int y) { return R(f, x, y) == 255 && At(f, x, y) != 0xFFFFFF; }
bool IsBlue(const Frame& f, int x, int y) { return B(f, x, y) == 255 && R(f, x, y) < 255; }

class ConfigScreens : public PlayTest {
 protected:
  void SetUp() override {
    saved_ = Settings();
    PlayTest::SetUp();
    startFiles_ = WorkFiles();
    SetSettings(kDefaults);
    SetBlendMode(BLEND_ADD);  // as the menu leaves it
    currentScreen = "title";
    platform.onStall = [] { throw Stalled{}; };
    NewRun();
  }

  void TearDown() override {
    // Leaving a screen never writes the controls file (or anything else).
    EXPECT_EQ(WorkFiles(), startFiles_) << "the screens wrote into the current directory";
    platform.onStall = nullptr;
    PlayTest::TearDown();
    SetSettings(saved_);
  }

  // Input and frame numbers from here on count from the next presented frame.
  void NewRun() {
    base_ = platform.FramesPresented();
    shown_.clear();
    frames_.clear();
    keep_.clear();
  }

  void Event(int n, InputEvent e) {
    VirtualPlatform::Action a;
    a.event = e;
    platform.Schedule(base_ + n, a);
  }
  void Move(int n, int x, int y) { Event(n, {InputEventType::MouseMove, 0, x, y}); }
  void Mouse(int n, int button, bool down) {
    Event(n, {down ? InputEventType::MouseDown : InputEventType::MouseUp, button});
  }
  // The button is held over (x, y) during frames n .. n + frames - 1.
  void Hold(int n, int x, int y, int frames = 1, int button = 1) {
    Move(n, x, y);
    Mouse(n, button, true);
    Mouse(n + frames, button, false);
  }
  void Tap(int n, int key) {
    Event(n, {InputEventType::KeyDown, key});
    Event(n + 1, {InputEventType::KeyUp, key});
  }
  void Joy(int n, Kind kind, int port, int index, float value = 0, int count = 0) {
    VirtualPlatform::Action a;
    a.kind = kind;
    a.port = port;
    a.index = index;
    a.count = count;
    a.value = value;
    platform.Schedule(base_ + n, a);
  }
  void Plug(int port) { Joy(1, Kind::JoyPlug, port, 6, 0, 12); }
  void PadButton(int n, int port, int button, bool down) { Joy(n, Kind::JoyButton, port, button, down ? 1.0f : 0.0f); }
  void PadAxis(int n, int port, int axis, float value) { Joy(n, Kind::JoyAxis, port, axis, value); }

  void Keep(std::initializer_list<int> frames) { keep_.insert(frames); }
  const Frame& Shown(int n) {
    static const Frame kBlack(640 * 480, 0xFF000000u);
    const auto it = frames_.find(n);
    if (it != frames_.end()) return it->second;
    ADD_FAILURE() << "frame " << n << " was not presented";
    return kBlack;
  }

  // Runs a screen to its end; false (with a failure) when it stalled or ran
  // past `limit` frames.
  bool Run(void (*screen)(), int limit = 300) {
    platform.onPresent = [this, limit](int frame, const std::uint32_t* argb) {
      const int n = frame - base_;
      shown_.push_back({platform.Millis(), currentScreen});
      if (keep_.count(n) != 0) frames_[n].assign(argb, argb + 640 * 480);
      if (n >= limit) throw Runaway{};
    };
    bool ok = true;
    try {
      screen();
    } catch (const Stalled&) {
      ADD_FAILURE() << "the screen waited for input that never came";
      ok = false;
    } catch (const Runaway&) {
      ADD_FAILURE() << "the screen did not return within " << limit << " frames";
      ok = false;
    }
    platform.onPresent = nullptr;
    return ok;
  }

  // Whether `text` shows in white with its top-left corner at (x, y): over the
  // text's box, the frame is pure white exactly where the text drawn alone is.
  // (Nothing else on these screens reaches pure white except the preview's
  // outlines.)
  ::testing::AssertionResult TextAt(const Frame& f, std::string_view text, int x, int y) {
    ClearFrame();
    SelectFont(fontDefault);
    SetDrawColour(255, 255, 255);
    SetDrawAlpha(1);
    SetDrawScale(1, 1);
    DrawTextAt(text, static_cast<float>(x), static_cast<float>(y));
    const std::uint32_t* ref = BackBuffer();
    const int w = TextPixelWidth(text);
    int glyphPixels = 0;
    for (int py = y - 2; py < y + 18; ++py) {
      for (int px = x - 2; px < x + w + 2; ++px) {
        const bool want = (ref[py * 640 + px] & 0xFFFFFFu) == 0xFFFFFFu;
        const bool got = At(f, px, py) == 0xFFFFFFu;
        glyphPixels += want ? 1 : 0;
        if (want != got) {
          ClearFrame();
          return ::testing::AssertionFailure() << "\"" << text << "\" at (" << x << ", " << y << "): pixel (" << px
                                               << ", " << py << ") is " << (got ? "" : "not ") << "white";
        }
      }
    }
    ClearFrame();
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult Centred(const Frame& f, std::string_view text, int y, int cx = 320) {
    SelectFont(fontDefault);
    return TextAt(f, text, cx - TextPixelWidth(text) / 2, y);
  }

  // The centre of the red dot of the preview square whose left edge is at x0.
  static bool DotCentre(const Frame& f, int x0, double& cx, double& cy) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 270; y < 390; ++y) {
      for (int x = x0 - 10; x < x0 + 110; ++x) {
        if (IsRed(f, x, y)) {
          sx += x;
          sy += y;
          ++n;
        }
      }
    }
    if (n == 0) return false;
    cx = sx / n + 0.5;
    cy = sy / n + 0.5;
    return true;
  }

  int FramesBefore() const { return base_; }

  struct Presented {
    std::uint32_t millis;
    std::string screen;
  };
  std::vector<Presented> shown_;  // every presented frame of the run, from frame 1

 private:
  std::vector<int> saved_;
  std::vector<std::string> startFiles_;  // what start-up left in the working folder
  int base_ = 0;
  std::set<int> keep_;
  std::map<int, Frame> frames_;
};

// ---- Keyboard screens ----

TEST_F(ConfigScreens, MouseAimScreenBindsAKeyToTheClickedRowAndLeavesOnEscape) {
  HidePointer();  // the menu hides it for its cross-hair
  Move(1, 400, 205);   // over MOVE RIGHT
  Mouse(2, 1, true);   // chosen in frame 2
  Mouse(3, 1, false);
  Tap(4, 'D');         // the frame after the prompt: taken by the wait
  Tap(6, kEsc);
  Keep({1, 2, 3});
  ASSERT_TRUE(Run(ConfigureMouseAimControls));

  ASSERT_EQ(shown_.size(), 6u);  // left in the frame of the Escape
  for (const Presented& p : shown_) EXPECT_EQ(p.screen, "config");
  EXPECT_STREQ(currentScreen, "title");
  EXPECT_TRUE(platform.PointerVisible());
  std::vector<int> expected = kDefaults;
  expected[3] = 'D';  // keyRight
  EXPECT_EQ(Settings(), expected);

  const Frame& f1 = Shown(1);
  EXPECT_TRUE(Centred(f1, "Configure controls for keys & mouse-aim.", 70));
  EXPECT_TRUE(Centred(f1, "MOVE LEFT = Cursor Left", 150));
  EXPECT_TRUE(Centred(f1, "MOVE RIGHT = Cursor Right", 200));
  EXPECT_TRUE(Centred(f1, "UP/JUMP = Cursor Up", 250));
  EXPECT_TRUE(Centred(f1, kReturnLine, 350));
  // Only the row under the pointer is lit, over its full band.
  EXPECT_TRUE(IsRed(f1, 3, 181));
  EXPECT_TRUE(IsRed(f1, 636, 228));
  EXPECT_FALSE(IsRed(f1, 3, 178));
  EXPECT_FALSE(IsRed(f1, 3, 231));

  EXPECT_TRUE(Centred(Shown(2), kKeyPrompt, 350));
  const Frame& f3 = Shown(3);
  EXPECT_TRUE(Centred(f3, "MOVE RIGHT = D", 200));
  EXPECT_TRUE(Centred(f3, kReturnLine, 350));
}

TEST_F(ConfigScreens, AnyKeyIsTakenEscapeIncludedAndTheRowShowsItsName) {
  const struct {
    int key;
    const char* row;
  } cases[] = {
      {kEsc, "MOVE LEFT = Escape"},  // bound, and the screen stays open
      {kLeftShift, "MOVE LEFT = Left Shift"},
      {kNamelessKey, "MOVE LEFT = "},
      {'7', "MOVE LEFT = 7"},
  };
  // Each case: the row chosen in frame s, the key in s + 2, the name shown in s + 1.
  int s = 1;
  for (const auto& c : cases) {
    Hold(s, 320, 155);
    Tap(s + 2, c.key);
    Keep({s + 1});
    s += 4;
  }
  Tap(s, kEsc);
  ASSERT_TRUE(Run(ConfigureMouseAimControls));

  EXPECT_EQ(static_cast<int>(shown_.size()), s);  // only the last Escape left
  EXPECT_EQ(keyLeft, '7');
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].row);
    EXPECT_TRUE(Centred(Shown(4 * i + 2), cases[i].row, 150));
  }
}

TEST_F(ConfigScreens, KeyboardOnlyScreenPicksTheRowByPointerHeight) {
  const struct {
    int y;
    int* setting;  // null: between rows, nothing is chosen
    int key;
  } cases[] = {
      {141, &keyLeft, 'A'}, {184, &keyRight, 'B'}, {200, nullptr, 'Q'}, {215, &keyUp, 'C'},
      {259, &keyDown, 'D'}, {261, &keyJump, 'E'},  {319, &keyFire, 'F'}, {320, nullptr, 'Q'},
  };
  int s = 2;  // frame 1 as it opens
  for (const auto& c : cases) {
    Hold(s, 320, c.y);
    Tap(s + 2, c.key);
    s += 4;
  }
  Tap(s, kEsc);
  Keep({1});
  ASSERT_TRUE(Run(ConfigureKeyboardControls));

  for (const auto& c : cases) {
    if (c.setting != nullptr) {
      EXPECT_EQ(*c.setting, c.key) << "pointer at y = " << c.y;
    }
  }
  for (int v : Settings()) EXPECT_NE(v, 'Q');
  const Frame& f1 = Shown(1);
  EXPECT_TRUE(Centred(f1, "Configure controls for keyboard only.", 70));
  EXPECT_TRUE(Centred(f1, "LOOK DOWN = Cursor Down", 240));
  EXPECT_TRUE(Centred(f1, "FIRE (LOCK) = Z", 300));
  EXPECT_TRUE(Centred(f1, kReturnLine, 390));
}

TEST_F(ConfigScreens, AButtonStillHeldAfterTheKeyDoesNotChooseTheRowAgain) {
  Move(1, 320, 150);
  Mouse(2, 1, true);  // held on through frame 8
  Tap(4, 'A');
  Tap(7, 'B');        // would be taken if the row were chosen again
  Mouse(9, 1, false);
  Mouse(10, 1, true);  // pressed anew: chosen again
  Mouse(11, 1, false);
  Tap(12, 'C');
  Tap(15, kEsc);
  Keep({8});
  ASSERT_TRUE(Run(ConfigureMouseAimControls));

  EXPECT_EQ(keyLeft, 'C');
  for (int v : Settings()) EXPECT_NE(v, 'B');
  const Frame& f8 = Shown(8);
  EXPECT_TRUE(Centred(f8, "MOVE LEFT = A", 150));
  EXPECT_TRUE(Centred(f8, kReturnLine, 350));
}

TEST_F(ConfigScreens, AKeyWaitThatNoInputCanAnswerEndsAsAStall) {
  // The harness stops a run on a stall; here the stall unwinds the screen.
  Hold(1, 320, 155);
  bool stalled = false;
  platform.onStall = [&] {
    stalled = true;
    throw Runaway{};
  };
  try {
    ConfigureMouseAimControls();
  } catch (const Runaway&) {
  }
  EXPECT_TRUE(stalled);
  EXPECT_EQ(platform.FramesPresented() - FramesBefore(), 1);
  EXPECT_STREQ(currentScreen, "title");
  EXPECT_EQ(Settings(), kDefaults);
}

// ---- Joypad screens ----

TEST_F(ConfigScreens, AxisSelectorsStepThroughTheAxesAndWrapBothWays) {
  Plug(0);
  const struct {
    int y;      // the row's text line
    int button; // 1 next, 2 previous
    int* axis;
    int after;
    const char* name;
  } cases[] = {
      {100, 2, &joy1XAxis, JOY_WHEEL, "JoyWheel"},  // before JoyX comes JoyWheel
      {100, 1, &joy1XAxis, JOY_X, "JoyX"},          // after JoyWheel comes JoyX
      {100, 1, &joy1XAxis, JOY_Y, "JoyY"},
      {140, 2, &joy1YAxis, JOY_X, "JoyX"},
      {140, 2, &joy1YAxis, JOY_WHEEL, "JoyWheel"},
  };
  // Each case: held in frame s, the new name shown in s + 1.
  int s = 2;
  for (const auto& c : cases) {
    Hold(s, 150, c.y + 5, 1, c.button);
    Keep({s + 1});
    s += 2;
  }
  Tap(s, kEsc);
  Keep({1, 2});
  ASSERT_TRUE(Run(ConfigureJoypadControls));

  EXPECT_EQ(joy1XAxis, JOY_Y);
  EXPECT_EQ(joy1YAxis, JOY_WHEEL);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(Centred(Shown(2 * i + 3), cases[i].name, cases[i].y, 130));
  }
  EXPECT_TRUE(Centred(Shown(1), "JoyX", 100, 130));
  // The selector lights while it is held.
  EXPECT_TRUE(IsBlue(Shown(1), 95, 92));
  EXPECT_TRUE(IsRed(Shown(2), 95, 92));
}

TEST_F(ConfigScreens, InvertTogglesFourTimesASecondWhileHeldAndScaleChangesAtOnce) {
  Plug(0);
  joy1YInvert = INT_MIN;  // a stray value read from the file
  Hold(2, 300, 105, 3);   // Joy1X invert held through frames 2, 3 and 4
  Hold(7, 540, 145);      // Joy1Y scale 255
  Hold(9, 300, 145);      // Joy1Y invert
  Tap(11, kEsc);
  Keep({2, 3, 4, 5, 8, 10});
  ASSERT_TRUE(Run(ConfigureJoypadControls));

  EXPECT_EQ(joy1XInvert, -1);  // three flips
  EXPECT_EQ(joy1YInvert, 1);   // the stray value flips to "not inverted"
  EXPECT_EQ(joy1YScale, 255);
  EXPECT_EQ(joy1XScale, 1);
  const char* shows[] = {"NO", "YES", "NO", "YES"};  // frames 2 to 5
  for (int n = 2; n <= 5; ++n) EXPECT_TRUE(Centred(Shown(n), shows[n - 2], 100, 300)) << "frame " << n;
  // A flip pauses the loop for 250 ms; the scale box does not.
  for (int n = 2; n <= 4; ++n) EXPECT_GE(shown_[n].millis - shown_[n - 1].millis, 250u) << "after frame " << n;
  EXPECT_LT(shown_[7].millis - shown_[6].millis, 250u);
  EXPECT_TRUE(IsRed(Shown(8), 530, 135));   // 255 marked
  EXPECT_TRUE(IsBlue(Shown(8), 425, 135));  // 1 no longer
  EXPECT_TRUE(Centred(Shown(8), "YES", 140, 300));
  EXPECT_TRUE(Centred(Shown(10), "NO", 140, 300));
}

TEST_F(ConfigScreens, ButtonCaptureTakesTheHighestButtonOfAPassAndEscapeKeepsTheOldOne) {
  Plug(0);
  PadButton(2, 0, 7, true);  // tried out on the preview before the capture
  PadButton(3, 0, 7, false);
  Hold(5, 150, 185);         // the jump box: the capture starts after frame 5
  PadButton(8, 0, 2, true);  // two buttons in the same pass
  PadButton(8, 0, 5, true);
  PadButton(9, 0, 2, false);
  PadButton(9, 0, 5, false);
  Hold(11, 380, 185);        // the fire box
  Tap(14, kEsc);             // gives up the capture
  Tap(18, kEsc);             // leaves
  Keep({4, 5, 6, 16});
  ASSERT_TRUE(Run(ConfigureJoypadControls));

  EXPECT_EQ(joyJumpButton, 5);
  EXPECT_EQ(joyFireButton, 2);
  EXPECT_EQ(shown_.size(), 18u);  // the Escape of the capture did not leave

  const Frame& f4 = Shown(4);
  EXPECT_TRUE(Centred(f4, "Button 1", 180, 150));
  EXPECT_TRUE(Centred(f4, "Button 2", 180, 380));
  EXPECT_TRUE(Centred(f4, kReturnLine, 440));
  const Frame& f5 = Shown(5);
  EXPECT_TRUE(Centred(f5, "HIT BUTTON!", 180, 150));
  EXPECT_TRUE(IsRed(f5, 95, 173));
  EXPECT_FALSE(Centred(f5, kReturnLine, 440));  // no way out while capturing
  EXPECT_TRUE(Shown(6) == f5);                   // the frame stays on screen while waiting
  const Frame& f16 = Shown(16);
  EXPECT_TRUE(Centred(f16, "Button 5", 180, 150));
  EXPECT_TRUE(Centred(f16, "Button 2", 180, 380));
  EXPECT_TRUE(Centred(f16, kReturnLine, 440));
}

// A capture ended by a pad button while the mouse button that opened it is
// still held does not open again: only a new click does.
TEST_F(ConfigScreens, AMouseButtonStillHeldAfterACaptureDoesNotOpenItAgain) {
  Plug(0);
  Hold(5, 150, 185, 20);     // the jump box, held until frame 25
  PadButton(8, 0, 2, true);  // answers the capture
  PadButton(9, 0, 2, false);
  PadButton(12, 0, 6, true);  // would answer a second capture
  PadButton(13, 0, 6, false);
  Tap(28, kEsc);
  Keep({11});
  ASSERT_TRUE(Run(ConfigureJoypadControls));
  EXPECT_EQ(joyJumpButton, 2);
  EXPECT_TRUE(Centred(Shown(11), "Button 2", 180, 150));
}

TEST_F(ConfigScreens, JoypadBoxesFollowThePadsPresentAndThePreviewTheChosenOne) {
  Plug(0);
  Plug(1);
  PadAxis(1, 1, 0, 1.0f);  // only the second pad's stick is pushed right
  Hold(2, 145, 65);        // box "1"
  Joy(5, Kind::JoyUnplug, 1, 0);
  Tap(7, kEsc);
  Keep({1, 3, 5});
  ASSERT_TRUE(Run(ConfigureDualAnalogueControls));

  EXPECT_EQ(joyPort, 1);  // kept though that pad is gone
  const Frame& f1 = Shown(1);
  EXPECT_TRUE(IsRed(f1, 95, 55));   // box 0 is the chosen pad
  EXPECT_TRUE(IsBlue(f1, 135, 55));
  EXPECT_TRUE(TextAt(f1, "0", 100, 60));
  EXPECT_TRUE(TextAt(f1, "1", 140, 60));
  double x = 0, y = 0;
  ASSERT_TRUE(DotCentre(f1, 140, x, y));
  EXPECT_NEAR(x, 190, 1);
  const Frame& f3 = Shown(3);
  EXPECT_TRUE(IsBlue(f3, 95, 55));
  EXPECT_TRUE(IsRed(f3, 135, 55));
  ASSERT_TRUE(DotCentre(f3, 140, x, y));
  EXPECT_NEAR(x, 240, 1);
  const Frame& f5 = Shown(5);  // unplugged: its box is gone at once
  EXPECT_FALSE(IsBlue(f5, 135, 55));
  EXPECT_FALSE(IsRed(f5, 135, 55));
  EXPECT_TRUE(IsBlue(f5, 95, 55));
}

TEST_F(ConfigScreens, PreviewDotsReadTheSticksThroughTheSettings) {
  struct Case {
    const char* what;
    void (*screen)();
    int* setting;  // set to `value` before the screen opens (null: none)
    int value;
    Kind kind;     // one joypad input: axis (index) or hat
    int index;
    float input;
    double x1, y1, x2, y2;  // expected dot centres; x2 < 0 for a single stick
  };
  const Case cases[] = {
      {"hat as Joy1X pushed right", ConfigureJoypadControls, &joy1XAxis, JOY_HAT, Kind::JoyHat, 0, 0.25f, 240, 330, -1, 0},
      {"hat as Joy1X centred", ConfigureJoypadControls, &joy1XAxis, JOY_HAT, Kind::JoyHat, 0, -1.0f, 190, 330, -1, 0},
      {"Joy1Y inverted", ConfigureJoypadControls, &joy1YInvert, -1, Kind::JoyAxis, 1, -0.5f, 190, 355, -1, 0},
      {"stick 2 left (R)", ConfigureDualAnalogueControls, nullptr, 0, Kind::JoyAxis, 3, -1.0f, 190, 330, 400, 330},
      {"stick 2 down (Z)", ConfigureDualAnalogueControls, nullptr, 0, Kind::JoyAxis, 2, 0.5f, 190, 330, 450, 355},
      {"stick 2 at scale 100", ConfigureDualAnalogueControls, &joy2XScale, 100, Kind::JoyAxis, 3, 1.0f, 190, 330, 450.5,
       330},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetSettings(kDefaults);
    NewRun();
    Plug(0);
    if (c.setting != nullptr) *c.setting = c.value;
    Joy(1, c.kind, 0, c.index, c.input);
    Tap(2, kEsc);
    Keep({1});
    ASSERT_TRUE(Run(c.screen));
    double x = 0, y = 0;
    ASSERT_TRUE(DotCentre(Shown(1), 140, x, y));
    EXPECT_NEAR(x, c.x1, 1);
    EXPECT_NEAR(y, c.y1, 1);
    if (c.x2 >= 0) {
      ASSERT_TRUE(DotCentre(Shown(1), 400, x, y));
      EXPECT_NEAR(x, c.x2, 1);
      EXPECT_NEAR(y, c.y2, 1);
    }
  }
}

TEST_F(ConfigScreens, ButtonLampsShowTheBoundButtonsHeld) {
  Plug(0);
  PadButton(1, 0, 1, true);  // jump
  PadButton(3, 0, 1, false);
  PadButton(3, 0, 2, true);  // fire
  Tap(4, kEsc);
  Keep({2, 3});
  ASSERT_TRUE(Run(ConfigureJoypadControls));
  EXPECT_TRUE(IsRed(Shown(2), 375, 312));
  EXPECT_TRUE(IsBlue(Shown(2), 475, 312));
  EXPECT_TRUE(IsBlue(Shown(3), 375, 312));
  EXPECT_TRUE(IsRed(Shown(3), 475, 312));
  EXPECT_TRUE(TextAt(Shown(3), "JUMP", 358, 324));
}

TEST_F(ConfigScreens, DualAnalogueScreenEditsTheSecondStick) {
  Plug(0);
  Hold(2, 110, 225);  // Joy2Y selector: JoyZ -> JoyR
  Hold(4, 300, 185);  // Joy2X invert
  Hold(6, 490, 225);  // Joy2Y scale 100
  Tap(8, kEsc);
  Keep({1, 7});
  ASSERT_TRUE(Run(ConfigureDualAnalogueControls));

  std::vector<int> expected = kDefaults;
  expected[18] = JOY_R;  // joy2YAxis
  expected[16] = -1;     // joy2XInvert
  expected[20] = 100;    // joy2YScale
  EXPECT_EQ(Settings(), expected);
  const Frame& f1 = Shown(1);
  EXPECT_TRUE(TextAt(f1, "Joy2X:", 20, 180));
  EXPECT_TRUE(Centred(f1, "JoyZ", 220, 130));
  EXPECT_TRUE(Centred(f1, kReturnLine, 440));
  const Frame& f7 = Shown(7);
  EXPECT_TRUE(Centred(f7, "JoyR", 220, 130));
  EXPECT_TRUE(Centred(f7, "YES", 180, 300));
  EXPECT_TRUE(IsRed(f7, 475, 215));  // 100 marked
}

TEST_F(ConfigScreens, WithoutAJoypadTheJoypadScreensShowAMessageForTwoSeconds) {
  for (void (*screen)() : {ConfigureJoypadControls, ConfigureDualAnalogueControls}) {
    NewRun();
    Keep({1, 100});
    ASSERT_TRUE(Run(screen));
    ASSERT_EQ(shown_.size(), 100u);  // paced: two seconds until the next screen's frame
    EXPECT_EQ(shown_.back().millis - shown_.front().millis, 99u * 20u);
    for (const Presented& p : shown_) EXPECT_EQ(p.screen, "config");
    EXPECT_STREQ(currentScreen, "title");
    EXPECT_TRUE(Centred(Shown(1), "NO JOYPADS FOUND", 200));
    EXPECT_TRUE(Shown(100) == Shown(1));
    EXPECT_EQ(Settings(), kDefaults);
  }
}

TEST_F(ConfigScreens, RunConfigurationScreenOpensTheScreenOfTheScheme) {
  const struct {
    int scheme;
    const char* heading;  // null: nothing opens
    int y;
  } cases[] = {
      {1, "Configure controls for keys & mouse-aim.", 70},
      {2, "Configure controls for keyboard only.", 70},
      {3, "Configure controls for joypad.", 15},
      {4, "Configure controls for dual-analog.", 15},
      {0, nullptr, 0},
      {5, nullptr, 0},
      {-1, nullptr, 0},
  };
  static int scheme = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scheme);
    NewRun();
    Plug(0);
    Tap(1, kEsc);
    Keep({1});
    scheme = c.scheme;
    ASSERT_TRUE(Run([] { RunConfigurationScreen(scheme); }));
    EXPECT_STREQ(currentScreen, "title");
    if (c.heading == nullptr) {
      EXPECT_TRUE(shown_.empty());
      continue;
    }
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_TRUE(Centred(Shown(1), c.heading, c.y));
    FlushKeyboard();  // the Escape of a screen that never opened
  }
}

}  // namespace
