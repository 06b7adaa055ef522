// Polled input: keyboard, mouse and joypads.
//
// Nothing is delivered to the game: every query below first processes the
// events the platform has waiting, then answers from the state they left.
// Key codes are the game's codes 1-255 (letters 65-90, digits 48-57, F1-F12
// 112-123, cursor keys 37-40, ...; left/right Shift, Control and Alt are
// 160-165). Mouse buttons are 1 left, 2 right, 3 middle. Closing the window
// ends the program with exit code 0 (after the quit hook, if one is set).
#pragma once

#include <string>
#include <string_view>

// Clears every key, button, the typed-character queue and the joypad readings
// and count (the display does this when it opens).
void ResetInputState();

// Every key, button, typed character, pointer position and joypad reading the
// input holds, as one line of text, and the same put back: a recorded game
// starts its replay from the input its first frame found. Restoring is all or
// nothing; false, with the reason, for a line SaveInputState did not make.
std::string SaveInputState();
bool RestoreInputState(std::string_view text, std::string& error);

// Processes the platform's pending events now (every query below does this
// itself first).
void PumpInputEvents();

// Runs before the program ends because its window was closed (to stop audio
// and the like). Null for none.
void SetQuitHook(void (*hook)());

// ---- Keyboard ----

// Presses of the key since the last call for it or the last flush; resets the
// count to 0. Auto-repeat does not count. 0 for codes outside 0-255.
int KeyHitCount(int key);
// 1 while the key is held, else 0.
int IsKeyDown(int key);
// The next typed character (1-255) from a queue of at most 256; 0 when empty.
int NextTypedChar();
// Processes pending events, then forgets every key state and typed character.
void FlushKeyboard();
// Flushes the keyboard, then waits for key presses and returns the lowest code
// with a hit, consuming that one hit.
int WaitAnyKey();

// ---- Mouse ----

// The pointer in display pixels; the last position seen inside the display.
int MouseXPos();
int MouseYPos();
// Presses of the button since the last call for it or the last flush; resets it.
int MouseHitCount(int button);
int IsMouseDown(int button);
// Processes pending events, then forgets every button state and the wheel.
void FlushMouseButtons();
// Moves the pointer to display pixel (x, y); MouseXPos/MouseYPos report it at once.
void WarpMouse(int x, int y);
void ShowPointer();
void HidePointer();

// ---- Joypads ----

// Axis identifiers of JoyAxis, in the order of the control settings (1-11).
enum JoyAxisId : int {
  JOY_X = 1,
  JOY_Y,
  JOY_Z,
  JOY_R,
  JOY_U,
  JOY_V,
  JOY_YAW,
  JOY_PITCH,
  JOY_ROLL,
  JOY_HAT,
  JOY_WHEEL,
};

// Counts the joypads that answer now (at most 256) and numbers them 0, 1, ...
// in the system's order. Until the first count, joypad n is the system's
// joystick n.
int CountJoypads();
// Each call below reads the joypad afresh; joypads 0-15 can be read. A joypad
// that cannot be read keeps its last values (0 before any reading).
//
// X..V read -1..1; the hat reads the fraction of a clockwise turn from up
// (0.25 right) or -1 when centred; Yaw, Pitch, Roll and Wheel read 0. Unknown
// axes and ports read 0.
float JoyAxis(int port, int axis);
// 1 while button (0-31) is held.
int IsJoyButtonDown(int button, int port);
// Presses of button since the last call for it; resets it. Buttons and ports
// outside 0-15 give 0 and touch no count.
int JoyButtonHitCount(int button, int port);
