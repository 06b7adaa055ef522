#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/platform/virtual_platform.h"

namespace {

class Input : public testing::Test {
 protected:
  void SetUp() override {
    SetPlatform(&vp);
    vp.OpenDisplay(640, 480, false);
    ResetInputState();
  }
  void TearDown() override { SetPlatform(nullptr); }

  void Push(InputEventType type, int code = 0, int x = 0, int y = 0) { vp.PushEvent({type, code, x, y}); }
  void Key(InputEventType type, int code) { Push(type, code); }

  // Schedules a harness script and presents frames until frame `frame` is due.
  void Script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(vp.LoadScript(text, error)) << error;
  }
  void PresentUntil(int frame) {
    while (vp.FramesPresented() + 1 < frame) vp.Present(blank.data(), 640, 480);
  }

  VirtualPlatform vp;
  std::vector<std::uint32_t> blank = std::vector<std::uint32_t>(640 * 480);
};

TEST_F(Input, KeyPressesCountOnceAndHeldKeysStayDownUntilReleased) {
  Key(InputEventType::KeyDown, 'Z');
  Key(InputEventType::KeyDown, 'Z');  // auto-repeat
  Key(InputEventType::KeyDown, 'Z');
  EXPECT_EQ(IsKeyDown('Z'), 1);
  EXPECT_EQ(KeyHitCount('Z'), 1);
  EXPECT_EQ(KeyHitCount('Z'), 0);  // read once
  EXPECT_EQ(IsKeyDown('Z'), 1);

  Key(InputEventType::KeyUp, 'Z');
  EXPECT_EQ(IsKeyDown('Z'), 0);

  // Two real presses between reads count twice.
  Key(InputEventType::KeyDown, 'Z');
  Key(InputEventType::KeyUp, 'Z');
  Key(InputEventType::KeyDown, 'Z');
  EXPECT_EQ(KeyHitCount('Z'), 2);

  // Codes outside 1-255 are ignored and unknown codes read 0.
  Key(InputEventType::KeyDown, 0);
  Key(InputEventType::KeyDown, 256);
  Key(InputEventType::KeyDown, -3);
  EXPECT_EQ(KeyHitCount(0), 0);
  EXPECT_EQ(IsKeyDown(0), 0);
  EXPECT_EQ(KeyHitCount(256), 0);
  EXPECT_EQ(IsKeyDown(-3), 0);
}

TEST_F(Input, TypedCharactersQueueUpToTwoHundredFiftySix) {
  for (int i = 0; i < 300; ++i) Push(InputEventType::Char, 1 + i % 255);
  Push(InputEventType::Char, 0);    // never a character
  Push(InputEventType::Char, 300);  // outside the 8-bit set
  std::vector<int> got;
  for (int c; (c = NextTypedChar()) != 0;) got.push_back(c);
  ASSERT_EQ(got.size(), 256u);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(got[i], 1 + i % 255) << i;

  // The queue keeps working after wrapping round.
  Push(InputEventType::Char, 'a');
  Push(InputEventType::Char, 'b');
  EXPECT_EQ(NextTypedChar(), 'a');
  EXPECT_EQ(NextTypedChar(), 'b');
  EXPECT_EQ(NextTypedChar(), 0);
}

TEST_F(Input, FocusChangesFlushKeyboardAndMouseButOnlyUpToThatEvent) {
  for (InputEventType focus : {InputEventType::FocusLost, InputEventType::FocusGained}) {
    Key(InputEventType::KeyDown, 'A');
    Push(InputEventType::Char, 'a');
    Push(InputEventType::MouseMove, 0, 100, 200);
    Push(InputEventType::MouseDown, 1);
    Push(focus);
    Key(InputEventType::KeyDown, 'B');  // after the focus change: kept
    EXPECT_EQ(IsKeyDown('A'), 0);
    EXPECT_EQ(KeyHitCount('A'), 0);
    EXPECT_EQ(NextTypedChar(), 0);
    EXPECT_EQ(IsMouseDown(1), 0);
    EXPECT_EQ(MouseHitCount(1), 0);
    EXPECT_EQ(MouseXPos(), 100);  // the position survives
    EXPECT_EQ(MouseYPos(), 200);
    EXPECT_EQ(KeyHitCount('B'), 1);
    Key(InputEventType::KeyUp, 'B');
  }
}

TEST_F(Input, FlushesHandlePendingEventsFirst) {
  Key(InputEventType::KeyDown, 'Q');
  Push(InputEventType::Char, 'q');
  Push(InputEventType::MouseDown, 2);
  Push(InputEventType::MouseWheel, 3);
  FlushKeyboard();
  EXPECT_EQ(IsMouseDown(2), 1);  // the keyboard flush leaves the mouse alone
  EXPECT_EQ(IsKeyDown('Q'), 0);
  EXPECT_EQ(KeyHitCount('Q'), 0);
  EXPECT_EQ(NextTypedChar(), 0);

  // A key still physically held after a flush counts again only once released.
  Key(InputEventType::KeyDown, 'Q');
  EXPECT_EQ(KeyHitCount('Q'), 1);

  Push(InputEventType::MouseDown, 3);
  FlushMouseButtons();
  EXPECT_EQ(IsMouseDown(2), 0);
  EXPECT_EQ(MouseHitCount(2), 0);
  EXPECT_EQ(MouseHitCount(3), 0);
  EXPECT_EQ(IsKeyDown('Q'), 1);  // and the mouse flush leaves the keyboard alone
}

