// The ending that follows the last level: the completion bonus, then a drifting
// star field, the Earth gliding into place and the closing story scrolling up,
// faded in at the start and out at the end.
#pragma once

// Adds 10000 points per life left (before the first frame, so the bonus counts
// even when the ending is skipped), then runs the 1550-frame sequence; Escape
// ends it after the frame on screen. Start-up must have run and the player must
// exist. Returns with the drawing origin at (0, 0), alpha 1, colour white, scale
// 1 and fontMain selected.
void PlayEnding();
