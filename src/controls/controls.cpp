#include "controls/controls.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/degrees.h"
#include "engine/input.h"
#include "engine/stream.h"
#include "world/game_state.h"

int controlScheme = SCHEME_KEYBOARD_MOUSE;
int keyUp = 38;     // Cursor Up
int keyDown = 40;   // Cursor Down
int keyLeft = 37;   // Cursor Left
int keyRight = 39;  // Cursor Right
int keyFire = 90;   // Z
int keyJump = 88;   // X
int joyPort = 0;
int joy1XAxis = JOY_X, joy1XInvert = 1, joy1XScale = 1;
int joy1YAxis = JOY_Y, joy1YInvert = 1, joy1YScale = 1;
int joyJumpButton = 1;
int joyFireButton = 2;
int joy2XAxis = JOY_R, joy2XInvert = 1, joy2XScale = 1;
int joy2YAxis = JOY_Z, joy2YInvert = 1, joy2YScale = 1;

float inputMoveX = 0;
int inputJump = 0;
int inputFire = 0;
int inputAim = 0;

float axisValues[kAxisCount] = {};

const std::array<std::string_view, 5> schemeNames = {
    "null", "KEYBOARD & MOUSE-AIM", "KEYBOARD ONLY", "STANDARD JOYPAD", "DUAL ANALOGUE",
};

const std::array<std::string_view, kAxisCount> axisNames = {
    "null",  "JoyX",  "JoyY",   "JoyZ",     "JoyR",    "JoyU",
    "JoyV",  "JoyYaw", "JoyPitch", "JoyRoll", "JoyHat", "JoyWheel",
};

namespace {

constexpr std::array<std::string_view, 256> MakeKeyNames() {
  std::array<std::string_view, 256> n{};
  n[8] = "Backspace";
  n[9] = "Tab";
  n[12] = "Clear";
  n[13] = "Return/Enter";
  n[19] = "Pause";
  n[20] = "Caps Lock";
  n[27] = "Escape";
  n[32] = "Space";
  n[33] = "Page Up";
  n[34] = "Page Down";
  n[35] = "End";
  n[36] = "Home";
  n[37] = "Cursor Left";
  n[38] = "Cursor Up";
  n[39] = "Cursor Right";
  n[40] = "Cursor Down";
  n[41] = "Select";
  n[42] = "Print";
  n[43] = "Execute";
  n[44] = "Screen";
  n[45] = "Insert";
  n[46] = "Delete";
  n[47] = "Help";
  constexpr std::string_view digits = "0123456789";
  for (int i = 0; i < 10; ++i) n[48 + i] = digits.substr(i, 1);
  constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int i = 0; i < 26; ++i) n[65 + i] = letters.substr(i, 1);
  n[91] = "Left Sys Key";
  n[92] = "Right Sys Key";
  constexpr std::string_view numpad[] = {"Numpad 0", "Numpad 1", "Numpad 2", "Numpad 3", "Numpad 4",
                                         "Numpad 5", "Numpad 6", "Numpad 7", "Numpad 8", "Numpad 9"};
  for (int i = 0; i < 10; ++i) n[96 + i] = numpad[i];
  n[106] = "Numpad *";
  n[107] = "Numpad +";
  n[109] = "Numpad -";
  n[110] = "Numpad .";
  n[111] = "Numpad /";
  constexpr std::string_view functionKeys[] = {"F1", "F2", "F3", "F4", "F5", "F6",
                                               "F7", "F8", "F9", "F10", "F11", "F12"};
  for (int i = 0; i < 12; ++i) n[112 + i] = functionKeys[i];
  n[144] = "Num Lock";
  n[145] = "Scroll Lock";
  n[160] = "Left Shift";
  n[161] = "Right Shift";
  n[162] = "Left Control";
  n[163] = "Right Control";
  n[164] = "Left Alt";
  n[165] = "Right Alt";
  n[186] = ";";
  n[187] = "Equals";
  n[188] = ",";
  n[189] = "Minus";
  n[190] = ".";
  n[191] = "/";
  n[192] = "Quote";
  n[219] = "Open Bracket";
  n[220] = "\\";
  n[221] = "Close Bracket";
  n[222] = "#";
  return n;
}

}  // namespace

const std::array<std::string_view, 256> keyNames = MakeKeyNames();