TEST_F(Input, WaitAnyKeyReturnsTheLowestNewPressAndConsumesOnlyIt) {
  Key(InputEventType::KeyDown, 'A');  // before the wait: flushed, never returned
  Script("2 key down Z\n2 key down M\n2 key up Z\n");
  EXPECT_EQ(WaitAnyKey(), 'M');
  EXPECT_EQ(KeyHitCount('Z'), 1);  // the other press is still there
  EXPECT_EQ(KeyHitCount('M'), 0);
  EXPECT_EQ(KeyHitCount('A'), 0);
  EXPECT_EQ(IsKeyDown('M'), 1);

  // Any key is accepted, Escape included.
  Script("3 key tap ESCAPE\n");
  EXPECT_EQ(WaitAnyKey(), 27);
}

TEST_F(Input, MouseButtonsPositionAndPointer) {
  Push(InputEventType::MouseMove, 0, 17, 400);
  Push(InputEventType::MouseDown, 1);
  Push(InputEventType::MouseDown, 1);  // repeated down while held
  Push(InputEventType::MouseDown, 3);
  Push(InputEventType::MouseUp, 3);
  Push(InputEventType::MouseDown, 4);  // no such button
  EXPECT_EQ(MouseXPos(), 17);
  EXPECT_EQ(MouseYPos(), 400);
  EXPECT_EQ(IsMouseDown(1), 1);
  EXPECT_EQ(MouseHitCount(1), 1);
  EXPECT_EQ(MouseHitCount(1), 0);
  EXPECT_EQ(IsMouseDown(3), 0);
  EXPECT_EQ(MouseHitCount(3), 1);
  EXPECT_EQ(MouseHitCount(4), 0);
  EXPECT_EQ(IsMouseDown(0), 0);

  WarpMouse(320, 300);
  EXPECT_EQ(MouseXPos(), 320);
  EXPECT_EQ(MouseYPos(), 300);
  HidePointer();
  EXPECT_FALSE(vp.PointerVisible());
  ShowPointer();
  EXPECT_TRUE(vp.PointerVisible());
}

TEST_F(Input, ResetClearsKeysButtonsAndCharacters) {
  Key(InputEventType::KeyDown, 'R');
  Push(InputEventType::MouseDown, 1);
  Push(InputEventType::Char, 'r');
  PumpInputEvents();
  ResetInputState();
  EXPECT_EQ(IsKeyDown('R'), 0);
  EXPECT_EQ(KeyHitCount('R'), 0);
  EXPECT_EQ(MouseHitCount(1), 0);
  EXPECT_EQ(NextTypedChar(), 0);
}

void QuitHookForTest() { std::fputs("quit hook ran\n", stderr); }

TEST_F(Input, ClosingTheWindowEndsTheProgramWithCodeZero) {
  EXPECT_EXIT(
      {
        SetQuitHook(QuitHookForTest);
        Push(InputEventType::Quit);
        IsKeyDown('A');
        std::fputs("still running\n", stderr);
        std::_Exit(3);
      },
      testing::ExitedWithCode(0), "quit hook ran");
}

TEST_F(Input, HarnessScriptDrivesKeyboardMouseAndTyping) {
  Script(
      "2 key down LSHIFT   # modifiers have codes of their own\n"
      "2 key down RCTRL\n"
      "2 type hi there\n"
      "3 mouse move 639 0\n"
      "3 mouse down 2\n"
      "4 key up LSHIFT\n"
      "4 key tap F12\n"
      "4 mouse up 2\n");
  PresentUntil(2);
  EXPECT_EQ(IsKeyDown(160), 1);
  EXPECT_EQ(KeyHitCount(163), 1);
  std::string typed;
  for (int c; (c = NextTypedChar()) != 0;) typed.push_back(static_cast<char>(c));
  EXPECT_EQ(typed, "hi there");
  EXPECT_EQ(MouseHitCount(2), 0);  // frame 3's actions have not come yet

  PresentUntil(3);
  EXPECT_EQ(MouseXPos(), 639);
  EXPECT_EQ(MouseYPos(), 0);
  EXPECT_EQ(IsMouseDown(2), 1);

  PresentUntil(4);
  EXPECT_EQ(IsKeyDown(160), 0);
  EXPECT_EQ(IsKeyDown(163), 1);
  EXPECT_EQ(KeyHitCount(123), 1);
  EXPECT_EQ(IsKeyDown(123), 1);  // a tap lets go on the next frame
  EXPECT_EQ(IsMouseDown(2), 0);
  EXPECT_EQ(MouseHitCount(2), 1);
  PresentUntil(5);
  EXPECT_EQ(IsKeyDown(123), 0);
}

