#include "objects/bouncer.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/clock.h"
#include "engine/collision.h"
#include "engine/display.h"
#include "objects/player.h"
#include "world/assets.h"
#include "world/game_state.h"
#include "world/light_map.h"
#include "world/sounds.h"

namespace {

constexpr int kSceneryLayer = 1;
// A bouncer that left the field is put back this far inside.
constexpr int kFieldLeft = 20, kBackFromLeft = 60;
constexpr int kFieldRight = 940, kBackFromRight = 900;

// While a freeze runs, frozen things blink dark for a share of every 250 ms
// that shrinks as the freeze runs out.
bool FrozenBlink() {
  return player && player->freezeTicks != 0 && static_cast<int>(ClockNow() % 250) < player->freezeTicks;
}

}  // namespace

void TBouncer::Update() {
  if (player && player->shieldTicks == 0 && std::abs(x - player->x) < 25 && std::abs(y - (player->y - 20)) < 50) {
    KillPlayer();
  }

  // Anything solid where it is about to be turns it round, frozen or not.
  if (!CollideRect(static_cast<float>(x - 16 + speed), static_cast<float>(y - 16), 33, 33, kSceneryLayer, 0, nullptr)
           .empty()) {
    speed = -speed;
    const TChannel bump = PlaySoundOn(sndWallHit);
    ChannelRate(bump, 0.5f);
    PanStepped(bump, static_cast<float>(x));
  }

  // Frozen, it stands still and does not glow.
  if (!player || player->freezeTicks == 0) {
    AddLight(x, y, 0, 0, 1000);
    x += speed;
  }

  if (x > kFieldRight) x = kBackFromRight;
  if (x < kFieldLeft) x = kBackFromLeft;
}

void TBouncer::Draw() {
  const bool dark = FrozenBlink();
  const auto fx = static_cast<float>(x);
  const auto fy = static_cast<float>(y);
  SetDrawScale(1, 1);
  SetDrawRotation(speed < 0 ? 0.0f : 180.0f);  // the picture faces left
  SetDrawAlpha(0.75f);
  if (dark) {
    SetDrawColour(100, 100, 100);
  } else {
    SetDrawColour(255, 255, 255);
  }
  DrawImageFrame(imgBouncer, fx, fy, 0);

  // The glow pulses from nothing to 0.45 in steps of 50 ms.
  SetDrawAlpha(static_cast<float>(ClockNow() / 50 % 10) * 0.05f);
  if (dark) {
    SetDrawColour(50, 30, 100);
  } else {
    SetDrawColour(125, 64, 255);
  }
  DrawImageFrame(imgBouncer, fx, fy, 0);

  SetDrawAlpha(1);
  SetDrawRotation(0);
  SetDrawColour(255, 255, 255);
}

TBouncer* NewBouncer(int x, int y, int speed) {
  auto b = std::make_unique<TBouncer>();
  b->x = x;
  b->y = y;
  b->speed = speed;
  return bouncers.Append(std::move(b));
}
