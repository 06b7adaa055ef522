/*
 * Each tick a rock ages its hit flash, moves unless the player's freeze timer runs, and reverses
 * each velocity component whose probe line ahead meets scenery. It is then pulled back inside the
 * 960 x 480 field if it escaped, spins by its horizontal speed, and breaks once its hit points
 * reach 0. Breaking spawns effects, takes it off its list and, above the smallest sizes, drops a
 * bonus and two smaller fragments. Draw writes its shape into the rock layer that shots probe.
 */
#include "objects/rock.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/clock.h"
#include "engine/collision.h"
#include "engine/degrees.h"
#include "engine/display.h"
#include "engine/stream.h"
#include "objects/bonus.h"
#include "objects/effects.h"
#include "objects/player.h"
#include "world/assets.h"
#include "world/game_state.h"
#include "world/sounds.h"

namespace {

constexpr int kSceneryLayer = 1;
constexpr int kRockLayer = 8;
constexpr float kFragmentSpeed = 5;
constexpr float kFragmentMinSpeed = 2;  // a slower fragment axis is sped up to this

// Reals in the diagnostic lines keep nine significant digits and their point.
void PrintRockLine(const char* format, double a, double b, double c = 0, double d = 0) {
  char line[160];
  std::snprintf(line, sizeof line, format, a, b, c, d);
  PrintLine(line);
}

bool Frozen() { return player && player->freezeTicks != 0; }

// A fragment's velocity component: at least 2 in its direction, 0 stays 0.
float FragmentAxis(double v) {
  auto f = static_cast<float>(v);
  // Example: 5 * sin(110) is about 4.70 and stays; 5 * cos(70) is about 1.71 and becomes 2,
  // keeping its sign.
  if (std::fabs(f) < kFragmentMinSpeed) f = kFragmentMinSpeed * static_cast<float>(Sign(f));
  return f;
}

}  // namespace

int RockValueClass(float scale) {
  // Each size gets its own class: scales 1.0, 0.8, 0.55 and 0.29 or 0.3 give 3, 2, 1 and 0, worth
  // 1000, 500, 250 and 100 points.
  if (scale > 0.9f) return 3;
  if (scale > 0.6f) return 2;
  if (scale > 0.4f) return 1;
  return 0;
}

int RockPoints(int valueClass) {
  static constexpr int kPoints[] = {100, 250, 500, 1000};
  return kPoints[valueClass];
}

void TRock::Update() {
  if (flashTicks != 0) --flashTicks;
  // Diameter and half of it in pixels: at scale 0.55, d = 60 and h = 30.
  const int d = static_cast<int>(scale * 110);
  const int h = static_cast<int>(d * 0.5);

  // Frozen rocks neither move nor bounce.
  if (!Frozen()) {
    // One-pixel lines at the leading edges, where the rock will be next tick.
    const int sx = Sign(dx);
    const int sy = Sign(dy);
    // Both probes use the position before the move, so a corner hit reverses both components; with
    // x = 100, h = 30 and dx = 3 the side line stands at x = 133, d pixels tall from y - 30.
    const bool side = !CollideRect(std::trunc(x + static_cast<float>(h * sx) + dx), std::trunc(y - static_cast<float>(h)),
                                   static_cast<float>(sx), static_cast<float>(d), kSceneryLayer, 0, nullptr)
                           .empty();
    const bool vertical = !CollideRect(std::trunc(x - static_cast<float>(h)), std::trunc(y + static_cast<float>(h * sy) + dy),
                                       static_cast<float>(d), static_cast<float>(sy), kSceneryLayer, 0, nullptr)
                               .empty();
    if (side) dx = -dx;
    if (vertical) dy = -dy;
    x += dx;
    y += dy;
  }

  // A fast rock can tunnel through thin scenery: put it back inside.
  if (x > 960 || x < 0 || y < 0 || y > 480) {
    PrintRockLine("Rock out of bounds: x=%#.9g y=%#.9g", x, y);
    // Example: x = 970 and h = 30 put the rock at 910 heading left.
    if (x > 940) {
      x = static_cast<float>(940 - h);
      dx = -dx;
    }
    if (x < 20) {
      x = static_cast<float>(h + 20);
      dx = -dx;
    }
    if (y < 20) {
      y = static_cast<float>(h + 20);
      dy = -dy;
    }
    if (y > 460) {
      y = static_cast<float>(460 - h);
      dy = -dy;
    }
  }

  angle += dx;
  if (angle < 0) angle += 360;

  if (hitPoints <= 0) Break();
}