TEST_F(Input, JoypadAxesHatAndButtonsFollowTheScript) {
  Script(
      "2 joy plug 0 6 12\n"
      "2 joy axis 0 X -1.0\n"
      "2 joy axis 0 Y 0.5\n"
      "2 joy axis 0 V 1.0\n"
      "3 joy axis 0 HAT 0.125\n"
      "3 joy button 0 2 down\n"
      "3 joy button 0 11 down\n"
      "4 joy axis 0 HAT -1\n"
      "4 joy button 0 2 up\n"
      "5 joy button 0 2 down\n");
  EXPECT_EQ(CountJoypads(), 0);
  PresentUntil(2);
  EXPECT_EQ(CountJoypads(), 1);
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_X), -1.0f);
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_Y), 0.5f);
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_Z), 0.0f);
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_V), 1.0f);
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_HAT), -1.0f);  // centred
  for (int axis : {int{JOY_YAW}, int{JOY_PITCH}, int{JOY_ROLL}, int{JOY_WHEEL}, 0, 12}) EXPECT_EQ(JoyAxis(0, axis), 0.0f) << axis;

  PresentUntil(3);
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_HAT), 0.125f);  // up-right
  EXPECT_EQ(IsJoyButtonDown(2, 0), 1);
  EXPECT_EQ(IsJoyButtonDown(11, 0), 1);
  EXPECT_EQ(IsJoyButtonDown(3, 0), 0);
  EXPECT_EQ(JoyButtonHitCount(20, 0), 0);  // outside 0-15: nothing counted or reset
  EXPECT_EQ(JoyButtonHitCount(2, 16), 0);
  EXPECT_EQ(JoyButtonHitCount(2, 0), 1);
  EXPECT_EQ(JoyButtonHitCount(2, 0), 0);  // still held: no new press
  EXPECT_EQ(JoyButtonHitCount(11, 0), 1);

  PresentUntil(4);
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_HAT), -1.0f);
  EXPECT_EQ(IsJoyButtonDown(2, 0), 0);
  PresentUntil(5);
  EXPECT_EQ(JoyButtonHitCount(2, 0), 1);  // released and pressed again
}

TEST_F(Input, HitsCountOnlyChangesSeenByAReading) {
  Script("2 joy plug 0 2 4\n3 joy button 0 1 down\n4 joy button 0 1 up\n5 joy button 0 1 down\n");
  PresentUntil(2);
  EXPECT_EQ(JoyButtonHitCount(1, 0), 0);
  PresentUntil(5);  // down, up, down with no reading between: one change seen
  EXPECT_EQ(JoyButtonHitCount(1, 0), 1);
}

TEST_F(Input, MissingAndUnpluggedPadsReadSafely) {
  Script(
      "2 joy plug 0 2 4\n"
      "2 joy plug 1 6 16\n"
      "2 joy axis 1 X 0.75\n"
      "2 joy button 1 3 down\n"
      "3 joy unplug 0\n"
      "4 joy unplug 1\n");
  // Before any count, joypad n is the system's joystick n.
  PresentUntil(2);
  EXPECT_FLOAT_EQ(JoyAxis(1, JOY_X), 0.75f);
  EXPECT_EQ(CountJoypads(), 2);

  PresentUntil(3);
  // The count of the last CountJoypads stands until the next one: joypad 1 is
  // still the second stick; joypad 0 cannot be read and keeps its (zero) values.
  EXPECT_FLOAT_EQ(JoyAxis(1, JOY_X), 0.75f);
  EXPECT_EQ(IsJoyButtonDown(0, 0), 0);
  EXPECT_EQ(CountJoypads(), 1);  // hot-unplugged pads drop out of a new count
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_X), 0.75f);
  EXPECT_EQ(IsJoyButtonDown(3, 0), 1);

  PresentUntil(4);
  // Unreadable now: the last values stay, and no presses are invented.
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_X), 0.75f);
  EXPECT_EQ(IsJoyButtonDown(3, 0), 1);
  EXPECT_EQ(JoyButtonHitCount(3, 0), 1);  // the press seen while it was readable
  EXPECT_EQ(JoyButtonHitCount(3, 0), 0);
  EXPECT_EQ(CountJoypads(), 0);
  for (int port : {0, 5, 15, 16, -1, 300}) {
    EXPECT_EQ(JoyAxis(port, JOY_Y), 0.0f) << port;
    EXPECT_EQ(IsJoyButtonDown(0, port), 0) << port;
    EXPECT_EQ(JoyButtonHitCount(0, port), 0) << port;
  }
}

}  // namespace
