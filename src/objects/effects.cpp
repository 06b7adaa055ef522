/*
 * Implements the particle effects declared with it. Each Update adds light to the light map, moves
 * and fades its particle, and removes it from its list once its life is spent. Each Draw sets
 * colour, blend, scale, rotation and alpha, then draws one cell of an image strip. The makers fill
 * in a new particle and append it to the effects list, which owns it from then on. Trails and
 * sparks check TrailsAndSparksOff on every draw and tick.
 */
#include "objects/effects.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "engine/degrees.h"
#include "engine/display.h"
#include "engine/random.h"
#include "world/assets.h"
#include "world/game_state.h"
#include "world/light_map.h"

namespace {

// Light is only added at points strictly inside this rectangle.
bool InsideField(float x, float y) { return x > 10 && x < 970 && y > 10 && y < 470; }

template <class T>
T* AppendEffect(std::unique_ptr<T> effect) {
  return effects.Append(std::move(effect));
}

}  // namespace

// Once the attempt is lost, trails and sparks show again even at the LOW effects level.
bool TrailsAndSparksOff() { return effectsLevel == EFFECTS_LOW && levelLost == 0; }

// ---- Trails and sparks ----

void TShotBlur::Draw() {
  // Update also removes these particles while they are switched off, so none of them waits out its
  // fade.
  if (TrailsAndSparksOff()) return;
  switch (style) {
    case BLUR_SHOT1: {
      const int rg = static_cast<int>(150 + 100 * alpha);
      SetDrawColour(rg, rg, static_cast<int>(50 + 50 * alpha));
      break;
    }
    case BLUR_SHOT2: SetDrawColour(128, 0, 0); break;
    case BLUR_SHOT3: SetDrawColour(125, 75, 0); break;
    default: SetDrawColour(red, green, blue); break;
  }
  // Style 3 trails take a new random rotation from 1 to 360 on every frame.
  SetDrawRotation(style == BLUR_SHOT3 ? static_cast<float>(RandomInt(1, 360)) : 180 - angle);
  SetBlendMode(BLEND_ADD);
  switch (style) {
    // At alpha 1 the scale is (1, 1); at alpha 0.5 it is (0.5, 2).
    case BLUR_SHOT1: SetDrawScale(alpha, 3 - 2 * alpha); break;  // narrows and lengthens as it fades
    case BLUR_SHOT2: SetDrawScale(alpha, alpha); break;
    case BLUR_SHOT3: SetDrawScale(1, 1); break;
    // Sparks scale their height with the fall speed up to a cap. With size 0.5, dy 1 gives a
    // height of 0.5, and dy 3 gives 1.
    default: SetDrawScale(size, std::fabs(dy) < 2 ? size * dy : 2 * size); break;
  }
  SetDrawAlpha(alpha);
  // Trails use cells 0 to 2 and sparks use cell 4; waves draw cell 3.
  DrawImageFrame(imgBullets, x, y, style - 1);
  SetDrawRotation(0);
  SetDrawScale(1, 1);
  SetDrawAlpha(1);
}

void TShotBlur::Update() {
  if (TrailsAndSparksOff()) {
    RemoveFromList();
    return;
  }
  // Life is reduced before the light is added, so even the first tick's light is already dimmed.
  alpha -= fade;
  if (InsideField(x, y)) {
    const int ix = static_cast<int>(x);
    const int iy = static_cast<int>(y);
    switch (style) {
      case BLUR_SHOT1: {
        // At alpha 0.75, red and green are 175 and blue is -12, truncated from -12.5.
        const int rg = static_cast<int>(100 + 100 * alpha);
        AddLight(ix, iy, rg, rg, static_cast<int>(-50 + 50 * alpha));
        break;
      }
      case BLUR_SHOT2: AddLight(ix, iy, 28, -50, -50); break;
      case BLUR_SHOT3: AddLight(ix, iy, 28, -50, 28); break;
      case BLUR_SPARK:
        // Spark light is relative to 128: a channel of 255 at alpha 1 adds 127, and a channel of
        // 100 removes 28.
        AddLight(ix, iy, static_cast<int>((red - 128) * alpha), static_cast<int>((green - 128) * alpha),
                 static_cast<int>((blue - 128) * alpha));
        break;
      default: break;
    }
  }
  if (style == BLUR_SPARK) {
    angle = static_cast<float>(Atan2Deg(dx, dy));
    // The bounce tests the next position, so a spark never steps past a wall.
    if (x + dx < 0 || x + dx > 960) dx = -dx;  // bounces off the side walls
    if (y + dy < 0) dy = -dy;                  // and off the top
    x += dx;
    y += dy;
    // Gravity is added after the move, so a new spark first travels at exactly its given velocity.
    dy += 0.05f;
  }
  if (alpha <= 0 || y > 520) RemoveFromList();
}

// ---- Waves ----

void TWave::Draw() {
  SetBlendMode(BLEND_ADD);
  SetDrawScale(scale, scale);
  SetDrawColour(255, 0, 0);
  SetDrawAlpha(alpha);
  DrawImageFrame(imgBullets, x, y, 3);
}

void TWave::Update() {
  // The light stays at full strength however far the wave has faded.
  AddLight(static_cast<int>(x), static_cast<int>(y), 500, -100, -100);
  scale += 0.05f;
  alpha -= fade;
  if (alpha <= 0) RemoveFromList();
}

