// The SDL platform under SDL's dummy video driver: events pushed into SDL's
// queue and SDL's virtual joysticks drive the engine's input queries.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/input.h"
#include "engine/platform/sdl_platform.h"

namespace {

// Fixture that gives each test its own SdlPlatform, opened full screen at 640 x 480 under SDL's
// dummy drivers and installed as the engine's platform, with input state cleared. Tests push
// events into SDL's queue and then call the engine's queries straight away, with no pump of their
// own.
class SdlBackend : public testing::Test {
 protected:
  // The driver variables are set before the platform is constructed and opens its display, so that
  // SDL picks the dummy drivers and no real screen or sound device is needed.
  void SetUp() override {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform = std::make_unique<SdlPlatform>();
    ASSERT_TRUE(platform->OpenDisplay(640, 480, true));
    SetPlatform(platform.get());
    // The queue is drained first and the state reset after it, so that focus or resize events from
    // opening the window cannot count as hits in the test.
    PumpInputEvents();  // whatever SDL queued while the window opened
    ResetInputState();
  }
  void TearDown() override {
    // The engine is detached before the platform is destroyed, so the engine never holds a pointer
    // to a freed platform.
    SetPlatform(nullptr);
    platform.reset();
  }

  // The event is zeroed first, so fields not set here, such as the window id, are zero. A nonzero
  // repeat marks an auto-repeated press. The ASSERT inside this void helper ends only the helper,
  // not the calling test.
  static void PushKey(Uint32 type, SDL_Scancode sc, SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  // The copy stops one byte short of the buffer, and the memset already zeroed that byte, so the
  // text is always terminated; longer strings are cut off.
  static void PushText(const char* utf8) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void PushButton(Uint32 type, Uint8 button) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void PushWindowEvent(Uint8 what) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  // The fixture owns the platform. The engine is only given its raw pointer, which TearDown clears
  // before the reset.
  std::unique_ptr<SdlPlatform> platform;
};

// Each key is pressed, auto-repeated and released. The repeat must leave the hit count at 1, left
// and right modifiers must get separate codes, and every case starts released because the previous
// one ended with a key up.
TEST_F(SdlBackend, KeyEventsReachTheKeyboardQueriesWithGameCodes) {
  struct Case {
    SDL_Scancode sc;
    SDL_Keycode sym;
    int code;
  };
  const Case cases[] = {
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 160}, {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 161},
      {SDL_SCANCODE_LCTRL, SDLK_LCTRL, 162},   {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 163},
      {SDL_SCANCODE_LALT, SDLK_LALT, 164},     {SDL_SCANCODE_RALT, SDLK_RALT, 165},
      {SDL_SCANCODE_Z, SDLK_z, 90},            {SDL_SCANCODE_7, SDLK_7, 55},
      {SDL_SCANCODE_F12, SDLK_F12, 123},       {SDL_SCANCODE_LEFT, SDLK_LEFT, 37},
      {SDL_SCANCODE_KP_5, SDLK_KP_5, 101},     {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 186},
  };
  for (const Case& c : cases) {
    PushKey(SDL_KEYDOWN, c.sc, c.sym);
    PushKey(SDL_KEYDOWN, c.sc, c.sym, KMOD_NONE, 1);  // auto-repeat
    EXPECT_EQ(IsKeyDown(c.code), 1) << c.code;
    EXPECT_EQ(KeyHitCount(c.code), 1) << c.code;
    PushKey(SDL_KEYUP, c.sc, c.sym);
    EXPECT_EQ(IsKeyDown(c.code), 0) << c.code;
  }
  // No generic modifier codes (16 Shift, 17 Control, 18 Alt) ever appear.
  for (int generic : {16, 17, 18}) EXPECT_EQ(KeyHitCount(generic), 0);
}

// The key table alone: codes whose names the configuration screens show.
TEST(SdlKeyTable, KeysGetTheCodesOfTheirNames) {
  // Calls the table function directly, without a platform. Letters take the layout's symbol, so
  // the Y position typing z gives 'Z'. Digits take the position, so key 1 typing '&' still gives
  // '1'. On the backslash key the symbol decides: '#' gives 222 and '\' gives 220. Keys the game
  // has no code for give 0.
  struct Case {
    SDL_Scancode sc;
    SDL_Keycode sym;
    int code;
  };
  const Case cases[] = {
      {SDL_SCANCODE_Y, SDLK_z, 'Z'},  // letters follow the layout (a German Z)
      {SDL_SCANCODE_Z, SDLK_y, 'Y'},
      {SDL_SCANCODE_1, SDLK_AMPERSAND, '1'},  // a layout whose key 1 types '&'
      {SDL_SCANCODE_0, SDLK_0, '0'},
      {SDL_SCANCODE_KP_0, SDLK_KP_0, 96},
      {SDL_SCANCODE_KP_9, SDLK_KP_9, 105},
      {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 111},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 13},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 27},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 8},
      {SDL_SCANCODE_F1, SDLK_F1, 112},
      {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, 192},  // "Quote"
      {SDL_SCANCODE_NONUSHASH, SDLK_HASH, 222},    // "#"
      {SDL_SCANCODE_BACKSLASH, SDLK_HASH, 222},    // the '#' key as Linux reports it
      {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, 220},
      {SDL_SCANCODE_EQUALS, SDLK_EQUALS, 187},
      {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, 221},
      {SDL_SCANCODE_VOLUMEUP, SDLK_VOLUMEUP, 0},  // nothing the game knows
  };
  for (const Case& c : cases) {
    // The scancode's name in the failure message says which case failed.
    EXPECT_EQ(GameKeyCodeFromSdl(c.sc, c.sym), c.code) << SDL_GetScancodeName(c.sc);
  }
}

