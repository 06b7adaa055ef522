#include "screens/play_loop.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "controls/controls.h"
#include "engine/clock.h"
#include "engine/collision.h"
#include "engine/display.h"
#include "engine/font.h"
#include "engine/image.h"
#include "engine/input.h"
#include "engine/random.h"
#include "engine/sound.h"
#include "levels/level_loader.h"
#include "objects/player.h"
#include "objects/rock.h"
#include "screens/ending.h"
#include "screens/hud.h"
#include "world/assets.h"
#include "world/game_state.h"
#include "world/light_map.h"
#include "world/sounds.h"

namespace {

constexpr int kEscape = 27;
constexpr int kIntroTicks = 150;   // READY lasts three seconds
constexpr int kSlideStep = 24;     // pixels per tick of the slide in and out
constexpr int kSlideStart = 480;
constexpr int kSlideDone = 500;    // past this the play-field is out of sight
constexpr int kBonusStart = 150;   // cleared-level ticks before the time bonus counts
constexpr int kFreezeAfter = 50;   // cleared-level ticks before the field stops
constexpr int kLostSlideAt = 400;
constexpr int kClearedSlideAfter = 100;

int tickMs = 1000 / kTicksPerSecond;
std::uint32_t lastTick = 0;  // clock time up to which ticks have run

void DrawCentred(const char* text, int y) {
  DrawTextAt(text, static_cast<float>(320 - TextPixelWidth(text) / 2), static_cast<float>(y));
}

// The frame drawn so far, dimmed under moving noise, with the way out. Escape
// quits the game: lives go to 0 and the attempt ends as lost at once.
void PauseScreen() {
  const char* shownBefore = currentScreen;
  currentScreen = "pause";
  TImage* frozen = CreateBlankSprite(kDisplayWidth, kDisplayHeight, 1, IMG_DEFAULT);
  SetSpriteHandle(frozen, 0, 0);
  GrabSpriteFromScreen(frozen, 0, 0, 0);
  int choice = 0;
  do {
    ReadPlayerControls();
    if (inputFire != 0) choice = 1;
    if (KeyHitCount(kEscape) != 0) choice = 99;  // Escape wins over fire

    // No blend mode of its own: the one in force when the pause began.
    SetDrawOrigin(0, 0);
    SetDrawRotation(0);
    SetDrawScale(1, 1);
    SetDrawAlpha(0.75f);
    SetDrawColour(255, 255, 255);
    DrawImageFrame(frozen, 0, 0, 0);
    SetDrawAlpha(0.2f);
    for (int x = 0; x <= kDisplayWidth; x += 4) {
      for (int y = 0; y <= kDisplayHeight; y += 2) {
        const int grey = RandomInt(1, 255);
        SetDrawColour(grey, grey, grey);
        FillRect(static_cast<float>(x), static_cast<float>(y), 4, 2);
      }
    }
    SetDrawAlpha(0.75f);
    SelectFont(fontMain);
    SetDrawColour(255, 255, 0);
    DrawCentred("GAME IS PAUSED", 200);
    SetDrawColour(0, 255, 255);
    DrawCentred("ESCAPE TO QUIT", 250);
    DrawCentred("FIRE TO CONTINUE", 280);
    PresentFrame(-1);
    ClearFrame();
  } while (choice == 0);
  FreeImage(frozen);
  currentScreen = shownBefore;

  if (choice == 99) {
    SetLives(0);
    levelLost = 1;
    introDelay = 0;
    endCounter = 500;
  }
}

void StartAttempt() {
  levelLost = 0;
  TPlayer& p = *player;
  p.x = 480;
  p.y = 446;
  p.dx = 0;
  p.dy = 0;
  p.aimDir = 0;
  p.legFrame = 0;
  p.shieldTicks = p.freezeTicks = p.bombTicks = p.reverseTicks = p.slowTicks = 0;
  LoadLevel(levelNumber);
  slideY = kSlideStart;
  introDelay = kIntroTicks;
  endCounter = 0;
  tickMs = 1000 / kTicksPerSecond;
  lastTick = ClockNow() - static_cast<std::uint32_t>(tickMs);  // the first frame runs one tick
}

}  // namespace

