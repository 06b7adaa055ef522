// The control settings, the four per-tick control values and the controls file.
//
// Whatever the scheme, the rest of the game sees only inputMoveX, inputJump,
// inputFire and inputAim, refreshed by ReadControls once per logic tick.
#pragma once

#include <array>
#include <string>
#include <string_view>

struct TStream;

// ---- Settings ----
// Saved in the controls file in the order declared here, followed by
// effectsLevel (declared in world/game_state.h).

enum : int {
  SCHEME_KEYBOARD_MOUSE = 1,  // keys move and jump, the mouse aims and fires
  SCHEME_KEYBOARD_ONLY = 2,   // keys move, jump, fire and turn the aim
  SCHEME_JOYPAD = 3,          // stick 1 moves and turns the aim, buttons jump and fire
  SCHEME_DUAL_ANALOGUE = 4,   // stick 1 moves and jumps, stick 2 aims and fires
};

extern int controlScheme;  // 1-4, see above

// Key codes 0-255 (0 = unbound).
extern int keyUp;     // scheme 1: jump; scheme 2: look up
extern int keyDown;   // scheme 2: look down
extern int keyLeft;   // schemes 1 and 2
extern int keyRight;  // schemes 1 and 2
extern int keyFire;   // scheme 2; holding it also locks the aim while walking
extern int keyJump;   // scheme 2

extern int joyPort;  // joypad number, 0 = the first one found

// Stick axes: an axis index 1-11 (axisNames), +1 or -1 to invert, and a
// divisor (1, 100 or 255) for pads whose axes read larger than -1..1.
extern int joy1XAxis, joy1XInvert, joy1XScale;  // stick 1 horizontal: movement
extern int joy1YAxis, joy1YInvert, joy1YScale;  // stick 1 vertical
extern int joyJumpButton;                       // 0-based button numbers, scheme 3
extern int joyFireButton;
extern int joy2XAxis, joy2XInvert, joy2XScale;  // stick 2 horizontal: scheme 4 aiming
extern int joy2YAxis, joy2YInvert, joy2YScale;  // stick 2 vertical

// ---- Tick outputs ----

extern float inputMoveX;  // horizontal movement request, -5..5, negative = left
extern int inputJump;     // 0/1
extern int inputFire;     // 0/1
// Aim as 372 + bearing in degrees (0 = straight up, clockwise); meaningful
// modulo 360. Kept between ticks and never reset, so schemes 2 and 3 can
// turn it gradually.
extern int inputAim;

// ---- Joypad axes ----

inline constexpr int kAxisCount = 12;
// Element 0 is always 0; 1-11 hold the selected joypad's axes X, Y, Z, R, U,
// V, Yaw, Pitch, Roll, Hat, Wheel as last read by PollJoyAxes. The hat reads
// -1 when centred, else the fraction of a clockwise turn from up.
extern float axisValues[kAxisCount];

// ---- Names shown by the menus ----

extern const std::array<std::string_view, 5> schemeNames;          // index 0 "null", then 1-4
extern const std::array<std::string_view, kAxisCount> axisNames;   // index 0 "null", then "JoyX".."JoyWheel"
extern const std::array<std::string_view, 256> keyNames;           // by key code; "" for codes without a name

// ---- Operations ----

inline constexpr std::string_view kControlsFile = "controls.dat";

// Reads the joypad joyPort into axisValues.
void PollJoyAxes();
// Computes the four tick outputs from the current input under controlScheme;
// mouse aiming aims from 20 pixels above the player's position (playerX,
// playerY, play-field pixels) at the pointer.
void ReadControls(double playerX, double playerY);
// Puts every setting, effectsLevel included, back to its default.
void SetDefaultControls();
// Reads the settings from the controls file. A missing or unreadable file
// changes nothing silently; a file shorter than its 23 values changes nothing
// and says so on standard output. A value outside its setting's range is
// replaced by that setting's default.
void LoadControls(std::string_view path = kControlsFile);
// Reads the settings from a controls file's bytes, as LoadControls does from
// the file, with the same range checks. False, changing nothing, when the
// bytes end before the 23 values.
bool LoadControlsFrom(TStream* in);
// The controls file's bytes for the settings as they stand: what SaveControls writes.
std::string ControlsFileBytes();
// Writes the settings to the controls file, replacing it only once the new
// one is safely on the disk. Returns true when saved; otherwise the old file
// stays as it was and one line on standard output says why.
bool SaveControls(std::string_view path = kControlsFile);
