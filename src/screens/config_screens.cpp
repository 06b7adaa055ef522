#include "screens/config_screens.h"

#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "controls/controls.h"
#include "engine/clock.h"
#include "engine/degrees.h"
#include "engine/display.h"
#include "engine/font.h"
#include "engine/input.h"
#include "world/assets.h"
#include "world/game_state.h"

namespace {

constexpr int kEscape = 27;

// What a frame of a screen chose.
enum Selection : int {
  kLeave = -1,
  kNothing = 0,
  kChanged = 1,       // joypad screens: a setting changed (keyboard screens: row numbers from 1)
  kCaptureJump = 2,   // joypad screen: take the next joypad button for jump
  kCaptureFire = 3,   // ... for fire
};

constexpr std::string_view kReturnLine = "PRESS ESCAPE TO RETURN TO THE PREVIOUS SCREEN";

// Shows "config" as the current screen for as long as a screen runs.
class ShownAsConfig {
 public:
  ShownAsConfig() : before_(currentScreen) { currentScreen = "config"; }
  ~ShownAsConfig() { currentScreen = before_; }
  ShownAsConfig(const ShownAsConfig&) = delete;
  ShownAsConfig& operator=(const ShownAsConfig&) = delete;

 private:
  const char* before_;
};

void DrawText(std::string_view text, int x, int y) { DrawTextAt(text, static_cast<float>(x), static_cast<float>(y)); }

void DrawCentredOn(std::string_view text, int cx, int y) { DrawText(text, cx - TextPixelWidth(text) / 2, y); }

void DrawCentred(std::string_view text, int y) { DrawCentredOn(text, 320, y); }

void Fill(int x, int y, int w, int h) {
  FillRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h));
}

void White() { SetDrawColour(255, 255, 255); }
void Red() { SetDrawColour(255, 0, 0); }
void Blue() { SetDrawColour(0, 0, 255); }
void Navy() { SetDrawColour(0, 0, 128); }

bool PointerOver(int cx, int cy, int dx, int dy) {
  return std::abs(MouseXPos() - cx) < dx && std::abs(MouseYPos() - cy) < dy;
}

bool HeldOver(int button, int cx, int cy, int dx, int dy) {
  return IsMouseDown(button) != 0 && PointerOver(cx, cy, dx, dy);
}

// Every screen enters with the built-in font and a visible pointer (the menu
// may have hidden it for its cross-hair; these screens are worked by mouse).
void EnterScreen() {
  SelectFont(fontDefault);
  ShowPointer();
}

// The darkened title picture filling the screen, then the Escape poll of the
// frame: true when Escape was hit.
bool BeginFrame() {
  SetDrawAlpha(1.0f);
  SetDrawScale(4, 4);
  SetDrawColour(128, 128, 128);
  DrawImageFrame(imgTitleScreen, 320, 240, 0);
  White();
  SetDrawScale(1, 1);
  return KeyHitCount(kEscape) != 0;
}

void EndFrame() {
  PresentFrame(-1);
  ClearFrame();
}

// ---- Keyboard screens ----

// One key binding: the band of pointer heights that picks it, the bar lit
// while the pointer is in that band, and the line of text.
struct KeyRow {
  int bandCentre;
  int bandHalf;
  int barY;
  int barHeight;
  int textY;
  const char* label;
  int* key;
};

std::string_view KeyName(int code) { return code >= 0 && code < static_cast<int>(keyNames.size()) ? keyNames[code] : ""; }

void RunKeyboardScreen(std::string_view heading, std::span<const KeyRow> rows, int bottomY) {
  EnterScreen();
  int selection = kNothing;
  do {
    selection = BeginFrame() ? kLeave : kNothing;
    Red();
    const int my = MouseYPos();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const KeyRow& row = rows[i];
      if (std::abs(my - row.bandCentre) >= row.bandHalf) continue;
      Fill(0, row.barY, 640, row.barHeight);
      // A row click wins over Escape and over an earlier row.
      if (IsMouseDown(1) != 0) selection = static_cast<int>(i) + 1;
    }
    if (selection == kNothing) {
      FlushMouseButtons();
      FlushKeyboard();
    }

    White();
    DrawCentred(heading, 70);
    for (const KeyRow& row : rows) {
      DrawCentred(std::string(row.label) + std::string(KeyName(*row.key)), row.textY);
    }
    DrawCentred(selection > 0 ? "PRESS A KEY FOR THE SELECTED OPTION" : kReturnLine, bottomY);
    EndFrame();

    // The prompt stays on screen while the key is awaited; any key, Escape
    // included, becomes the binding.
    if (selection > 0) *rows[selection - 1].key = WaitAnyKey();
    // A button still held from the choice must not choose the row again.
    if (selection != kNothing) FlushMouseButtons();
  } while (selection != kLeave);
}

