#include "program/run_game.h"

#include "controls/controls.h"
#include "engine/clock.h"
#include "engine/display.h"
#include "engine/font.h"
#include "engine/image.h"
#include "engine/input.h"
#include "engine/random.h"
#include "objects/player.h"
#include "program/game_recording.h"
#include "scores/score_tables.h"
#include "scores/scoreboard.h"
#include "screens/play_loop.h"
#include "screens/score_screens.h"
#include "screens/title_screen.h"
#include "world/assets.h"
#include "world/game_state.h"
#include "world/light_map.h"
#include "world/sounds.h"

namespace {

// Three credit lines at double size, shown while everything loads.
void ShowSplash() {
  static const char* const kLines[] = {
      "ZORBEX",
      "CODE, PICTURES AND SOUND",
      "BY THE ZORBEX TEAM",
  };
  SetDrawScale(2, 2);
  SetDrawColour(255, 255, 255);
  int y = 176;
  for (const char* line : kLines) {
    DrawTextAt(line, static_cast<float>(320 - TextPixelWidth(line)), static_cast<float>(y));
    y += 48;
  }
  PresentFrame(-1);
  ClearFrame();
  SetDrawScale(1, 1);
}

}  // namespace

bool StartUp() {
  // The program entry has registered the embedded files.
  currentScreen = "splash";
  if (!OpenDisplay(kDisplayWidth, kDisplayHeight, 16, 50, gameOverrides.windowed ? 1 : 0)) return false;
  HidePointer();
  ShowSplash();
  StartAudio();
  // The clock is read even when the seed is given, so that a recording's
  // clock readings line up in a replay that is given its seed.
  const int clockSeed = ClockMillis();
  const int seed = gameOverrides.seed ? *gameOverrides.seed : clockSeed;
  SeedRandom(seed);
  if (gameOverrides.onSeed) gameOverrides.onSeed(seed);
  SetAutoCentreHandles(1);
  SetBlendMode(BLEND_ALPHA);
  LoadFonts();
  LoadImages();
  LoadSoundEffects();
  HidePointer();
  CreateLightMap();
  LoadControls();
  LoadScoreFile();
  // Tables replaced (a damaged score file) or edited since: their recordings go.
  PruneReplays();
  PrepareScrollerText();
  player = std::make_unique<TPlayer>();
  player->x = 480;
  player->y = 446;
  PrimeClickChannel();
  return true;
}

int RunGame() {
  // After a synchronisation the accepted scores' recordings follow them;
  // then, the online table having changed, recordings whose entry left both
  // tables go.
  syncOnlineScoresHandler = [] {
    SyncOnlineScores();
    UploadAcceptedRecordings();
    PruneReplays();
  };
  if (!StartUp()) return 1;
  return TitleScreen();
}