// Typed text is decoded from UTF-8 into 8-bit codes: h, e-acute (0xE9) and '!' arrive in order,
// while the euro sign is dropped. Backspace and Return then queue 8 and 13 behind the text, the
// queue returns 0 once empty, and Return also counts as a key hit.
TEST_F(SdlBackend, TypedTextAndControlKeysFillTheCharacterQueue) {
  PushText("h\xc3\xa9!");               // UTF-8 for h, e-acute, !
  PushText("\xe2\x82\xac");             // the euro sign has no 8-bit code: dropped
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN);
  EXPECT_EQ(NextTypedChar(), 'h');
  EXPECT_EQ(NextTypedChar(), 0xE9);
  EXPECT_EQ(NextTypedChar(), '!');
  EXPECT_EQ(NextTypedChar(), 8);
  EXPECT_EQ(NextTypedChar(), 13);
  EXPECT_EQ(NextTypedChar(), 0);
  EXPECT_EQ(KeyHitCount(13), 1);
}

// The fixture opens full screen, so a single Alt+Return must switch to a window. Alt still reaches
// the game as code 164, but the Return gives neither a hit nor a typed character.
TEST_F(SdlBackend, AltReturnTogglesFullScreenWithoutReachingTheGame) {
  ASSERT_TRUE(platform->Fullscreen());
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  EXPECT_EQ(KeyHitCount(164), 1);
  EXPECT_EQ(KeyHitCount(13), 0);
  EXPECT_EQ(NextTypedChar(), 0);
  EXPECT_FALSE(platform->Fullscreen());
}

// The engine numbers the right button 2 and the middle button 3, the reverse of SDL's constants.
// The right button, pressed and released, is up but still counts one hit.
TEST_F(SdlBackend, MouseButtonsAndFocusLoss) {
  PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
  PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
  PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT);
  PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE);
  EXPECT_EQ(IsMouseDown(1), 1);
  EXPECT_EQ(IsMouseDown(2), 0);
  EXPECT_EQ(MouseHitCount(2), 1);
  EXPECT_EQ(MouseHitCount(3), 1);

  PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a);
  // Losing focus clears held keys and buttons, and also discards hits not yet read: the left
  // button's press was never queried and now reads 0.
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_EQ(IsMouseDown(1), 0);
  EXPECT_EQ(MouseHitCount(1), 0);
  EXPECT_EQ(IsKeyDown('A'), 0);
  EXPECT_EQ(KeyHitCount('A'), 0);
}