const KeyRow kMouseAimRows[] = {
    {155, 25, 130, 50, 150, "MOVE LEFT = ", &keyLeft},
    {205, 25, 180, 50, 200, "MOVE RIGHT = ", &keyRight},
    {255, 25, 230, 50, 250, "UP/JUMP = ", &keyUp},
};

const KeyRow kKeyboardRows[] = {
    {155, 15, 140, 30, 150, "MOVE LEFT = ", &keyLeft},   {185, 15, 170, 30, 180, "MOVE RIGHT = ", &keyRight},
    {215, 15, 200, 30, 210, "LOOK UP = ", &keyUp},       {245, 15, 230, 30, 240, "LOOK DOWN = ", &keyDown},
    {275, 15, 260, 30, 270, "JUMP = ", &keyJump},        {305, 15, 290, 30, 300, "FIRE (LOCK) = ", &keyFire},
};

// ---- Joypad screens ----

// One axis setting: which axis, +1 or -1, and the divisor.
struct AxisRow {
  int textY;
  const char* label;
  int* axis;
  int* invert;
  int* scale;
  bool vertical;  // read as the stick's Y
};

const AxisRow kStick1Rows[] = {
    {100, "Joy1X:", &joy1XAxis, &joy1XInvert, &joy1XScale, false},
    {140, "Joy1Y:", &joy1YAxis, &joy1YInvert, &joy1YScale, true},
};

const AxisRow kBothStickRows[] = {
    {100, "Joy1X:", &joy1XAxis, &joy1XInvert, &joy1XScale, false},
    {140, "Joy1Y:", &joy1YAxis, &joy1YInvert, &joy1YScale, true},
    {180, "Joy2X:", &joy2XAxis, &joy2XInvert, &joy2XScale, false},
    {220, "Joy2Y:", &joy2YAxis, &joy2YInvert, &joy2YScale, true},
};

struct ScaleChoice {
  int value;
  const char* text;
};
constexpr ScaleChoice kScaleChoices[] = {{1, "1"}, {100, "100"}, {255, "255"}};

// The preview's reading of an axis setting, as play reads it in the
// dual-analogue scheme: at most 50 pixels either way at full travel.
float PreviewOffset(const AxisRow& row) {
  constexpr double kGain = 50.0;
  const int axis = *row.axis;
  if (axis == JOY_HAT) {
    const double h = axisValues[JOY_HAT];
    if (h <= -1.0) return 0;  // centred
    return static_cast<float>((row.vertical ? -CosDeg(h * 360.0) : SinDeg(h * 360.0)) * kGain);
  }
  if (axis < 0 || axis >= kAxisCount) return 0;
  const float divisor = *row.scale != 0 ? static_cast<float>(*row.scale) : 1.0f;
  return static_cast<float>(axisValues[axis] / divisor * static_cast<float>(*row.invert) * kGain);
}

std::string_view AxisName(int axis) { return axis >= 0 && axis < kAxisCount ? axisNames[axis] : ""; }

// One box per joypad present, counted afresh; clicking one selects it.
void DrawJoypadRow() {
  Navy();
  Fill(0, 60, 640, 12);
  White();
  DrawText("Joypad#:", 20, 60);
  const int pads = CountJoypads();
  for (int i = 1; i <= pads; ++i) {
    if (i == joyPort + 1) {
      Red();
    } else {
      Blue();
    }
    Fill(40 * i + 50, 50, 30, 30);
    if (HeldOver(1, 40 * i + 65, 65, 15, 15)) joyPort = i - 1;
    White();
    DrawText(std::to_string(i - 1), 40 * i + 60, 60);
  }
}