void DrawPlayfield() {
  SetDrawColour(255, 255, 255);
  SetDrawRotation(0);
  SetDrawAlpha(1);
  SetBlendMode(BLEND_ALPHA);
  scrollX = ScrollFor(player->x);

  // The backdrop moves at half the speed of the play-field.
  SetDrawScale(2, 2);
  SetDrawOrigin(static_cast<float>(scrollX / 2), static_cast<float>(slideY));
  DrawImageFrame(BackdropFor(levelNumber), 0, 16, 0);

  SetDrawColour(255, 255, 255);
  SetDrawOrigin(static_cast<float>(scrollX), static_cast<float>(slideY));
  SetDrawScale(1, 1);
  spikes.Walk([](TObject* o) { o->Draw(); });

  SetDrawScale(2, 2);
  SetDrawRotation(0);
  DrawImageFrame(imgLevel, 0, 0, 0);
  CollideSprite(imgLevel, 0, 0, 0, 0, 1, nullptr);

  SetDrawColour(255, 255, 255);
  SetDrawScale(1, 1);
  blocks.Walk([](TObject* o) { o->Draw(); });
  bonuses.Walk([](TObject* o) { o->Draw(); });

  SetDrawAlpha(1);
  SetBlendMode(BLEND_ALPHA);
  rocks.Walk([](TObject* o) { o->Draw(); });
  player->Draw();
  SetBlendMode(BLEND_ALPHA);
  bouncers.Walk([](TObject* o) { o->Draw(); });
  shots.Walk([](TObject* o) { o->Draw(); });

  SetBlendMode(BLEND_ADD);
  effects.Walk([](TObject* o) { o->Draw(); });

  if (effectsLevel == EFFECTS_HIGH) {
    if (!(endCounter > kFreezeAfter && levelLost == 0)) DiffuseLight();
    SetDrawOrigin(static_cast<float>(scrollX), static_cast<float>(slideY));
    DrawLightMap();
  }

  DrawHud();

  // A black band just above the sliding play-field.
  SetDrawColour(0, 0, 0);
  SetDrawScale(1, 1);
  SetDrawAlpha(1);
  SetBlendMode(BLEND_ALPHA);
  FillRect(0, -10, 640, 10);
}