namespace {

// ---- The controls file ----

// One setting of the controls file: where it lives and the range a loaded
// value must lie in.
struct Setting {
  int* value;
  int lo;
  int hi;
};

// The settings in file order.
const Setting kSettings[] = {
    {&controlScheme, SCHEME_KEYBOARD_MOUSE, SCHEME_DUAL_ANALOGUE},
    {&keyUp, 0, 255},
    {&keyDown, 0, 255},
    {&keyLeft, 0, 255},
    {&keyRight, 0, 255},
    {&keyFire, 0, 255},
    {&keyJump, 0, 255},
    {&joyPort, 0, 255},
    {&joy1XAxis, JOY_X, JOY_WHEEL},
    {&joy1XInvert, INT_MIN, INT_MAX},
    {&joy1XScale, INT_MIN, INT_MAX},
    {&joy1YAxis, JOY_X, JOY_WHEEL},
    {&joy1YInvert, INT_MIN, INT_MAX},
    {&joy1YScale, INT_MIN, INT_MAX},
    {&joyJumpButton, 0, 15},
    {&joyFireButton, 0, 15},
    {&joy2XAxis, JOY_X, JOY_WHEEL},
    {&joy2XInvert, INT_MIN, INT_MAX},
    {&joy2XScale, INT_MIN, INT_MAX},
    {&joy2YAxis, JOY_X, JOY_WHEEL},
    {&joy2YInvert, INT_MIN, INT_MAX},
    {&joy2YScale, INT_MIN, INT_MAX},
    {&effectsLevel, EFFECTS_LOW, EFFECTS_HIGH},
};
constexpr int kSettingCount = static_cast<int>(std::size(kSettings));
static_assert(kSettingCount == 23);

using SettingValues = std::array<int, kSettingCount>;

// The defaults are the initial values of the settings, taken here during
// static initialisation, before start-up can load or change any of them.
const SettingValues kDefaults = [] {
  SettingValues values{};
  for (int i = 0; i < kSettingCount; ++i) values[i] = *kSettings[i].value;
  return values;
}();

void ReportSaveFailure(const std::string& why, int error) {
  PrintLine("controls not saved: " + why + " (" + std::strerror(error) + "); the previous file is kept");
}

// ---- Reading the controls ----

// 372 + bearing of (x, y), truncated; always positive.
int AimValue(double y, double x) { return static_cast<int>(372.0 + Atan2Deg(y, x)); }

// Turns the aim 8 degrees away from target, which points opposite to the
// wanted direction; held, it settles into swinging +-8 around that direction.
void StepAim(int target) {
  inputAim += SinDeg(target - inputAim) >= 0 ? -8 : 8;
  if (inputAim < 0) inputAim += 360;
}

enum class Across : bool { X, Y };

// An axis setting read as a number with the given gain: the hat as a
// direction, any other axis scaled and inverted.
float AxisReading(int axis, int invert, int scale, Across across, float gain) {
  if (axis == JOY_HAT) {
    const double h = axisValues[JOY_HAT];
    if (h <= -1.0) return 0;  // centred
    const double turn = h * 360.0;
    return static_cast<float>((across == Across::X ? SinDeg(turn) : -CosDeg(turn)) * gain);
  }
  if (axis < 0 || axis >= kAxisCount) return 0;  // settings edited in memory are not range-checked
  // Deliberate: a scale of 0 reads as 1 rather than dividing by zero.
  const float divisor = scale != 0 ? static_cast<float>(scale) : 1.0f;
  return axisValues[axis] / divisor * static_cast<float>(invert) * gain;
}

int HorizontalKeys() { return IsKeyDown(keyRight) - IsKeyDown(keyLeft); }

void ReadKeyboardAndMouse(double px, double py) {
  inputMoveX = static_cast<float>(HorizontalKeys() * 5);
  inputJump = IsKeyDown(keyUp);
  inputFire = IsMouseDown(1);
  // Aim from 20 pixels above the player's position straight at the pointer.
  inputAim = AimValue(MouseXPos() - (px + scrollX), (py - 20) - MouseYPos());
}

void ReadKeyboardOnly() {
  const int h = HorizontalKeys();
  const int v = IsKeyDown(keyDown) - IsKeyDown(keyUp);
  inputMoveX = static_cast<float>(h * 5);
  inputJump = IsKeyDown(keyJump);
  inputFire = IsKeyDown(keyFire);
  // Fire holds the aim while walking; the look keys still turn it.
  const bool looking = IsKeyDown(keyUp) || IsKeyDown(keyDown);
  const bool walking = IsKeyDown(keyLeft) || IsKeyDown(keyRight);
  if (looking || (walking && !inputFire)) StepAim(AimValue(-h, v));
}

void ReadJoypad() {
  PollJoyAxes();
  constexpr float kGain = 5.0f;
  const float jx = AxisReading(joy1XAxis, joy1XInvert, joy1XScale, Across::X, kGain);
  const float jy = AxisReading(joy1YAxis, joy1YInvert, joy1YScale, Across::Y, kGain);
  if (std::fabs(jx) > 2.0f) inputMoveX = jx;  // dead zone: 0.4 of full travel at scale 1
  inputJump = IsJoyButtonDown(joyJumpButton, joyPort);
  inputFire = IsJoyButtonDown(joyFireButton, joyPort);
  // Fire locks the aim.
  if (!inputFire && (std::fabs(jx) > 1.0f || std::fabs(jy) > 1.0f)) StepAim(AimValue(-jx, jy));
}

void ReadDualAnalogue() {
  PollJoyAxes();
  constexpr float kGain = 50.0f;
  const float mx = AxisReading(joy1XAxis, joy1XInvert, joy1XScale, Across::X, kGain);
  const float my = AxisReading(joy1YAxis, joy1YInvert, joy1YScale, Across::Y, kGain);
  if (std::fabs(mx) > 2.0f) inputMoveX = mx;
  if (my < -30.0f) inputJump = 1;  // stick 1 pushed up by more than 0.6
  const float ax = AxisReading(joy2XAxis, joy2XInvert, joy2XScale, Across::X, kGain);
  const float ay = AxisReading(joy2YAxis, joy2YInvert, joy2YScale, Across::Y, kGain);
  // Stick 2 aims at once and fires while deflected beyond 0.3.
  if (std::fabs(ax) > 15.0f || std::fabs(ay) > 15.0f) {
    inputAim = AimValue(ax, -ay);
    inputFire = 1;
  }
}

}  // namespace

