// The player's command line of the game, and where the game keeps its files.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kGameUsage =
    "usage: zorbex [--windowed | --fullscreen] [--scoreboard HOST[:PORT]] [--data-dir DIR]\n"
    "              [--record FILE] [--help] [--version]\n"
    "       zorbex [--watch] RECORDING | --verify RECORDING\n"
    "  --windowed, --fullscreen  how the game starts (Alt+Return switches while it runs)\n"
    "  --scoreboard HOST[:PORT]  the online scoreboard to synchronise with (by default\n"
    "                            scores.zorbex.org, port 80)\n"
    "  --data-dir DIR            where controls.dat and zorbex.hsf are kept (by default\n"
    "                            $XDG_DATA_HOME/zorbex or ~/.local/share/zorbex)\n"
    "  --record FILE             write all the input and timing of this run to FILE\n"
    "  --watch RECORDING         play a recorded game in a window as it was played,\n"
    "                            with its sound (Escape ends it)\n"
    "  --verify RECORDING        play a recorded game headless as fast as possible and\n"
    "                            print its score, level, frames and whether every frame\n"
    "                            matched; exit 0 only for a whole, matching game\n"
    "  --help, --version         print this, or the version, and exit\n"
    "Every game whose score enters a table keeps its recording in the data folder's\n"
    "replays/ while the entry stays in a table.\n"
    "Fire starts a game on the title screen; Escape there quits. A problem? Run the game\n"
    "with --record game.rec until it shows and send game.rec with what happened to\n"
    "dev@zorbex.org. The diagnostic log goes to standard output, errors to standard error.\n";

struct GameCommandLine {
  bool help = false;
  bool version = false;
  bool windowed = false;
  std::string scoreboard;  // empty: the game's own
  std::string dataDir;     // empty: the usual place
  std::string record;      // empty: no recording
  std::string watch;       // a game recording to watch
  std::string verify;      // a game recording to check
};

// Parses the arguments after the program name; false with a one-line reason
// for anything it does not know.
bool ParseGameCommandLine(const std::vector<std::string>& args, GameCommandLine& out, std::string& error);

// The folder the game keeps its two files in: the one asked for; else, for a
// game run from its build tree, the current directory; else the player's data
// folder ($XDG_DATA_HOME/zorbex, by default ~/.local/share/zorbex). exePath is
// the running program. Empty when no folder can be found.
std::string DataDirectory(const std::string& asked, const std::string& exePath);
// Makes the folder (and its parents) if it is missing. 0 when the folder is
// there; else the errno of what stopped it, and error says so in words.
int MakeDataDirectory(const std::string& dir, std::string& error);
