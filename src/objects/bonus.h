// Bonuses: pick-ups that fall to the ground, lie there a while, blink and
// vanish. Touching one gives the player a weapon, a power-up, points, a life
// or death. Rocks that break drop them (DropBonus); the level script places
// fixed items, which never fade. Every bonus bursts into sparks when the
// level attempt is won or lost.
#pragma once

#include "world/object_list.h"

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

// The most lives an extra-life bonus can bring the player to.
inline constexpr int kMaxLives = 5;

class TBonus : public TObject {
 public:
  // Draws the tile (blinking once it is nearly gone) and darkens the light
  // under it; sets the drawing origin itself.
  void Draw() override;
  // One tick: fall, pick-up, the burst at the end of the attempt, fading.
  void Update() override;

  int x = 0, y = 0;     // centre, play-field pixels
  float life = 0;       // remaining life; also the drawing alpha
  float fadeRate = 0;   // life lost per resting tick (0: a placed item)
  int fallSpeed = 0;    // pixels per tick while falling; below 2 it rests
  int kind = 0;         // BONUS_*

 private:
  void Fall();
  void Apply();
};

// Drops one letter of bonusPool as a bonus at (x, y), where a rock broke: a
// letter drawn at random and removed from the pool, turned into a coin or into
// nothing where it would double what the player has or what already lies in
// the field. A blank (or a cancelled weapon) drops nothing but is used up.
void DropBonus(int x, int y);