// The axis selector, invert box and scale boxes of one setting. Returns the
// selection, which becomes kChanged when the axis or the inversion changed.
int DrawAxisRow(const AxisRow& row, int selection) {
  const int y = row.textY;
  Navy();
  Fill(0, y, 640, 12);
  White();
  DrawText(row.label, 20, y);

  // Left button: the next axis; right button: the previous one; 1-11 wrap round.
  const bool next = HeldOver(1, 130, y + 5, 40, 15);
  const bool previous = HeldOver(2, 130, y + 5, 40, 15);
  if (next || previous) {
    Red();
  } else {
    Blue();
  }
  Fill(90, y - 10, 80, 30);
  White();
  DrawCentredOn(AxisName(*row.axis), 130, y);
  if (previous) {
    *row.axis = *row.axis > JOY_X && *row.axis <= JOY_WHEEL ? *row.axis - 1 : JOY_WHEEL;
    selection = kChanged;
  } else if (next) {
    *row.axis = *row.axis >= JOY_X && *row.axis < JOY_WHEEL ? *row.axis + 1 : JOY_X;
    selection = kChanged;
  }

  DrawText("Invert:", 200, y);
  const bool invertHeld = HeldOver(1, 300, y + 5, 30, 15);
  if (invertHeld) {
    Red();
  } else {
    Blue();
  }
  Fill(270, y - 10, 60, 30);
  White();
  DrawCentredOn(*row.invert == 1 ? "NO" : "YES", 300, y);
  if (invertHeld) {
    // Flips what the box shows; a stray value read from the file (0, or one
    // that cannot be negated) becomes "not inverted" rather than sticking.
    *row.invert = *row.invert == 1 ? -1 : 1;
    selection = kChanged;
  }

  DrawText("Scale:", 360, y);
  for (int k = 0; k < 3; ++k) {
    const ScaleChoice& choice = kScaleChoices[k];
    if (*row.scale == choice.value) {
      Red();
    } else {
      Blue();
    }
    Fill(50 * k + 420, y - 10, 40, 30);
    // Takes effect at once, without the pause of the other boxes.
    if (HeldOver(1, 50 * k + 440, y + 5, 20, 15)) *row.scale = choice.value;
    White();
    DrawCentredOn(choice.text, 50 * k + 440, y);
  }
  return selection;
}

// One button box: shows "HIT BUTTON!" while held. Returns whether it is held.
bool DrawButtonBox(const char* label, int labelX, int cx, int button) {
  White();
  DrawText(label, labelX, 180);
  const bool held = HeldOver(1, cx, 185, 60, 15);
  if (held) {
    Red();
  } else {
    Blue();
  }
  Fill(cx - 60, 170, 120, 30);
  White();
  DrawCentredOn(held ? "HIT BUTTON!" : "Button " + std::to_string(button), cx, 180);
  return held;
}

int DrawButtonRow(int selection) {
  Navy();
  Fill(0, 180, 640, 12);
  const bool jump = DrawButtonBox("Jump:", 20, 150, joyJumpButton);
  const bool fire = DrawButtonBox("Fire:", 250, 380, joyFireButton);
  if (fire) return kCaptureFire;
  if (jump) return kCaptureJump;
  return selection;
}

void DrawSquare(float x0, float y0, float x1, float y1) {
  DrawLineSeg(x0, y0, x1, y0, 1);
  DrawLineSeg(x1, y0, x1, y1, 1);
  DrawLineSeg(x1, y1, x0, y1, 1);
  DrawLineSeg(x0, y1, x0, y0, 1);
}

// A stick's square with its centre mark and a dot where the stick points.
void DrawStick(int left, float dx, float dy) {
  White();
  DrawSquare(static_cast<float>(left), 280, static_cast<float>(left + 100), 380);
  Navy();
  Fill(left + 40, 320, 20, 20);
  Red();
  FillOval(static_cast<float>(left + 45) + dx, 325 + dy, 10, 10);
}

void DrawButtonLamp(int x, int button) {
  if (IsJoyButtonDown(button, joyPort) != 0) {
    Red();
  } else {
    Blue();
  }
  FillOval(static_cast<float>(x + 2), 307, 46, 46);
}

