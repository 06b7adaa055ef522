// Bonuses: pick-ups that fall, lie, blink and vanish.
//
// The state the level loader sets up for placed items; behaviour and drawing
// come with the bonuses' own module, until then Draw and Update do nothing.
#pragma once

#include "objects/object_list.h"

class TBonus : public TObject {
 public:
  void Draw() override;
  void Update() override;

  int x = 0, y = 0;     // centre, play-field pixels
  float life = 0;       // remaining life; also the drawing alpha
  float fadeRate = 0;   // life lost per resting tick
  int fallSpeed = 0;    // pixels per tick while falling
  int kind = 0;         // 0..13, one per letter "A".."N"
};
