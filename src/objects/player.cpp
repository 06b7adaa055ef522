#include "objects/player.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "controls/controls.h"
#include "engine/clock.h"
#include "engine/collision.h"
#include "engine/degrees.h"
#include "engine/display.h"
#include "objects/effects.h"
#include "objects/scenery.h"
#include "objects/shot.h"
#include "world/aim_cross.h"
#include "world/assets.h"
#include "world/game_state.h"
#include "world/light_map.h"
#include "world/sounds.h"

std::unique_ptr<TPlayer> player;

namespace {

GuardedInt guardedLives;

constexpr int kSceneryLayer = 1;
constexpr int kRockLayer = 8;
constexpr float kJumpSpeed = -7.0f;
constexpr float kMaxFall = 10.0f;
constexpr int kPadReach = 28;  // a player put this far beside a pad is out of its 25-pixel reach

// Legs strip frames.
constexpr int kStandLeft = 0, kStandRight = 15;
constexpr int kAirLeft = 7, kAirRight = 22;

CollisionTags Scenery(int x, int y, int w, int h) {
  return CollideRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h),
                     kSceneryLayer, 0, nullptr);
}
bool Hits(int x, int y, int w, int h) { return !Scenery(x, y, w, h).empty(); }

int TruncDy(float dy) { return static_cast<int>(dy); }

}  // namespace

int AimDirection(float aimAngle) { return static_cast<int>(std::fmod(aimAngle / 22.5f, 16.0f)); }

int HeldWeapon() { return player ? player->weapon : 0; }

void ReadPlayerControls() { ReadControls(player ? player->x : 0, player ? player->y : 0); }

void TPlayer::Update() {
  if (fireCooldown > 0) --fireCooldown;
  ReadPlayerControls();

  dx = static_cast<int>(inputMoveX);
  fireHeldTicks = inputFire != 0 ? fireHeldTicks + 1 : 0;
  if (reverseTicks != 0) dx = -dx;
  if (slowTicks != 0 && dx != 0) dx = static_cast<int>(dx * 0.5);

  const auto walkPhase = static_cast<int>(ClockNow() / 50 % 14);
  if (dx < 0) legFrame = walkPhase + 1;
  if (dx > 0) legFrame = walkPhase + 16;

  Move();

  aimAngle = static_cast<float>(inputAim);
  aimDir = AimDirection(aimAngle);

  if (inputFire != 0 && fireCooldown == 0) Fire();
  if (teleportsOn != 0) Teleport();

  if (shieldTicks == 0 && !CollideRect(static_cast<float>(x - 10), static_cast<float>(y - 40), 20, 30, kRockLayer, 0, nullptr).empty()) {
    KillPlayer();
  }

  // A shield cancels reversed and slowed walking.
  if (shieldTicks > 0) {
    --shieldTicks;
    reverseTicks = 0;
    slowTicks = 0;
  }
  for (int* timer : {&freezeTicks, &bombTicks, &reverseTicks, &slowTicks}) {
    if (*timer > 0) --*timer;
  }
}

// Walls and steps, gravity, landing, ceilings, the legs' standing and
// airborne frames, the jump, then the move itself.
void TPlayer::Move() {
  // Walls: a step of 2 pixels is climbed, anything higher stops him.
  if (dx != 0) {
    facing = dx > 0 ? 1 : -1;
    if (Hits(x - 20 + dx, y - 50 + TruncDy(dy), 40, 68)) {
      if (!Hits(x - 20 + dx, y - 52 + TruncDy(dy), 40, 68)) {
        y -= 2;
      } else {
        dx = 0;
      }
    }
  }

  // Gravity: a jump released early falls back sooner.
  dy += dy < 0 && inputJump == 0 ? 0.5f : 0.25f;
  if (dy > kMaxFall) dy = kMaxFall;

  bool moveY = true;
  if (TruncDy(dy) > 0) {
    const CollisionTags below = Scenery(x - 20 + dx, y - 50 + TruncDy(dy), 40, 68);
    if (!below.empty()) {
      for (void* tag : below) {
        if (TagAs<TSpike>(tag) != nullptr) KillPlayer();  // spikes kill even through a shield
      }
      // A hard landing puts the feet on a 16-pixel row line, then lifts him
      // out of the ground where that line lies inside it.
      if (dy > 2.0f) {
        y = (y / 16 + 1) * 16 - 2;
        for (int i = 0; i < 7 && Hits(x - 20, y - 50, 40, 68); ++i) y -= 2;
        const TChannel thud = PlaySoundOn(sndWallHit);
        ChannelRate(thud, 0.25f);
        PanSmooth(thud, static_cast<float>(x));
      }
      dy = 0;
    }
  } else if (dy < 0) {
    // Head against a ceiling: the rise ends here.
    if (Hits(x - 20 + dx, static_cast<int>(static_cast<float>(y - 50) + dy), 40, 68)) {
      moveY = false;
      dy = 0.25f;
    }
  }

  if (TruncDy(dy) != 0 || !Hits(x - 20 + dx, y - 50 + TruncDy(dy), 40, 70)) {
    legFrame = facing > 0 ? kAirRight : kAirLeft;
  } else if (dx == 0) {
    legFrame = facing > 0 ? kStandRight : kStandLeft;
  }

  // Jumps start only from the ground.
  if (inputJump != 0 && legFrame != kAirRight && legFrame != kAirLeft && Hits(x - 20, y - 49, 40, 69)) dy = kJumpSpeed;

  x += dx;
  if (moveY) y = static_cast<int>(static_cast<float>(y) + dy);
}

