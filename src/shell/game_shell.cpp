#include "shell/game_shell.h"

#include <string>

#include "engine/display.h"
#include "shell/demo_scene.h"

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
  RunDemoScene(0);
  return 0;
}
