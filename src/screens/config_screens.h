// The four control configuration screens, one per control scheme.
//
// Each is a mouse-driven frame loop over the title picture that changes the
// control settings in memory and returns when Escape is pressed; nothing is
// saved (the menu's SAVE button does that). While one shows, currentScreen
// reads "config". The screens draw in the blend mode they are entered with
// (the menu's additive one) and leave the built-in font selected.
#pragma once

// Keyboard & mouse-aim: the move left, move right and up/jump keys.
void ConfigureMouseAimControls();
// Keyboard only: move left/right, look up/down, jump and fire keys.
void ConfigureKeyboardControls();
// Standard joypad: joypad number, stick 1 axes, jump and fire buttons.
// Without a joypad it shows "NO JOYPADS FOUND" for two seconds and returns.
void ConfigureJoypadControls();
// Dual analogue: joypad number and the axes of both sticks; no joypad as above.
void ConfigureDualAnalogueControls();

// Runs the screen of the given control scheme (1-4); any other value does
// nothing.
void RunConfigurationScreen(int scheme);
