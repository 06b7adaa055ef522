#include "world/light_map.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "engine/display.h"
#include "engine/image.h"

int lightGrid[kLightColumns][kLightRows][3];
TImage* lightImage = nullptr;

namespace {

int Saturate(long long v) {
  return static_cast<int>(
      std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

int FadedSum(long long sum) {
  // sum / 5.05 truncated, in integers: 20 * sum / 101. The two agree for every
  // sum of five ints: a quotient that is not whole lies at least 1/101 from
  // the nearest whole number, far beyond the double division's rounding, and
  // a whole one (sum a multiple of 101) the division gives exactly or a hair
  // above, since the double nearest 5.05 lies just below it.
  return static_cast<int>(sum * 20 / 101);
}

void CreateLightMap() {
  if (lightImage == nullptr) {
    lightImage = CreateBlankSprite(kLightColumns, kLightRows, 1, IMG_DEFAULT);
    SetSpriteHandle(lightImage, 0, 0);
  }
  std::fill(&lightGrid[0][0][0], &lightGrid[0][0][0] + sizeof lightGrid / sizeof(int), 0);
  DiffuseLight();
}

void ClearInnerLight() {
  for (int i = 1; i <= kLightColumns - 2; ++i) {
    for (int j = 1; j <= kLightRows - 2; ++j) {
      for (int c = 0; c < 3; ++c) lightGrid[i][j][c] = 0;
    }
  }
}

void AddLight(int x, int y, int r, int g, int b) {
  const int i = x / kLightCellSize + 1;
  const int j = y / kLightCellSize + 1;
  if (i < 0 || i >= kLightColumns || j < 0 || j >= kLightRows) return;
  int* cell = lightGrid[i][j];
  cell[0] = Saturate(static_cast<long long>(cell[0]) + r);
  cell[1] = Saturate(static_cast<long long>(cell[1]) + g);
  cell[2] = Saturate(static_cast<long long>(cell[2]) + b);
}

void DiffuseLight() {
  TPixmap* pixels = LockSpritePixels(lightImage, 0, 1, 1);
  for (int j = 1; j <= kLightRows - 2; ++j) {
    std::uint32_t* row = pixels != nullptr ? pixels->pixels.data() + static_cast<std::size_t>(j) * pixels->pitch : nullptr;
    for (int i = 1; i <= kLightColumns - 2; ++i) {
      int* cell = lightGrid[i][j];
      for (int c = 0; c < 3; ++c) {
        const long long sum = static_cast<long long>(lightGrid[i - 1][j][c]) + lightGrid[i + 1][j][c] +
                              lightGrid[i][j - 1][c] + lightGrid[i][j + 1][c] + cell[c];
        cell[c] = FadedSum(sum);
      }
      if (pixels == nullptr) continue;
      const long long total = std::llabs(static_cast<long long>(cell[0]) + cell[1] + cell[2]);
      const auto a = static_cast<std::uint32_t>(std::min<long long>(total, 255) / 2);
      const auto r = static_cast<std::uint32_t>(std::clamp(cell[0], 0, 255));
      const auto g = static_cast<std::uint32_t>(std::clamp(cell[1], 0, 255));
      const auto b = static_cast<std::uint32_t>(std::clamp(cell[2], 0, 255));
      row[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  if (pixels != nullptr) UnlockSpritePixels(lightImage);
}

void DrawLightMap() {
  SetDrawColour(255, 255, 255);
  SetDrawRotation(0);
  SetDrawAlpha(1);
  SetDrawScale(10, 10);
  SetBlendMode(BLEND_ADD);
  DrawImageFrame(lightImage, -10, -10, 0);
  SetDrawScale(1, 1);
}
