// Rocks: the spinning enemies a level is won by clearing.
//
// The state the play loop and the level loader use. Motion, bouncing, breaking
// and drawing come with the rocks' own module; until then Draw and Update do
// nothing.
#pragma once

#include "objects/object_list.h"

class TRock : public TObject {
 public:
  void Draw() override;
  void Update() override;

  float x = 0, y = 0;    // centre, play-field pixels
  float dx = 0, dy = 0;  // velocity, pixels per tick
  float scale = 0;       // drawing scale; also the size class
  float angle = 0;       // spin, degrees 0..360
  int flashTicks = 0;
  float hitPoints = 0;
  int hitAngle = 0;
};

// A rock of size class 1 (largest) .. 4 (smallest) from the level script,
// appended to rocks. A size outside 1..4 leaves scale and hit points at 0.
TRock* NewRock(int x, int y, int dx, int dy, int size);
