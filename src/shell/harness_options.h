// Command line of zorbex-harness, which runs the real game on the virtual platform.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct HarnessOptions {
  std::string workdir;
  std::optional<int> seed;
  std::string scriptFile;
  int frames = 0;  // 0: run until the game ends
  struct Capture {
    int frame;
    std::string file;
  };
  std::vector<Capture> captures;
  int captureEvery = 0;
  std::string captureDir;
  int level = 0;  // 0: the game's own first level
  std::string audioWav;
  int stateEvery = 0;
  std::string stateFile;
  std::string scoreboard;  // HOST[:PORT]; empty: the game's own
  bool invulnerable = false;             // touching what kills costs no life
  std::optional<unsigned> autoplaySeed;  // play by input generated from this seed (0 or more)
  bool rss = false;                      // state lines carry the resident memory, rssKb
};

inline constexpr const char* kHarnessUsage =
    "usage: zorbex-harness [--workdir DIR] [--seed N] [--script FILE] [--frames N]\n"
    "                      [--capture N:FILE.png]... [--capture-every K:DIR] [--level N]\n"
    "                      [--audio-wav FILE] [--state-every K:FILE] [--scoreboard HOST[:PORT]]\n"
    "                      [--autoplay SEED] [--invulnerable] [--rss]\n";

// Parses argv (without the program name). On an error returns false with a
// one-line reason in error.
bool ParseHarnessOptions(const std::vector<std::string>& args, HarnessOptions& out, std::string& error);