namespace {

// One second of the level clock, while play runs: a click, or the alarm for
// the last ten seconds; at 0 the attempt is lost.
void CountLevelClock() {
  const std::uint32_t now = ClockNow();
  if (std::llabs(MillisFrom(static_cast<std::uint32_t>(secondMark), now)) > 1000) {
    secondMark = static_cast<int>(now);
    timeLeft = std::max(timeLeft - 1, 0);
    if (timeLeft > 10) {
      lastSoundChannel = PlaySoundOn(sndClick);
      ChannelRate(lastSoundChannel, timeLeft % 2 == 0 ? 1.0f : 1.2f);
    } else {
      lastSoundChannel = PlaySoundOn(sndAlarm);
    }
  }
  if (timeLeft == 0) levelLost = 1;
}

void RunTick() {
  lastTick += static_cast<std::uint32_t>(tickMs);

  // The hit is taken either way: Escape while the field slides is forgotten.
  if (KeyHitCount(kEscape) != 0 && slideY == 0) PauseScreen();

  SetDrawRotation(0);
  SetDrawScale(1, 1);
  scrollX = ScrollFor(player->x);
  SetDrawOrigin(static_cast<float>(scrollX), static_cast<float>(slideY));

  if (introDelay == 0) bonuses.Walk([](TObject* o) { o->Update(); });

  // The bomb breaks the first rock every 25 ticks and makes them all flash.
  // During the slide-in and READY the rocks only spin in place.
  bool first = true;
  rocks.Walk<TRock>([&](TRock* r) {
    if (player->bombTicks % 25 == 10) {
      r->flashTicks = 5;
      if (first) r->hitPoints = 0;
    }
    first = false;
    if (introDelay == 0) {
      r->Update();
    } else {
      r->angle += r->dx;
      if (r->angle < 0) r->angle += 360;
      if (r->angle > 360) r->angle -= 360;
    }
  });

  const bool cleared = endCounter > kFreezeAfter && rocks.IsEmpty();
  if (introDelay == 0 && levelLost == 0 && !cleared) player->Update();
  SetBlendMode(BLEND_ALPHA);
  if (introDelay == 0 && !cleared) bouncers.Walk([](TObject* o) { o->Update(); });
  if (!cleared) shots.Walk([](TObject* o) { o->Update(); });
  SetBlendMode(BLEND_ADD);
  if (!cleared) effects.Walk([](TObject* o) { o->Update(); });

  if (!(endCounter > kFreezeAfter && levelLost == 0)) DiffuseLight();

  if (introDelay == 0 && !rocks.IsEmpty() && levelLost == 0) CountLevelClock();

  if (rocks.IsEmpty() || levelLost == 1) ++endCounter;
  if (slideY > 0 && introDelay != 0) slideY -= kSlideStep;
  if (slideY == 0 && introDelay != 0) --introDelay;
  if (levelLost == 1 || (rocks.IsEmpty() && timeLeft == 0)) {
    ++endCounter;
    if ((levelLost == 1 && endCounter >= kLostSlideAt) || (levelLost == 0 && endCounter > kClearedSlideAfter)) {
      slideY += kSlideStep;
    }
  }

  // Time bonus: each second left is worth 100 points, one every three ticks,
  // the sound rising in pitch as the clock empties.
  if (endCounter > kBonusStart && rocks.IsEmpty() && timeLeft > 0 && levelLost == 0 && endCounter % 3 == 1) {
    --timeLeft;
    AddScore(100);
    lastSoundChannel = PlaySoundOn(sndPowerUp);
    ChannelRate(lastSoundChannel, static_cast<float>(120 - timeLeft) * 0.01f);
    ChannelVolume(lastSoundChannel, 0.5f);
  }
}

// One displayed frame; false once the play-field has slid out.
bool RunFrame() {
  int elapsed = 0;
  do {
    elapsed = MillisFrom(lastTick, ClockNow());
    SleepMillis(1);
  } while (elapsed == 0);
  // Right after a stall the last tick may lie up to a tick ahead of the clock
  // (elapsed slightly negative: no tick this frame).
  int ticksDue = elapsed / tickMs;
  // After a stall (or the pause screen) the backlog is dropped. A clock that
  // jumped back by more than that counts as a stall too, rather than freezing
  // the game until it catches up.
  if (ticksDue > kTicksPerSecond / 2 || ticksDue < -kTicksPerSecond / 2) {
    ticksDue = 2;
    lastTick = ClockNow() - static_cast<std::uint32_t>(tickMs);
  }

  ClearCollisionLayers(0);
  ReleaseRemovedObjects();
  VerifyGuardedState();
  DrawPlayfield();
  for (int i = 0; i < ticksDue; ++i) RunTick();
  PresentFrame(-1);
  ClearFrame();
  return slideY <= kSlideDone;
}

}  // namespace

TImage* BackdropFor(int level) {
  switch (((level - 1) / 5) % 3) {
    case 0:
      return imgBack1;
    case 1:
      return imgLandscape;
    default:
      return imgInsider;
  }
}

int ScrollFor(int playerX) { return std::clamp(320 - playerX, -320, 0); }

GameOutcome PlayGame() {
  if (gameHooks.started) gameHooks.started();
  HidePointer();
  SelectFont(fontMain);
  ResetScore();
  levelNumber = gameOverrides.startLevel >= 1 && gameOverrides.startLevel <= kLastLevel ? gameOverrides.startLevel : 1;
  player = std::make_unique<TPlayer>();
  SetLives(3);
  secondMark = ClockMillis();

  PlayMusic(musicInGame, "incbin::sound\\music_ingame.ogg");
  ClearInnerLight();

  for (;;) {
    currentScreen = "play";
    StartAttempt();
    while (RunFrame()) {
    }
    if (levelLost == 0 && rocks.IsEmpty()) ++levelNumber;
    if (levelLost == 1) {
      AddLives(-1);
      // Each life lost slows the gun by one tick, up to 10.
      if (player->fireDelay < 10) ++player->fireDelay;
    }
    if (player->lives <= 0 || levelNumber == kLastLevel + 1) break;
  }

  GameOutcome outcome;
  outcome.lastLevelCleared = levelNumber == kLastLevel + 1;
  // Quitting from the pause screen leaves -1 lives: no score entry then.
  outcome.enterScore = player->lives >= 0;
  if (gameHooks.playOver) gameHooks.playOver();
  if (outcome.lastLevelCleared && !gameHooks.endWithPlay) PlayEnding();
  SelectFont(fontMain);
  return outcome;
}
