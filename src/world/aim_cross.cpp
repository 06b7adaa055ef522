/*
 * Draws the mouse cross-hair: two 15-pixel lines, 5 pixels thick, drawn additively at the pointer.
 * It leaves the blend mode additive, so later drawing must set its own.
 */
#include "world/aim_cross.h"

#include "engine/display.h"
#include "engine/input.h"

void DrawAimCross() {
  const auto mx = static_cast<float>(MouseXPos());
  const auto my = static_cast<float>(MouseYPos());
  SetDrawColour(255, 255, 255);
  SetDrawAlpha(0.75f);
  SetBlendMode(BLEND_ADD);
  SetLineThickness(5);
  DrawLineSeg(mx - 8, my, mx + 7, my, 0);
  DrawLineSeg(mx, my - 8, mx, my + 7, 0);
  SetLineThickness(1);
  SetDrawAlpha(1);
}
