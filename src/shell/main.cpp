// zorbex: the game. Reads no command line and no environment.
#include "engine/embedded.h"
#include "engine/platform/sdl_platform.h"
#include "shell/game_shell.h"

int main() {
  SdlPlatform platform;
  SetPlatform(&platform);
  RegisterBuiltinEmbeddedFiles();
  return RunGame();
}
