#include "objects/rock.h"

#include <memory>

#include "shell/game_state.h"

void TRock::Draw() {}

void TRock::Update() {}

TRock* NewRock(int x, int y, int dx, int dy, int size) {
  struct SizeClass {
    float scale;
    float hitPoints;
  };
  static constexpr SizeClass kSizes[] = {{1.0f, 10}, {0.8f, 8}, {0.55f, 6}, {0.29f, 4}};
  auto rock = std::make_unique<TRock>();
  rock->x = static_cast<float>(x);
  rock->y = static_cast<float>(y);
  rock->dx = static_cast<float>(dx);
  rock->dy = static_cast<float>(dy);
  if (size >= 1 && size <= 4) {
    rock->scale = kSizes[size - 1].scale;
    rock->hitPoints = kSizes[size - 1].hitPoints;
  }
  return rocks.Append(std::move(rock));
}