TEST_F(SdlBackend, PointerPositionsAreDisplayPixelsInsideTheLetterbox) {
  // The platform's window id is not known here, so ids are tried in turn until SDL returns a
  // window.
  SDL_Window* window = SDL_GetWindowFromID(1);
  for (Uint32 id = 2; window == nullptr && id < 64; ++id) window = SDL_GetWindowFromID(id);
  ASSERT_NE(window, nullptr);
  SDL_Renderer* renderer = SDL_GetRenderer(window);
  ASSERT_NE(renderer, nullptr);
  int ww = 0, wh = 0;
  SDL_GetRendererOutputSize(renderer, &ww, &wh);
  // The display is shown at the largest whole scale that fits, centred.
  const int scale = std::max(1, std::min(ww / 640, wh / 480));
  const int left = (ww - 640 * scale) / 2, top = (wh - 480 * scale) / 2;

  auto move = [&](int x, int y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    // The event carries the real window's id so that the platform treats it as motion over its own
    // window.
    e.motion.windowID = SDL_GetWindowID(window);
    e.motion.x = x;
    e.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  };
  move(left + 100 * scale, top + 50 * scale);
  EXPECT_EQ(MouseXPos(), 100) << "window " << ww << "x" << wh;
  EXPECT_EQ(MouseYPos(), 50);
  move(left + 639 * scale, top + 479 * scale);
  EXPECT_EQ(MouseXPos(), 639);
  EXPECT_EQ(MouseYPos(), 479);
  // Bars exist only when the output is wider than the scaled display. A position over a bar leaves
  // the last inside position, 639 by 479, unchanged.
  if (left > 0) {
    move(left - 1, top + 10 * scale);  // over the bar: the last position inside stays
    EXPECT_EQ(MouseXPos(), 639);
    EXPECT_EQ(MouseYPos(), 479);
  }
}

// Sets a virtual joystick's inputs and lets SDL see them.
struct VirtualPad {
  // Stays null and -1 when attaching or opening fails. The destructor closes the joystick before
  // detaching the virtual device.
  SDL_Joystick* joystick = nullptr;
  int index = -1;
  VirtualPad(SDL_JoystickType type, int axes, int buttons, int hats) {
    index = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
    if (index >= 0) joystick = SDL_JoystickOpen(index);
  }
  ~VirtualPad() {
    if (joystick) SDL_JoystickClose(joystick);
    if (index >= 0) SDL_JoystickDetachVirtual(index);
  }
};

TEST_F(SdlBackend, RawVirtualJoystickDrivesAxesHatAndButtons) {
  // The test counts joypads and expects exactly one, so a real device makes it meaningless.
  if (platform->JoystickIdCount() != 0) GTEST_SKIP() << "a real joystick is plugged in";
  // The unknown type keeps SDL from treating the pad as a game controller, so raw axes, hat and
  // buttons are read as they are.
  VirtualPad pad(SDL_JOYSTICK_TYPE_UNKNOWN, 6, 8, 1);
  ASSERT_NE(pad.joystick, nullptr) << SDL_GetError();
  ASSERT_FALSE(SDL_IsGameController(pad.index));

  EXPECT_EQ(CountJoypads(), 1);
  SDL_JoystickSetVirtualAxis(pad.joystick, 0, -32768);
  SDL_JoystickSetVirtualAxis(pad.joystick, 1, 32767);
  SDL_JoystickSetVirtualAxis(pad.joystick, 5, 0);
  // Axes scale to -1..1: -32768 reads -1 and 32767 reads 1. 0 is checked only to within 1e-4, not
  // exactly.
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_X), -1.0f);
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_Y), 1.0f);
  EXPECT_NEAR(JoyAxis(0, JOY_V), 0.0f, 1e-4);
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_HAT), -1.0f);  // centred

  SDL_JoystickSetVirtualHat(pad.joystick, 0, SDL_HAT_RIGHTUP);
  // The hat reads as a fraction of a turn and -1 when centred: right-up is 0.125 and left is 0.75.
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_HAT), 0.125f);
  SDL_JoystickSetVirtualHat(pad.joystick, 0, SDL_HAT_LEFT);
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_HAT), 0.75f);
  SDL_JoystickSetVirtualHat(pad.joystick, 0, SDL_HAT_CENTERED);
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_HAT), -1.0f);

  SDL_JoystickSetVirtualButton(pad.joystick, 3, SDL_PRESSED);
  EXPECT_EQ(IsJoyButtonDown(3, 0), 1);
  // Reading a hit count consumes it, so a second read gives 0 until a release and a fresh press
  // add a new hit.
  EXPECT_EQ(JoyButtonHitCount(3, 0), 1);
  EXPECT_EQ(JoyButtonHitCount(3, 0), 0);
  SDL_JoystickSetVirtualButton(pad.joystick, 3, SDL_RELEASED);
  EXPECT_EQ(IsJoyButtonDown(3, 0), 0);
  SDL_JoystickSetVirtualButton(pad.joystick, 3, SDL_PRESSED);
  EXPECT_EQ(JoyButtonHitCount(3, 0), 1);
}

