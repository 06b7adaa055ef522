#include "shell/game_shell.h"

#include <string>

#include "engine/clock.h"
#include "engine/display.h"
#include "engine/input.h"
#include "engine/random.h"
#include "shell/demo_scene.h"
#include "shell/sounds.h"

const char* currentScreen = "splash";
GameOverrides gameOverrides;

std::string HarnessStateJson(int frame) {
  std::string json = "{\"frame\":" + std::to_string(frame);
  json += ",\"screen\":\"";
  json += currentScreen;
  json += "\"}";
  return json;
}

int RunGame() {
  if (!OpenDisplay(kDisplayWidth, kDisplayHeight, 16, 50, 0)) return 1;
  HidePointer();
  StartAudio();
  SeedRandom(gameOverrides.seed ? *gameOverrides.seed : ClockMillis());
  LoadSoundEffects();
  PrimeClickChannel();
  // Until the title screen exists, the engine's showcase runs until Escape.
  RunDemoScene(0, [] { return KeyHitCount(27) == 0; });
  return 0;
}