void TPlayer::Fire() {
  spreadOffset += 20;
  if (spreadOffset > 20) spreadOffset = -20;  // 20, -20, 0, 20, ...

  float heading = 180.0f - static_cast<float>(aimDir) * 22.5f;
  const auto sx = static_cast<float>(x + 20 * SinDeg(heading));
  const auto sy = static_cast<float>((y - 21) + 20 * CosDeg(heading));
  int kind = SHOT_STANDARD;
  TChannel bang;
  switch (weapon) {
    case 2:
      // The spread gun fans out once the trigger has been held a while.
      if (fireHeldTicks > 25) heading += static_cast<float>(spreadOffset);
      bang = PlaySoundOn(sndShot1);
      break;
    case 3:
      kind = SHOT_SHORT;
      bang = PlaySoundOn(sndShot1);
      ChannelRate(bang, 2.5f);
      break;
    case 4:
      kind = SHOT_HOMING;
      bang = PlaySoundOn(sndShot2);
      ChannelRate(bang, 0.5f);
      break;
    default:
      bang = PlaySoundOn(sndShot1);
      break;
  }
  PanSmooth(bang, static_cast<float>(x));
  NewShot(sx, sy, heading, kind);

  fireCooldown = fireDelay;
  if (weapon == 4) fireCooldown = fireDelay + 2;
  if (weapon == 3) fireCooldown = 2;
}

// Standing at one pad sends him beside the other, on the side he was walking
// to; the second test runs from wherever the first one left him.
void TPlayer::Teleport() {
  auto hop = [this](const FieldPoint& from, const FieldPoint& to) {
    if (std::fabs(from.x - static_cast<float>(x)) >= 25 || std::fabs(from.y - static_cast<float>(y - 20)) >= 50) return;
    AddLight(static_cast<int>(from.x), static_cast<int>(from.y), 30000, 0, 0);
    AddLight(static_cast<int>(to.x), static_cast<int>(to.y), 0, 0, 30000);
    if (from.x == static_cast<float>(x)) x += 1;
    const int side = dx != 0 ? Sign(dx) : Sign(from.x - static_cast<float>(x));
    x = static_cast<int>(to.x + static_cast<float>(side * kPadReach));
    y = static_cast<int>(to.y - 8);
    PlaySoundOn(sndTeleport);
  };
  hop(teleportA, teleportB);
  hop(teleportB, teleportA);
}

void TPlayer::DrawFigure(int recoil) const {
  DrawImageFrame(imgLegs, static_cast<float>(x), static_cast<float>(y), legFrame);
  const double kick = 180.0 - aimAngle;  // the head recoils against the aim
  DrawImageFrame(imgHeads, static_cast<float>(x + playerFrameOffsets[aimDir & 15] - recoil * SinDeg(kick)),
                 static_cast<float>((y - 20) - recoil * CosDeg(kick)), aimDir);
}

// The slowed explosion, a second one and the death cry start again whenever
// the slowed one has ended and nothing else took its channel; the figure
// fades out in a shower of sparks.
void TPlayer::DrawDying() {
  if (ChannelIsPlaying(lastSoundChannel) == 0) {
    lastSoundChannel = PlaySoundOn(sndExplode);
    PlaySoundOn(sndExplode);
    PlaySoundOn(sndDie);
    ChannelRate(lastSoundChannel, 0.3f);
    PanSmooth(lastSoundChannel, static_cast<float>(x));
  }
  SetDrawColour(255, 255, 255);
  SetDrawAlpha(1.0f - static_cast<float>(endCounter) * 0.01f);
  DrawFigure(fireCooldown > fireDelay - 2 ? 2 : 0);
  SetDrawAlpha(1);
  if (endCounter < 100) {
    for (int i = 0; i < 4; ++i) {
      SpawnRandomSpark(static_cast<float>(x), static_cast<float>(y - 30), -6, 6, -8, 2, 0.001f, 0.5, 1);
    }
  }
}

void TPlayer::Draw() {
  SetDrawColour(255, 255, 255);
  SetDrawScale(1, 1);
  SetDrawRotation(0);
  const int recoil = fireCooldown > fireDelay - 2 ? 2 : 0;
  if (reverseTicks != 0 && static_cast<int>(ClockNow() % 500) < reverseTicks) SetDrawColour(100, 100, 100);

  if (levelLost == 0) {
    DrawFigure(recoil);
    if (shieldTicks != 0 && static_cast<int>(ClockNow() % 250) < shieldTicks) {
      SetDrawScale(1.05f, 1.05f);
      SetBlendMode(BLEND_ADD);
      DrawFigure(recoil);
      SetDrawScale(1, 1);
    }
  } else {
    DrawDying();
  }

  // The cross-hair of mouse aiming, in display pixels.
  if (controlScheme == 1) {
    SetDrawOrigin(0, 0);
    DrawAimCross();
    SetDrawOrigin(static_cast<float>(scrollX), static_cast<float>(slideY));
  }

  // The teleporter pads spin about their upright axis, grey on their backs.
  if (teleportsOn != 0) {
    const double t = ClockMillis() / 2;
    auto pad = [](const FieldPoint& at, double turn, int frame) {
      const int grey = turn >= 0 ? 255 : 128;
      SetDrawColour(grey, grey, grey);
      SetDrawScale(static_cast<float>(turn), 1);
      DrawImageFrame(imgPowerups, at.x, at.y, frame);
    };
    pad(teleportA, SinDeg(t), 14);
    pad(teleportB, CosDeg(t), 15);
    SetDrawScale(1, 1);
    SetDrawColour(255, 255, 255);
  }
}

void SetLives(int lives) {
  guardedLives.Set(lives);
  if (player) player->lives = lives;
}

void AddLives(int delta) { SetLives(SaturatedSum(guardedLives.Trusted(), delta)); }

bool VerifyGuardedState() {
  bool ok = VerifyGuardedScore();
  if (player) ok = guardedLives.Repair(player->lives) && ok;
  return ok;
}