void TRock::Break() {
  SpawnWave(x, y, scale, 1.0f, 0.01f / scale);
  // At scale 1 this gives 26 sparks and 12 debris pieces; at 0.29, 8 and 3.
  const int sparks = static_cast<int>(scale * 25) + 1;
  for (int i = 0; i < sparks; ++i) SpawnRandomSpark(x, y, -6.0 * scale, 6.0 * scale, -8.0 * scale, 6.0 * scale, 0.001f, 0.5, 1);
  const TChannel boom = PlaySoundOn(sndExplode);
  ChannelRate(boom, 0.5f / scale);  // small rocks sound higher
  PanStepped(boom, x);
  const int debris = static_cast<int>(scale * 12);
  for (int i = 0; i < debris; ++i) SpawnHitDebris(x, y, hitAngle);

  // Under the bomb the fragments fly back the way the rock came.
  double heading = hitAngle;
  // The reverse of the velocity, since motion runs along (sin, cos) of a heading.
  if (player && player->bombTicks != 0) heading = std::trunc(Atan2Deg(-dx, -dy));

  // With List() now null, a shot meeting the shape still left in the rock layer this frame skips
  // it.
  RemoveFromList();

  // The two smallest sizes leave nothing behind.
  if (scale <= 0.4f) return;
  // Fragments step down one size with fewer hit points than NewRock gives: 1.0 breaks into 0.8
  // with 6, 0.8 into 0.55 with 4, 0.55 into 0.3 with 2.
  float fragmentScale = 0.3f;
  float fragmentHitPoints = 2;
  if (scale > 0.7f) {
    fragmentScale = 0.55f;
    fragmentHitPoints = 4;
  }
  if (scale > 0.9f) {
    fragmentScale = 0.8f;
    fragmentHitPoints = 6;
  }
  DropBonus(static_cast<int>(x), static_cast<int>(y));
  // Two fragments, 20 degrees either side of the heading: at heading 90 both get dx of about 4.70,
  // and dy becomes 2 and -2 after FragmentAxis.
  for (int i = -1; i <= 1; i += 2) {
    auto fragment = std::make_unique<TRock>();
    fragment->x = x;
    fragment->y = y;
    fragment->dx = FragmentAxis(kFragmentSpeed * SinDeg(heading + 20 * i));
    fragment->dy = FragmentAxis(kFragmentSpeed * CosDeg(heading + 20 * i));
    fragment->scale = fragmentScale;
    fragment->hitPoints = fragmentHitPoints;
    PrintRockLine("new rock: x=%#.9g y=%#.9g dx=%#.9g dy=%#.9g", x, y, fragment->dx, fragment->dy);
    rocks.Append(std::move(fragment));
  }
}

void TRock::Draw() {
  SetDrawColour(255, 255, 200);
  SetDrawScale(scale, scale);
  SetDrawAlpha(1);
  // 25 frames a turn, and adding 720 keeps a negative angle positive: angle 100 gives frame 6.
  const int frame = static_cast<int>(std::fmod(angle + 720, 360.0f) / 14.4f);
  // Frozen rocks blink dark.
  if (Frozen() && static_cast<int>(ClockNow() % 250) < player->freezeTicks) SetDrawColour(100, 100, 50);
  DrawImageFrame(imgNewRock, x, y, frame);
  if (flashTicks != 0) {
    SetBlendMode(BLEND_ADD);
    DrawImageFrame(imgNewRock, x, y, frame);
    SetBlendMode(BLEND_ALPHA);
  }
  // The flare of a rock about to break.
  if (hitPoints <= 0) {
    SetBlendMode(BLEND_ADD);
    SetDrawScale(10 * scale, 10 * scale);
    SetDrawColour(255, 0, 0);
    DrawImageFrame(imgBullets, x, y, 2);
    SetDrawScale(7 * scale, 7 * scale);
    SetDrawRotation(angle + 25);
    SetDrawColour(255, 255, 0);
    DrawImageFrame(imgBullets, x, y, 2);
    SetBlendMode(BLEND_ALPHA);
    SetDrawScale(1, 1);
    SetDrawColour(255, 255, 255);
  }
  // Colour and scale are set back after the flare so the rock-layer shape uses the rock's own
  // scale.
  SetDrawColour(255, 255, 200);
  SetDrawScale(scale, scale);
  CollideSprite(imgNewRock, std::trunc(x), std::trunc(y), 0, 0, kRockLayer, TagOf(this));
  SetDrawScale(1, 1);
  SetDrawRotation(0);
}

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
