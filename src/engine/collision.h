// Collision layers: 32 layers of drawn shapes that later shapes are tested
// against, pixel by pixel, exactly where drawing puts them.
//
// Layers are addressed by bit masks (bit n = layer n). A shape is placed by
// the current drawing state (rotation, scale, origin) as DrawImageFrame or
// FillRect would place it, and covers the display pixels whose centres lie
// inside its quad; the play-field is wider than the display, so nothing is
// clipped to it. An image frame is solid where the frame pixel that the
// drawing would sample (nearest, clamped to the frame) has alpha >= 128; a
// rectangle is solid everywhere it covers.
#pragma once

#include <vector>

struct TImage;

// The tags of the shapes hit: layers from 0 to 31, and within a layer the
// newest shape first. A shape stored in two tested layers is reported twice;
// null tags are reported too. Empty when nothing was hit (no allocation then).
using CollisionTags = std::vector<void*>;

// Empties every layer whose bit is set in mask; mask 0 empties all 32.
void ClearCollisionLayers(int mask);

// Tests the frame placed as DrawImageFrame(image, x, y, frame) would place it
// against the layers of testMask, then stores it with tag in front of every
// layer of writeMask. A null image or a frame out of range tests and stores
// nothing. A stored frame is read in place: its pixels must stay (their
// contents may change) until its layers are cleared.
CollisionTags CollideSprite(TImage* image, float x, float y, int frame, int testMask, int writeMask, void* tag);

// The same for the rectangle FillRect(x, y, w, h) would fill.
CollisionTags CollideRect(float x, float y, float w, float h, int testMask, int writeMask, void* tag);
