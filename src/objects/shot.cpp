#include "objects/shot.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "engine/collision.h"
#include "engine/degrees.h"
#include "engine/display.h"
#include "engine/random.h"
#include "objects/bouncer.h"
#include "objects/effects.h"
#include "objects/rock.h"
#include "objects/scenery.h"
#include "world/assets.h"
#include "world/game_state.h"
#include "world/sounds.h"

namespace {

constexpr int kSceneryLayer = 1;
constexpr int kRockLayer = 8;
constexpr int kShortRangeTicks = 12;
constexpr int kHomingReach = 1000;  // rocks this far away or more are not chased

// The 5 x 5 box round the shot against the given layers.
CollisionTags Probe(float x, float y, int layer) {
  return CollideRect(std::trunc(x - 2), std::trunc(y - 2), 5, 5, layer, 0, nullptr);
}

// A red flash where the shot struck, drawn at once.
void HitFlash(float x, float y) {
  SetDrawColour(255, 0, 0);
  SetDrawScale(2, 2);
  SetDrawRotation(static_cast<float>(RandomInt(1, 360)));
  SetBlendMode(BLEND_ADD);
  DrawImageFrame(imgBullets, x, y, 2);
  SetBlendMode(BLEND_ALPHA);
  // Later shots of this tick test their boxes with the drawing placement, so
  // the flash must not leave it scaled and turned.
  SetDrawScale(1, 1);
  SetDrawRotation(0);
}

// A sound placed by the shot's x with its own volume: `inside` on and near the
// screen, and outside(|p|) once it sits fully on its side.
template <class Outside>
void PlaceShotSound(TChannel channel, float x, float inside, Outside outside) {
  const double p = ScreenPan(x);
  if (p > -1 && p < 1) {
    ChannelPan(channel, static_cast<float>(p));
    ChannelVolume(channel, inside);
  } else {
    ChannelPan(channel, p < 0 ? -1.0f : 1.0f);
    ChannelVolume(channel, static_cast<float>(outside(std::fabs(p))));
  }
}

}  // namespace

TShot* NewShot(float x, float y, float angle, int kind) {
  auto shot = std::make_unique<TShot>();
  shot->x = x;
  shot->y = y;
  shot->angle = angle;
  shot->kind = kind;
  return shots.Append(std::move(shot));
}

// The homing shot turns 3 degrees a tick towards the nearest rock; one whose
// target lies dead ahead still turns, so it weaves about the line to it.
void TShot::Steer() {
  if (angle < 0) angle += 360;
  int best = kHomingReach;
  bool found = false;
  int targetX = 0, targetY = 0;
  rocks.Walk<TRock>([&](TRock* r) {
    const int a = static_cast<int>(std::fabs(x - r->x));
    const int b = static_cast<int>(std::fabs(y - r->y));
    const int distance = static_cast<int>(std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b));
    if (distance < best) {
      best = distance;
      found = true;
      targetX = static_cast<int>(r->x);
      targetY = static_cast<int>(r->y);
    }
  });
  if (!found) return;
  const double t = std::trunc(Atan2Deg(x - targetX, y - targetY));
  if (SinDeg(t) * CosDeg(angle) - CosDeg(t) * SinDeg(angle) >= 0) {
    angle -= 3;
  } else {
    angle += 3;
  }
}

void TShot::HitRocks() {
  for (void* tag : Probe(x, y, kRockLayer)) {
    TRock* rock = TagAs<TRock>(tag);
    // A rock that broke earlier in this frame still has its shape in the
    // layer until the next frame; it is gone and takes no more hits.
    if (rock == nullptr || rock->List() == nullptr) continue;
    const bool wasWhole = rock->hitPoints > 0;
    rock->hitPoints -= 1.0f;
    if (rock->hitPoints <= 0) {
      // Only the hit that finishes the rock scores: a second shot striking it
      // in the same tick, before it breaks, earns nothing more.
      if (wasWhole) {
        const int value = RockValueClass(rock->scale);
        SpawnScore(rock->x, rock->y, value, 0);
        AddScore(RockPoints(value));
      }
    } else {
      const TChannel clink = PlaySoundOn(sndWallHit);
      ChannelRate(clink, 0.5f);
      PanSmooth(clink, x);
    }
    rock->flashTicks = 5;
    RemoveFromList();
    rock->hitAngle = static_cast<int>(angle);
    SpawnHitDebris(x, y, rock->hitAngle);
    HitFlash(x, y);
  }
}