// ---- Score pictures ----

void TScore::Draw() {
  SetDrawRotation(0);
  SetBlendMode(BLEND_ALPHA);
  // While alpha is at or above 0.5, the draw alpha asked for is 1 or more.
  SetDrawAlpha(2 * alpha);  // opaque for the first half of its life
  if (small == 1) {
    SetDrawScale(0.5f, 0.5f);
  } else {
    SetDrawScale(0.2f + scale, 0.2f + scale * alpha);
  }
  SetDrawColour(255, 255, 255);
  DrawImageFrame(imgScores, x, y, frame);
  SetBlendMode(BLEND_ADD);
  if (small == 0) DrawImageFrame(imgScores, x, y + 1, frame);  // glow
  SetDrawScale(1, 1);
  SetDrawAlpha(1);
}

// With the default fade of 0.01, a score lasts 100 ticks. It rises 100 pixels and its growth term
// goes from 0.1 to 1.1.
void TScore::Update() {
  alpha -= fade;
  scale += 0.01f;
  y -= 1;
  if (alpha <= 0) RemoveFromList();
}

// ---- Debris ----

void TDebris::Draw() {
  SetDrawColour(128, 64, 64);
  SetDrawScale(0.15f, 0.15f);
  SetDrawRotation(std::fmod((x + y) * 20, 360.0f));  // tumbles as it moves
  SetDrawAlpha(alpha);
  DrawImageFrame(imgNewRock, x, y, 0);
  SetDrawRotation(0);
  SetDrawAlpha(1);
  SetDrawScale(1, 1);
}

void TDebris::Update() {
  if (InsideField(x, y)) {
    AddLight(static_cast<int>(x), static_cast<int>(y), static_cast<int>(800 * alpha), static_cast<int>(200 * alpha),
             static_cast<int>(200 * alpha));
  }
  // Gravity here is five times that of sparks and is applied before the move.
  dy += 0.25f;
  x += dx;
  y += dy;
  alpha -= fade;
  // The test is strict, so debris still draws one last tick at alpha 0.
  if (alpha < 0) RemoveFromList();
}

// ---- Makers ----

TShotBlur* SpawnSpark(float x, float y, float vx, float vy, float fade, int red, int green, int blue, float size) {
  auto s = std::make_unique<TShotBlur>();
  s->x = x;
  s->y = y;
  s->alpha = 1;
  s->fade = fade;
  s->style = BLUR_SPARK;
  s->angle = static_cast<float>(Atan2Deg(vx, vy));
  s->dx = vx;
  s->dy = vy;
  s->red = red;
  s->green = green;
  s->blue = blue;
  s->size = size;
  return AppendEffect(std::move(s));
}

TShotBlur* SpawnRandomSpark(float x, float y, double vxLo, double vxHi, double vyLo, double vyHi, float fade,
                            double sizeLo, double sizeHi) {
  const auto vx = static_cast<float>(RandomReal(vxLo, vxHi));
  const auto vy = static_cast<float>(RandomReal(vyLo, vyHi));
  const int red = RandomInt(100, 255);
  const int green = RandomInt(50, 255);
  const int blue = RandomInt(100, 255);
  const auto size = static_cast<float>(RandomReal(sizeLo, sizeHi));
  return SpawnSpark(x, y, vx, vy, fade, red, green, blue, size);
}

TDebris* SpawnDebris(float x, float y, float dx, float dy, float alpha, float fade) {
  auto d = std::make_unique<TDebris>();
  d->x = x;
  d->y = y;
  d->dx = dx;
  d->dy = dy;
  d->alpha = alpha;
  d->fade = fade;
  return AppendEffect(std::move(d));
}

TDebris* SpawnHitDebris(float x, float y, int hitAngle) {
  const int offsetX = RandomInt(-20, 20);
  const double speedX = RandomReal(0, 5);
  const int offsetY = RandomInt(-20, 20);
  const double speedY = RandomReal(0, 8);
  const auto fade = static_cast<float>(RandomReal(0.01, 0.06));
  // With hitAngle 90 and both offsets 0, dx equals speedX and dy is about 0.
  return SpawnDebris(x, y, static_cast<float>(SinDeg(hitAngle + offsetX) * speedX),
                     static_cast<float>(CosDeg(hitAngle + offsetY) * speedY), 1.0f, fade);
}

TShotBlur* SpawnTrail(float x, float y, int kind, float angle) {
  auto t = std::make_unique<TShotBlur>();
  t->x = x;
  t->y = y;
  t->alpha = 1;
  // Kind 3 trails last 10 ticks; the others last 4.
  t->fade = kind == 3 ? 0.1f : 0.25f;
  t->style = kind;
  t->angle = angle;
  return AppendEffect(std::move(t));
}

TWave* SpawnWave(float x, float y, float scale, float alpha, float fade) {
  auto w = std::make_unique<TWave>();
  w->x = x;
  w->y = y;
  w->scale = scale;
  w->alpha = alpha;
  w->fade = fade;
  return AppendEffect(std::move(w));
}

TScore* SpawnScore(float x, float y, int frame, int small) {
  auto s = std::make_unique<TScore>();
  s->x = x;
  s->y = y;
  s->frame = frame;
  s->small = small;
  return AppendEffect(std::move(s));
}
