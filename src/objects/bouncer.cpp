#include "objects/bouncer.h"

#include <memory>

#include "shell/game_state.h"

void TBouncer::Draw() {}

void TBouncer::Update() {}

TBouncer* NewBouncer(int x, int y, int speed) {
  auto b = std::make_unique<TBouncer>();
  b->x = x;
  b->y = y;
  b->speed = speed;
  return bouncers.Append(std::move(b));
}
