// zorbex: the game.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/embedded.h"
#include "engine/platform/sdl_platform.h"
#include "scores/scoreboard.h"
#include "shell/command_line.h"
#include "shell/game_shell.h"

int main(int argc, char** argv) {
  GameCommandLine options;
  std::string error;
  // Arguments are passed without the program name.
  if (!ParseGameCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "zorbex: %s\n%s", error.c_str(), kGameUsage);
    // Exit code 2 marks bad arguments; 1 marks a missing or unusable data folder.
    return 2;
  }
  if (options.help) {
    std::fputs(kGameUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("zorbex %s\n", ZX_VERSION);
    return 0;
  }
  std::error_code ec;
  // The error code keeps a failed lookup from throwing; the path is then empty and DataDirectory
  // decides.
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  const std::string dataDir = DataDirectory(options.dataDir, exe);
  // Short-circuiting means the folder is made only for a non-empty path and entered only once
  // made. Entering it makes relative paths the game opens resolve there.
  if (dataDir.empty() || !MakeDataDirectory(dataDir, error) || chdir(dataDir.c_str()) != 0) {
    // Keeps the reason MakeDataDirectory gave, if any.
    if (error.empty()) error = dataDir.empty() ? "no data folder (set HOME)" : "cannot enter " + dataDir + ": " + std::strerror(errno);
    std::fprintf(stderr, "zorbex: %s\n", error.c_str());
    return 1;
  }
  if (!options.scoreboard.empty()) SetScoreboardAddress(options.scoreboard);
  gameOverrides.windowed = options.windowed;

  // The platform is set before embedded files are registered and before the game runs. It lives on
  // main's stack until RunGame returns.
  SdlPlatform platform;
  SetPlatform(&platform);
  RegisterBuiltinEmbeddedFiles();
  return RunGame();
}