void PollJoyAxes() {
  axisValues[0] = 0;
  for (int axis = JOY_X; axis <= JOY_WHEEL; ++axis) axisValues[axis] = JoyAxis(joyPort, axis);
}

void ReadControls(double playerX, double playerY) {
  inputFire = 0;
  inputJump = 0;
  inputMoveX = 0;
  switch (controlScheme) {
    case SCHEME_KEYBOARD_MOUSE: ReadKeyboardAndMouse(playerX, playerY); break;
    case SCHEME_KEYBOARD_ONLY: ReadKeyboardOnly(); break;
    case SCHEME_JOYPAD: ReadJoypad(); break;
    case SCHEME_DUAL_ANALOGUE: ReadDualAnalogue(); break;
    default: break;  // no input
  }
  if (inputMoveX > 5.0f) inputMoveX = 5.0f;
  if (inputMoveX < -5.0f) inputMoveX = -5.0f;
}

void SetDefaultControls() {
  for (int i = 0; i < kSettingCount; ++i) *kSettings[i].value = kDefaults[i];
}

void LoadControls(std::string_view path) {
  TStream* in = OpenForReading(path);
  if (in == nullptr) return;  // first run, or not readable: the settings stay
  const bool complete = LoadControlsFrom(in);
  CloseStreamHandle(in);
  if (!complete) PrintLine(std::string(path) + " is too short; keeping the current controls");
}

bool LoadControlsFrom(TStream* in) {
  SettingValues values{};
  for (int& v : values) v = ReadInt32(in);
  // Deliberate: a short file changes nothing, rather than some of the settings.
  if (StreamFailed(in) != 0) return false;
  // Deliberate: a value outside its setting's range gets that setting's
  // default (an effects level outside 1-3 thus becomes HIGH), so that no
  // value can index outside a table.
  for (int i = 0; i < kSettingCount; ++i) {
    const Setting& s = kSettings[i];
    *s.value = (values[i] >= s.lo && values[i] <= s.hi) ? values[i] : kDefaults[i];
  }
  return true;
}

std::string ControlsFileBytes() {
  std::string bytes;
  for (const Setting& s : kSettings) {
    const auto v = static_cast<std::uint32_t>(*s.value);
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  return bytes;
}

bool SaveControls(std::string_view path) {
  // Deliberate: write a temporary file and rename it over the old one once it
  // is on the disk, so a failed save never damages it; failures are reported.
  const std::string target(path);
  const std::string temp = target + ".tmp";
  TStream* out = OpenTempForWriting(temp);
  if (out == nullptr) {
    const int error = errno;
    ReportSaveFailure("cannot create " + temp, error);
    return false;
  }
  WriteChars(out, ControlsFileBytes());
  const bool written = CloseStreamHandle(out) == 1;
  if (written && CommitFile(temp, target) == 1) return true;
  const int error = errno;
  DeleteFileAt(temp);
  ReportSaveFailure(written ? "cannot replace " + target : "cannot write " + temp, error);
  return false;
}
