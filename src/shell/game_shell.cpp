/*
 * Holds the shared screen name and harness overrides, shows the splash, performs start-up and
 * reports game state as JSON. RunGame installs the online-score handler, then calls StartUp. Only
 * if the display opened does it hand control to the title screen. StartUp seeds the random numbers
 * before any loading and creates the player last.
 */
#include "shell/game_shell.h"

#include <string>

#include "controls/controls.h"
#include "engine/clock.h"
#include "engine/display.h"
#include "engine/font.h"
#include "engine/image.h"
#include "engine/input.h"
#include "engine/random.h"
#include "scores/score_tables.h"
#include "scores/score_screens.h"
#include "scores/scoreboard.h"
#include "shell/assets.h"
#include "shell/game_state.h"
#include "shell/light_map.h"
#include "shell/play_loop.h"
#include "shell/sounds.h"
#include "shell/title_screen.h"

const char* currentScreen = "splash";
GameOverrides gameOverrides;

namespace {

// Appends ,"name":value. The object must already hold a first field for the leading comma to be
// valid; for example, name "score" with value 120 appends ,"score":120. Names are written without
// escaping.
void AddField(std::string& json, const char* name, int value) {
  json += ",\"";
  json += name;
  json += "\":";
  json += std::to_string(value);
}

// Three credit lines at double size, shown while everything loads.
void ShowSplash() {
  static const char* const kLines[] = {
      "ZORBEX",
      "CODE, PICTURES AND SOUND",
      "BY THE ZORBEX TEAM",
  };
  SetDrawScale(2, 2);
  SetDrawColour(255, 255, 255);
  // Lines are drawn at y=176, 224 and 272.
  int y = 176;
  for (const char* line : kLines) {
    DrawTextAt(line, static_cast<float>(320 - TextPixelWidth(line)), static_cast<float>(y));
    y += 48;
  }
  // Presenting and then clearing keeps the splash on screen while loading runs, with an empty
  // frame to draw into next.
  PresentFrame(-1);
  ClearFrame();
  SetDrawScale(1, 1);
}

}  // namespace

// Without a player, the lives and position fields are left out. A typical start is
// {"frame":3,"screen":"title","levelNumber":0,…}.
std::string HarnessStateJson(int frame) {
  std::string json = "{\"frame\":" + std::to_string(frame);
  json += ",\"screen\":\"";
  json += currentScreen;
  json += "\"";
  AddField(json, "levelNumber", levelNumber);
  AddField(json, "score", score);
  if (player) AddField(json, "lives", player->lives);
  AddField(json, "timeLeft", timeLeft);
  AddField(json, "introDelay", introDelay);
  AddField(json, "slideY", slideY);
  AddField(json, "endCounter", endCounter);
  AddField(json, "levelLost", levelLost);
  AddField(json, "controlScheme", controlScheme);
  AddField(json, "effectsLevel", effectsLevel);
  if (player) {
    AddField(json, "x", player->x);
    AddField(json, "y", player->y);
    AddField(json, "weapon", player->weapon);
    AddField(json, "fireDelay", player->fireDelay);
    AddField(json, "shieldTicks", player->shieldTicks);
  }
  AddField(json, "rocks", rocks.Count());
  AddField(json, "shots", shots.Count());
  AddField(json, "effects", effects.Count());
  AddField(json, "bouncers", bouncers.Count());
  AddField(json, "bonuses", bonuses.Count());
  AddField(json, "blocks", blocks.Count());
  AddField(json, "spikes", spikes.Count());
  json += "}";
  return json;
}

bool StartUp() {
  // The program entry has registered the embedded files.
  currentScreen = "splash";
  // When this fails, RunGame returns exit code 1.
  if (!OpenDisplay(kDisplayWidth, kDisplayHeight, 16, 50, gameOverrides.windowed ? 1 : 0)) return false;
  HidePointer();
  ShowSplash();
  StartAudio();
  // The clock is read even when the seed is given, so that a recording's
  // clock readings line up in a replay that is given its seed.
  const int clockSeed = ClockMillis();
  const int seed = gameOverrides.seed ? *gameOverrides.seed : clockSeed;
  SeedRandom(seed);
  // Reports the seed actually used, whether given or taken from the clock.
  if (gameOverrides.onSeed) gameOverrides.onSeed(seed);
  // Must come before LoadImages, which relies on automatic centring for every handle except the
  // backdrops.
  SetAutoCentreHandles(1);
  SetBlendMode(BLEND_ALPHA);
  LoadFonts();
  LoadImages();
  LoadSoundEffects();
  HidePointer();
  CreateLightMap();
  LoadControls();
  LoadScoreFile();
  PrepareScrollerText();
  // Created after loading, at 480,446.
  player = std::make_unique<TPlayer>();
  player->x = 480;
  player->y = 446;
  PrimeClickChannel();
  return true;
}

int RunGame() {
  // Installed before start-up, so it is in place before the title screen runs.
  syncOnlineScoresHandler = SyncOnlineScores;
  if (!StartUp()) return 1;
  return TitleScreen();
}