void TShot::Update() {
  // A shot removed in one step still runs the later steps of this tick.
  SpawnTrail(x, y, kind, angle);

  if (kind == SHOT_HOMING) {
    Steer();
    x += 8 * static_cast<float>(SinDeg(angle));
    y += 8 * static_cast<float>(CosDeg(angle));
  } else {
    x += 16 * static_cast<float>(SinDeg(angle));
    y += 16 * static_cast<float>(CosDeg(angle));
  }

  HitRocks();

  // Plain blocks are shot away (the shape stays in the layer for this frame,
  // so the wall test below still sees it).
  const CollisionTags scenery = Probe(x, y, kSceneryLayer);
  for (void* tag : scenery) {
    TBlock* block = TagAs<TBlock>(tag);
    if (block == nullptr || block->kind != BLOCK_PLAIN || block->List() == nullptr) continue;
    block->RemoveFromList();
    RemoveFromList();
    const TChannel boom = PlaySoundOn(sndExplode);
    ChannelRate(boom, 2.0f);
    PlaceShotSound(boom, x, 0.5f, [](double p) { return 0.5 - (p - 1); });
    SpawnWave(static_cast<float>(block->col * 32 - 16), static_cast<float>(block->row * 16 - 8), 0.4f, 0.5f, 0.025f);
    for (int i = 0; i < 21; ++i) SpawnRandomSpark(x, y, -2, 2, -2, 2, 0.001f, 0.1, 0.6);
  }

  bool touchesBouncer = false;
  bouncers.Walk<TBouncer>([&](TBouncer* b) {
    if (std::fabs(static_cast<float>(b->x) - x) < 16 && std::fabs(static_cast<float>(b->y) - y) < 16) touchesBouncer = true;
  });

  if (!scenery.empty() || touchesBouncer) {
    const TChannel thud = PlaySoundOn(sndWallHit);
    ChannelRate(thud, touchesBouncer ? 0.75f : 0.5f);
    PlaceShotSound(thud, x, 0.25f, [](double p) { return 0.25 - p / 4; });
    if (!touchesBouncer) {
      for (int i = 0; i < 6; ++i) SpawnRandomSpark(x, y, -1, 1, -1, 1, 0.01f, 0.1, 0.6);
    }
    RemoveFromList();
    HitFlash(x, y);
  }

  // The short-range gun: its shots die after 12 ticks while it is held.
  if (HeldWeapon() == 3) {
    ++age;
    if (age >= kShortRangeTicks) RemoveFromList();
  }
}

void TShot::Draw() {
  static constexpr int kColours[4][3] = {{255, 255, 255}, {255, 255, 0}, {255, 0, 0}, {255, 125, 0}};
  const int k = kind >= 1 && kind <= 3 ? kind : 0;
  SetBlendMode(BLEND_ADD);
  SetDrawRotation(kind == SHOT_HOMING ? static_cast<float>(RandomInt(1, 360)) : 180 - angle);
  SetDrawColour(kColours[k][0], kColours[k][1], kColours[k][2]);
  SetDrawScale(1.2f, 1.2f);
  SetDrawAlpha(1);
  DrawImageFrame(imgBullets, x, y, kind - 1);
  if (kind == SHOT_HOMING) {
    SetDrawAlpha(0.75f);
    SetBlendMode(BLEND_ALPHA);
    SetDrawRotation(static_cast<float>(RandomInt(1, 360)));
    SetDrawScale(0.8f, 0.8f);
    DrawImageFrame(imgBullets, x, y, kind - 1);
    SetDrawRotation(static_cast<float>(RandomInt(1, 360)));
    SetDrawScale(0.5f, 0.5f);
    DrawImageFrame(imgBullets, x, y, kind - 1);
  }
  SetBlendMode(BLEND_ALPHA);
}
