// zorbex: the game. The command line may name the scoreboard server.
#include <cstdio>
#include <string>

#include "engine/embedded.h"
#include "engine/platform/sdl_platform.h"
#include "scores/scoreboard.h"
#include "shell/game_shell.h"

namespace {

constexpr const char* kUsage = "usage: zorbex [--scoreboard HOST[:PORT]]\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--scoreboard" && i + 1 < argc && SetScoreboardAddress(argv[i + 1])) {
      ++i;
      continue;
    }
    std::fprintf(stderr, "zorbex: %s '%s'\n%s",
                 option == "--scoreboard" ? "a scoreboard is HOST or HOST:PORT, not" : "unknown option",
                 option == "--scoreboard" && i + 1 < argc ? argv[i + 1] : option.c_str(), kUsage);
    return 2;
  }
  SdlPlatform platform;
  SetPlatform(&platform);
  RegisterBuiltinEmbeddedFiles();
  return RunGame();
}
