// Bonuses: pick-ups that fall, lie, blink and vanish.
//
// The state the level loader sets up for placed items; behaviour and drawing
// come with the bonuses' own module, until then Draw and Update do nothing.
#pragma once

#include "objects/object_list.h"

// Kinds, one per letter of the bonus pool ("A" = 0 .. "N" = 13).
enum : int {
  BONUS_WEAPON1 = 0,
  BONUS_WEAPON2,
  BONUS_WEAPON3,
  BONUS_WEAPON4,
  BONUS_FASTER,   // fire delay - 1
  BONUS_SLOWER,   // fire delay + 1
  BONUS_COIN,
  BONUS_SHIELD,
  BONUS_FREEZE,
  BONUS_BOMB,
  BONUS_REVERSE,
  BONUS_SLOW,
  BONUS_DEATH,
  BONUS_LIFE,
};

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
