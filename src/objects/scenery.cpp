/*
 * Each frame, blocks and spikes draw at their grid cell, where column c and row r centre on 32c -
 * 16 and 16r - 8, and write their shape into the scenery layer tagged with themselves. Plain and
 * marked blocks share one image, barriers flicker additively, and spikes mirror left and right.
 */
#include "objects/scenery.h"

#include <cstdint>

#include "engine/clock.h"
#include "engine/collision.h"
#include "engine/display.h"
#include "world/assets.h"

namespace {

constexpr int kSceneryLayer = 1;

}  // namespace

void TBlock::Draw() {
  const auto cx = static_cast<float>(col * 32 - 16);
  const auto cy = static_cast<float>(row * 16 - 8);
  const std::uint32_t now = ClockNow();
  SetDrawColour(255, 255, 255);
  if (kind == BLOCK_PLAIN || kind == BLOCK_MARKED) {
    DrawImageFrame(imgBlock, cx, cy, 0);
    CollideSprite(imgBlock, cx, cy, 0, 0, kSceneryLayer, TagOf(this));
  }
  if (kind == BLOCK_MARKED) {
    // The phase moves with the cell, so neighbouring markers blink out of step.
    const std::uint32_t phase = now / 2 + static_cast<std::uint32_t>(col * 30 + row * 30);
    if (phase % 60 < 30) {
      SetDrawColour(255, 0, 0);
    } else {
      SetDrawColour(0, 0, 0);
    }
    // The 18 x 8 marker sits centred on the block's centre.
    FillRect(static_cast<float>(col * 32 - 25), static_cast<float>(row * 16 - 12), 18, 8);
    SetDrawColour(255, 255, 255);
  }
  if (kind == BLOCK_BARRIER) {
    SetBlendMode(BLEND_ADD);
    DrawImageFrame(imgBarrier, cx, cy, static_cast<int>(now / 50 % 2));
    SetBlendMode(BLEND_ALPHA);
    // The solid shape does not flicker.
    CollideSprite(imgBarrier, cx, cy, 0, 0, kSceneryLayer, TagOf(this));
  }
}

void TSpike::Draw() {
  // The row flips left and right about every 100 ms.
  const float flip = ClockNow() / 2 % 100 <= 50 ? 1.0f : -1.0f;
  const auto x = static_cast<float>(col * 32 - 16);
  // No -8 here, so the spikes stand at the cell's lower edge and reach into the cell below.
  const auto y = static_cast<float>(row * 16);
  SetDrawScale(flip, 1);
  SetDrawColour(255, 255, 255);
  DrawImageFrame(imgSpikes, x, y, 0);
  CollideSprite(imgSpikes, x, y, 0, 0, kSceneryLayer, TagOf(this));
  SetDrawScale(1, 1);
}
