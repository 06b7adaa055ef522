// Bouncers: glowing tiles that patrol left and right.
//
// The state the level loader sets up; behaviour and drawing come with the
// bouncers' own module, until then Draw and Update do nothing.
#pragma once

#include "objects/object_list.h"

class TBouncer : public TObject {
 public:
  void Draw() override;
  void Update() override;

  int x = 0, y = 0;  // centre, play-field pixels
  int speed = 0;     // pixels per tick; the sign is the direction
};

// A bouncer appended to bouncers.
TBouncer* NewBouncer(int x, int y, int speed);