// What the selected joypad does now, read through the settings being edited.
void DrawPreview(std::span<const AxisRow> rows, bool dual) {
  PollJoyAxes();
  const float x1 = PreviewOffset(rows[0]);
  const float y1 = PreviewOffset(rows[1]);
  DrawStick(140, x1, y1);
  if (dual) {
    const float x2 = PreviewOffset(rows[2]);
    const float y2 = PreviewOffset(rows[3]);
    DrawStick(400, x2, y2);
    White();
    DrawCentredOn("movement", 190, 380);
    DrawCentredOn("aim/fire", 450, 380);
    return;
  }
  SetDrawColour(55, 55, 55);
  FillOval(350, 305, 50, 50);
  FillOval(450, 305, 50, 50);
  DrawButtonLamp(350, joyJumpButton);
  DrawButtonLamp(450, joyFireButton);
  White();
  DrawText("JUMP", 358, 324);
  DrawText("FIRE", 458, 324);
}

constexpr int kButtonsTried = 21;

// Waits for a joypad button and binds it; Escape keeps the old one. The frame
// on screen (with "HIT BUTTON!") is presented again on every pass, which paces
// the wait and keeps the display serviced.
void CaptureButton(int& setting) {
  // Presses made before the capture began (testing buttons on the preview,
  // say) are still counted; they must not answer it.
  for (int b = 0; b < kButtonsTried; ++b) JoyButtonHitCount(b, joyPort);
  for (;;) {
    int hit = -1;
    for (int b = 0; b < kButtonsTried; ++b) {
      if (JoyButtonHitCount(b, joyPort) > 0) hit = b;  // the highest of the pass wins
    }
    const bool escape = KeyHitCount(kEscape) != 0;
    if (hit >= 0) {
      setting = hit;
      break;
    }
    if (escape) break;
    PresentFrame(-1);
  }
  FlushKeyboard();
  // The mouse button that opened the capture may still be held over its box:
  // only a new click opens another.
  FlushMouseButtons();
}

constexpr int kNoJoypadFrames = 100;  // two seconds

void ShowNoJoypads() {
  White();
  DrawCentred("NO JOYPADS FOUND", 200);
  for (int i = 0; i < kNoJoypadFrames; ++i) PresentFrame(-1);
  ClearFrame();
}

void RunJoypadScreen(std::string_view heading, std::span<const AxisRow> rows, bool dual) {
  EnterScreen();
  if (CountJoypads() == 0) {
    ShowNoJoypads();
    return;
  }
  int selection = kNothing;
  do {
    const bool escape = BeginFrame();
    White();
    DrawCentred(heading, 15);
    DrawJoypadRow();
    selection = escape ? kLeave : kNothing;
    for (const AxisRow& row : rows) selection = DrawAxisRow(row, selection);
    if (!dual) selection = DrawButtonRow(selection);
    DrawPreview(rows, dual);
    if (selection <= kChanged) {
      White();
      DrawCentred(kReturnLine, 440);
    }
    PresentFrame(-1);
    if (selection == kCaptureJump) CaptureButton(joyJumpButton);
    if (selection == kCaptureFire) CaptureButton(joyFireButton);
    ClearFrame();
    // Holding a button over a selector or invert box repeats four times a second.
    if (selection == kChanged) SleepMillis(250);
  } while (selection != kLeave);
}

}  // namespace

void ConfigureMouseAimControls() {
  ShownAsConfig shown;
  RunKeyboardScreen("Configure controls for keys & mouse-aim.", kMouseAimRows, 350);
}

void ConfigureKeyboardControls() {
  ShownAsConfig shown;
  RunKeyboardScreen("Configure controls for keyboard only.", kKeyboardRows, 390);
}

void ConfigureJoypadControls() {
  ShownAsConfig shown;
  RunJoypadScreen("Configure controls for joypad.", kStick1Rows, false);
}

void ConfigureDualAnalogueControls() {
  ShownAsConfig shown;
  RunJoypadScreen("Configure controls for dual-analog.", kBothStickRows, true);
}

void RunConfigurationScreen(int scheme) {
  switch (scheme) {
    case SCHEME_KEYBOARD_MOUSE: ConfigureMouseAimControls(); break;
    case SCHEME_KEYBOARD_ONLY: ConfigureKeyboardControls(); break;
    case SCHEME_JOYPAD: ConfigureJoypadControls(); break;
    case SCHEME_DUAL_ANALOGUE: ConfigureDualAnalogueControls(); break;
    default: break;  // no such scheme: nothing to configure
  }
  // A key or button that ended the screen (or was pressed on the joypad
  // message) is spent: the title must not take it as its own Escape or click.
  FlushKeyboard();
  FlushMouseButtons();
}
