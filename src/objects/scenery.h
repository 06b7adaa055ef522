// Blocks, barriers and spikes: scenery a level adds on top of its image, one
// grid cell each. They only draw (and write their shape into the scenery
// layer); the drawing comes with their own module, until then Draw does nothing.
#pragma once

#include "objects/object_list.h"

enum : int {
  BLOCK_PLAIN = 1,    // can be shot away
  BLOCK_MARKED = 2,   // indestructible
  BLOCK_BARRIER = 4,  // indestructible, flickering
};

class TBlock : public TObject {
 public:
  TBlock(int col, int row, int kind) : col(col), row(row), kind(kind) {}
  void Draw() override;

  int col = 0, row = 0;  // grid cell, 1..30
  int kind = 0;          // BLOCK_*
};

class TSpike : public TObject {
 public:
  TSpike(int col, int row) : col(col), row(row) {}
  void Draw() override;

  int col = 0, row = 0;
};
