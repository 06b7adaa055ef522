// Blocks, barriers and spikes: scenery a level adds on top of its image, one
// grid cell each (a spike row reaches into the cell below). They have no
// behaviour of their own: every frame they draw themselves and write their
// shape into the scenery layer, tagged with themselves, so that the player,
// rocks, shots, bonuses and bouncers meet them as solid ground. Shots read
// the tags to shoot plain blocks away; the player's landing reads them to die
// on spikes.
#pragma once

#include "world/object_list.h"

enum : int {
  BLOCK_PLAIN = 1,    // can be shot away
  BLOCK_MARKED = 2,   // indestructible, with a blinking marker
  BLOCK_BARRIER = 4,  // indestructible, flickering, drawn additively
};

class TBlock : public TObject {
 public:
  TBlock(int col, int row, int kind) : col(col), row(row), kind(kind) {}
  // Draws the block centred on its cell and writes it into the scenery layer.
  void Draw() override;

  int col = 0, row = 0;  // grid cell, 1..30
  int kind = 0;          // BLOCK_*
};

class TSpike : public TObject {
 public:
  TSpike(int col, int row) : col(col), row(row) {}
  // Draws the spike row over its cell and the one below, flipping it left and
  // right, and writes it into the scenery layer.
  void Draw() override;

  int col = 0, row = 0;
};
