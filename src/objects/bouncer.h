// Bouncers: glowing tiles that patrol left and right at a fixed height. A
// bouncer turns round at anything solid, kills the player on contact (unless
// he is shielded) and swallows shots; it cannot be destroyed and does not
// count towards winning the level. Bouncers write nothing into the collision
// layers, so rocks, bonuses and the player's movement pass through them.
#pragma once

#include "world/object_list.h"

class TBouncer : public TObject {
 public:
  // Draws the tile facing its way, then a pulsing violet glow over it.
  void Draw() override;
  // One tick: contact with the player, turning, moving (not while frozen),
  // and keeping inside the field.
  void Update() override;

  int x = 0, y = 0;  // centre, play-field pixels
  int speed = 0;     // pixels per tick; the sign is the direction
};

// A bouncer appended to bouncers.
TBouncer* NewBouncer(int x, int y, int speed);
