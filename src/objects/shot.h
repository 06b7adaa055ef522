// Shots: the player's bullets. A shot flies straight (or, from the homing gun,
// steers towards the nearest rock), leaves a trail, takes a hit point from
// every rock it touches, shoots away plain blocks and dies on anything solid.
// The shot that finishes a rock awards its points.
#pragma once

#include "world/object_list.h"

enum : int {
  SHOT_STANDARD = 1,  // weapons 1 and 2
  SHOT_SHORT = 2,     // weapon 3: removed after 12 ticks while weapon 3 is held
  SHOT_HOMING = 3,    // weapon 4
};

class TShot : public TObject {
 public:
  void Draw() override;
  void Update() override;

  float x = 0, y = 0;
  float angle = 0;  // heading in degrees: moves by (sin, cos) times the speed
  int kind = 0;     // SHOT_*
  int age = 0;      // ticks counted while the player holds weapon 3

 private:
  void Steer();
  void HitRocks();
};

// A shot appended to shots.
TShot* NewShot(float x, float y, float angle, int kind);
