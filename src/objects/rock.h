// Rocks: the spinning enemies a level is won by clearing. A rock flies in
// straight lines, bounces off the scenery, and breaks into two smaller rocks
// when its hit points are shot away; the two smallest sizes just vanish.
// Each frame a rock writes its shape into the rock layer, where the player
// dies on it and shots hit it.
#pragma once

#include "world/object_list.h"

class TRock : public TObject {
 public:
  void Draw() override;
  void Update() override;

  float x = 0, y = 0;    // centre, play-field pixels
  float dx = 0, dy = 0;  // velocity, pixels per tick
  float scale = 0;       // drawing scale; also the size class
  float angle = 0;       // spin, degrees 0..360
  int flashTicks = 0;    // ticks left of the white hit flash
  float hitPoints = 0;   // the rock breaks at its next update once this is 0 or less
  int hitAngle = 0;      // heading of the last shot that hit it; the fragments fly along it

 private:
  void Break();
};

// A rock of size class 1 (largest) .. 4 (smallest) from the level script,
// appended to rocks. A size outside 1..4 leaves scale and hit points at 0.
TRock* NewRock(int x, int y, int dx, int dy, int size);

// The points the last hit on a rock of this scale is worth, and the picture
// that shows them (imgScores cell 0..3).
int RockValueClass(float scale);
int RockPoints(int valueClass);
