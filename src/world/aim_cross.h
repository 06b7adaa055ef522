// The cross-hair of mouse aiming, drawn by the player in play and by the title
// screen as its pointer.
#pragma once

// The cross-hair at the pointer: white, additive, lines 5 pixels thick.
// Leaves thickness 1 and alpha 1.
void DrawAimCross();
