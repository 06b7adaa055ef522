// Polled input: keyboard, mouse and joypads.
#pragma once

// Clears every key, button and the typed-character queue (the display does
// this when it opens).
void ResetInputState();
