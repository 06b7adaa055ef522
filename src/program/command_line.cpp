/*
 * Turns the argument list into a GameCommandLine, stopping at the first argument it cannot use
 * with a one-line reason. It also picks the folder the game keeps its files in and creates it.
 */
#include "program/command_line.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "scores/scoreboard.h"

namespace fs = std::filesystem;

bool ParseGameCommandLine(const std::vector<std::string>& args, GameCommandLine& out, std::string& error) {
  // Each call starts from the defaults.
  out = GameCommandLine{};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument and advances i past it; "--record" as the last argument fails with
    // "--record needs a value".
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--version") {
      out.version = true;
    } else if (a == "--windowed") {
      out.windowed = true;
    } else if (a == "--fullscreen") {
      out.windowed = false;
    } else if (a == "--scoreboard") {
      if (!value(out.scoreboard)) return false;
      std::string host;
      int port = 0;
      // Parsed only to check it; host and port are dropped and the raw text is kept.
      if (!ParseScoreboardAddress(out.scoreboard, host, port)) {
        error = "a scoreboard is HOST or HOST:PORT, not '" + out.scoreboard + "'";
        return false;
      }
    } else if (a == "--data-dir") {
      if (!value(out.dataDir)) return false;
      if (out.dataDir.empty()) {
        error = "--data-dir needs a folder";
        return false;
      }
    } else if (a == "--record") {
      if (!value(out.record)) return false;
      if (out.record.empty()) {
        error = "--record needs a file";
        return false;
      }
    } else if (a == "--watch" || a == "--verify") {
      std::string& file = a == "--watch" ? out.watch : out.verify;
      if (!value(file)) return false;
      if (file.empty()) {
        error = a + " needs a recording";
        return false;
      }
    } else if (!a.empty() && a[0] != '-' && out.watch.empty()) {
      // A recording opened from the desktop comes as the only argument.
      out.watch = a;
    } else {
      error = "unknown option '" + a + "'";
      return false;
    }
  }
  if (!out.watch.empty() && !out.verify.empty()) {
    error = "--watch and --verify each take the whole run";
    return false;
  }
  return true;
}

std::string DataDirectory(const std::string& asked, const std::string& exePath) {
  if (!asked.empty()) return asked;
  // A build tree has its cache beside the programs it built.
  std::error_code ec;
  const fs::path exeDir = fs::path(exePath).parent_path();
  // A failed check only sets ec and counts as no build tree.
  if (!exePath.empty() && fs::exists(exeDir / "CMakeCache.txt", ec)) return ".";
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Only an absolute XDG_DATA_HOME or HOME is used.
  if (xdg != nullptr && xdg[0] == '/') return (fs::path(xdg) / "zorbex").string();
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return (fs::path(home) / ".local" / "share" / "zorbex").string();
  return {};
}

int MakeDataDirectory(const std::string& dir, std::string& error) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return 0;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    // When creation reports no error yet no folder stands there, not_a_directory supplies a
    // nonzero code and message.
    const std::error_code why = ec ? ec : std::make_error_code(std::errc::not_a_directory);
    error = "cannot make the data folder " + dir + ": " + why.message();
    return why.value();
  }
  return 0;
}