// A game-controller pad is read through SDL's controller layout. Left-stick y, right-stick x and
// right-stick y become JOY_Y, JOY_R and JOY_Z, and the left trigger becomes JOY_U.
TEST_F(SdlBackend, GameControllerSticksMapToTheDefaultAxes) {
  if (platform->JoystickIdCount() != 0) GTEST_SKIP() << "a real joystick is plugged in";
  VirtualPad pad(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
  ASSERT_NE(pad.joystick, nullptr) << SDL_GetError();
  ASSERT_TRUE(SDL_IsGameController(pad.index));

  // Read before any count: joypad 0 is the system's first joystick.
  SDL_JoystickSetVirtualAxis(pad.joystick, 0, 32767);  // left stick x
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_X), 1.0f);
  EXPECT_EQ(CountJoypads(), 1);

  struct Stick {
    int sdlAxis;  // in the virtual controller's layout: leftx, lefty, rightx, righty, triggers
    int axis;
  };
  for (const Stick& s : {Stick{1, JOY_Y}, Stick{2, JOY_R}, Stick{3, JOY_Z}}) {
    SDL_JoystickSetVirtualAxis(pad.joystick, s.sdlAxis, -32768);
    EXPECT_FLOAT_EQ(JoyAxis(0, s.axis), -1.0f) << "sdl axis " << s.sdlAxis;
  }
  SDL_JoystickSetVirtualAxis(pad.joystick, 4, 32767);  // left trigger fully in
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_U), 1.0f);

  // The direction pad is the hat: up and right together read 0.125.
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_HAT), -1.0f);
  SDL_JoystickSetVirtualButton(pad.joystick, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_PRESSED);
  SDL_JoystickSetVirtualButton(pad.joystick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_PRESSED);
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_HAT), 0.125f);
  // The direction-pad buttons feed only the hat and do not also show as held buttons.
  EXPECT_EQ(IsJoyButtonDown(SDL_CONTROLLER_BUTTON_DPAD_UP, 0), 0);  // not buttons as well

  // Face buttons count presses.
  SDL_JoystickSetVirtualButton(pad.joystick, SDL_CONTROLLER_BUTTON_B, SDL_PRESSED);
  EXPECT_EQ(JoyButtonHitCount(SDL_CONTROLLER_BUTTON_B, 0), 1);
  EXPECT_EQ(IsJoyButtonDown(SDL_CONTROLLER_BUTTON_B, 0), 1);
}

// After the pad is unplugged, its last axis and button values stay readable until CountJoypads
// rescans; then no joypad is left and the axis reads 0.
TEST_F(SdlBackend, UnpluggedJoystickKeepsItsLastValues) {
  if (platform->JoystickIdCount() != 0) GTEST_SKIP() << "a real joystick is plugged in";
  auto pad = std::make_unique<VirtualPad>(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 2, 0);
  ASSERT_NE(pad->joystick, nullptr);
  EXPECT_EQ(CountJoypads(), 1);
  SDL_JoystickSetVirtualAxis(pad->joystick, 0, 32767);
  SDL_JoystickSetVirtualButton(pad->joystick, 1, SDL_PRESSED);
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_X), 1.0f);
  // Destroying the VirtualPad closes and detaches the virtual joystick.
  pad.reset();
  EXPECT_FLOAT_EQ(JoyAxis(0, JOY_X), 1.0f);
  EXPECT_EQ(IsJoyButtonDown(1, 0), 1);
  EXPECT_EQ(CountJoypads(), 0);
  EXPECT_EQ(JoyAxis(0, JOY_X), 0.0f);
}

}  // namespace
