#include "objects/bonus.h"

#include <cstdint>
#include <cstdlib>

#include "engine/clock.h"
#include "engine/collision.h"
#include "engine/display.h"
#include "engine/random.h"
#include "objects/effects.h"
#include "objects/player.h"
#include "world/assets.h"
#include "world/game_state.h"
#include "world/light_map.h"
#include "world/sounds.h"

namespace {

constexpr int kSceneryLayer = 1;
constexpr int kMaxFallSpeed = 6;
constexpr int kPowerUpTicks = 250;
constexpr int kReverseTicks = 500;
constexpr int kCoinPoints = 250;
constexpr int kFastestFire = 5;
constexpr int kSlowestFire = 10;
constexpr float kGoneBelow = 0.2f;   // life at or below which a bonus is removed
constexpr float kBlinkBelow = 0.7f;  // life below which it blinks

// Starts a sound placed by the player's x.
TChannel PickUpSound(TSound* sound) {
  const TChannel channel = PlaySoundOn(sound);
  PanStepped(channel, static_cast<float>(player->x));
  return channel;
}
void PickUpSound(TSound* sound, float rate) { ChannelRate(PickUpSound(sound), rate); }

}  // namespace

// Falls while the box below is free, speeding up to 6 pixels a tick; blocked,
// it slows down again and closes the last gap, ticking when it is stopped at
// speed 2 (so a bonus dropped onto the ground at speed 1 settles silently).
// A bonus resting at speed 1 falls again as soon as its support goes.
void TBonus::Fall() {
  if (CollideRect(static_cast<float>(x - 14), static_cast<float>(y - 14 + fallSpeed), 28, 28, kSceneryLayer, 0, nullptr)
          .empty()) {
    y += fallSpeed;
    if (fallSpeed < kMaxFallSpeed) ++fallSpeed;
    return;
  }
  if (fallSpeed == 2) {
    const TChannel tick = PlaySoundOn(sndWallHit);
    ChannelRate(tick, 5.0f);
    PanStepped(tick, static_cast<float>(x));
  }
  fallSpeed = fallSpeed - 1 < 1 ? 1 : fallSpeed - 1;
}

void TBonus::Apply() {
  TPlayer& p = *player;
  switch (kind) {
    case BONUS_WEAPON1:
    case BONUS_WEAPON2:
    case BONUS_WEAPON3:
    case BONUS_WEAPON4:
      p.weapon = kind + 1;
      PickUpSound(sndGunLoad);
      break;
    case BONUS_FASTER:
      if (p.fireDelay > kFastestFire) --p.fireDelay;
      PickUpSound(sndGunLoad, 2.0f);
      break;
    case BONUS_SLOWER:
      if (p.fireDelay < kSlowestFire) ++p.fireDelay;
      PickUpSound(sndGunLoad, 0.5f);
      break;
    case BONUS_COIN:
      AddScore(kCoinPoints);
      SpawnScore(static_cast<float>(x), static_cast<float>(y - 20), 1, 1);
      PickUpSound(sndCoin);
      break;
    case BONUS_SHIELD:
    case BONUS_FREEZE:
    case BONUS_BOMB:
    case BONUS_REVERSE:
    case BONUS_SLOW: {
      int* timers[] = {&p.shieldTicks, &p.freezeTicks, &p.bombTicks, &p.reverseTicks, &p.slowTicks};
      *timers[kind - BONUS_SHIELD] = kind == BONUS_REVERSE ? kReverseTicks : kPowerUpTicks;
      // Each power-up sounds a little lower than the one before it.
      PickUpSound(sndPowerUp, 2.0f - static_cast<float>(kind) * 0.1f);
      break;
    }
    // A shield makes death and the extra life alike harmless and silent.
    case BONUS_DEATH:
      if (p.shieldTicks == 0) KillPlayer();
      break;
    case BONUS_LIFE:
      if (p.shieldTicks == 0) {
        if (p.lives < kMaxLives) AddLives(1);
        PickUpSound(sndOneUp);
      }
      break;
    default:
      break;
  }
}

void TBonus::Update() {
  Fall();

  // Picked up: the bonus leaves its list, but the steps below still run.
  if (player && std::abs(player->x - x) < 40 && std::abs(player->y - y) < 45) {
    Apply();
    RemoveFromList();
  }

  // The attempt is over: every bonus bursts.
  if (levelLost != 0 || rocks.IsEmpty()) {
    for (int i = 0; i < 11; ++i) {
      SpawnRandomSpark(static_cast<float>(x), static_cast<float>(y), -2, 2, -2, 2, 0.001f, 0.1, 0.6);
    }
    life = 0;
  }

  if (fallSpeed < 2) life -= fadeRate;
  if (life <= kGoneBelow) RemoveFromList();
}

void TBonus::Draw() {
  SetDrawOrigin(static_cast<float>(scrollX), static_cast<float>(slideY));
  SetDrawAlpha(life);
  SetDrawRotation(0);
  SetDrawScale(1, 1);
  const std::uint32_t now = ClockNow();
  const auto fx = static_cast<float>(x);
  const auto fy = static_cast<float>(y);
  // Nearly gone, it blinks.
  if (life > kBlinkBelow || now % 100 > 50) {
    DrawImageFrame(imgPowerups, fx, fy, kind);
    // A glow for part of every 400 ms, the longer the more life is left;
    // placed items glow faintly.
    if (static_cast<float>(now / 2 % 200) < life * 100) {
      if (fadeRate == 0) SetDrawAlpha(0.2f);
      SetBlendMode(BLEND_ADD);
      DrawImageFrame(imgPowerups, fx, fy, kind);
      SetBlendMode(BLEND_ALPHA);
    }
  }
  // Every bonus darkens the light under it.
  AddLight(x, y, -500, -500, -500);
  SetDrawAlpha(1);
}

void DropBonus(int x, int y) {
  int lying[16] = {};
  bonuses.Walk<TBonus>([&](TBonus* b) {
    if (b->kind >= 0 && b->kind < 16) ++lying[b->kind];
  });
  if (bonusPool.empty()) return;
  const int i = RandomInt(1, static_cast<int>(bonusPool.size()));
  int kind = static_cast<unsigned char>(bonusPool[i - 1]) - 'A';
  bonusPool.erase(static_cast<std::size_t>(i - 1), 1);

  // A weapon already lying becomes a coin; a weapon already held drops nothing.
  if (kind >= BONUS_WEAPON1 && kind <= BONUS_WEAPON4 && lying[kind] != 0) kind = BONUS_COIN;
  if (player && player->weapon == kind + 1) kind = -1;
  // Fire-rate letters that cannot change the rate turn into the other one.
  if (player && kind == BONUS_FASTER && player->fireDelay <= 5) kind = BONUS_SLOWER;
  if (player && kind == BONUS_SLOWER && player->fireDelay >= 10) kind = BONUS_FASTER;
  // A power-up already running or lying becomes a coin.
  if (player && kind >= BONUS_SHIELD && kind <= BONUS_SLOW) {
    const int running[] = {player->shieldTicks, player->freezeTicks, player->bombTicks, player->reverseTicks,
                           player->slowTicks};
    if (running[kind - BONUS_SHIELD] != 0 || lying[kind] != 0) kind = BONUS_COIN;
  }
  if (kind < 0 || kind > BONUS_LIFE) return;

  auto bonus = std::make_unique<TBonus>();
  bonus->x = x;
  bonus->y = y;
  bonus->fallSpeed = 1;
  bonus->life = 1.7f;
  bonus->fadeRate = 0.01f;
  bonus->kind = kind;
  bonuses.Append(std::move(bonus));
}
