// Command line of zorbex-harness, which runs the real game on the virtual platform.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Filled by ParseHarnessOptions, which resets it to these defaults first. An int of 0, an empty
// string or an empty optional means the option was not given.
struct HarnessOptions {
  bool help = false;  // --help: print the usage and do nothing else
  // Empty unless --workdir was given.
  std::string workdir;
  // Empty unless --seed was given. Values from INT_MIN to UINT_MAX are folded into int, so
  // 4294967295 and -1 give the same seed.
  std::optional<int> seed;
  std::string scriptFile;
  int frames = 0;  // 0: run until the game ends
  // One --capture N:FILE. frame is at least 1 and file is non-empty, as the K:REST parse requires.
  struct Capture {
    int frame;
    std::string file;
  };
  // In command-line order, with duplicates kept.
  std::vector<Capture> captures;
  // K of --capture-every, at least 1 when given. It stays 0, with captureDir empty, when the
  // option is absent.
  int captureEvery = 0;
  std::string captureDir;
  // When given, it lies in 1..30; anything else fails the parse.
  int level = 0;  // 0: the game's own first level
  // Empty unless --audio-wav was given.
  std::string audioWav;
  // K of --state-every, at least 1 when given, paired with stateFile. Both keep their defaults
  // when the option is absent.
  int stateEvery = 0;
  std::string stateFile;
  std::string scoreboard;  // HOST[:PORT]; empty: the game's own
  bool invulnerable = false;             // touching what kills costs no life
  // Parsed with an upper bound of INT_MAX, so a set value never exceeds it.
  std::optional<unsigned> autoplaySeed;  // play by input generated from this seed (0 or more)
  // The parse fails when this is set without autoplaySeed.
  bool steerOnly = false;                // the autoplay only starts games and steers the player
  bool rss = false;                      // state lines carry the resident memory, rssKb
  std::string gameRecordings;            // folder for every game's recording; empty: none
};

// Text printed for --help. Nothing ties it to the parser, so an option added to
// ParseHarnessOptions needs its own line here as well.
inline constexpr const char* kHarnessUsage =
    "usage: zorbex-harness [OPTION]...\n"
    "Runs the real game headless on a virtual clock, for tests, captures and review.\n"
    "  --workdir DIR           the game's folder for controls.dat and zorbex.hsf (made if\n"
    "                          missing); without it, a fresh temporary folder, removed at\n"
    "                          the end\n"
    "  --seed N                the random seed of start-up, so that runs repeat exactly\n"
    "  --script FILE           timed input, or a recording to replay and check (below)\n"
    "  --frames N              stop after N presented frames (exit 0); without it the game\n"
    "                          runs until it ends (Escape on the title), which on its own\n"
    "                          is never: give --frames, a script or --autoplay\n"
    "  --capture N:FILE.png    write presented frame N (repeatable)\n"
    "  --capture-every K:DIR   write every K-th frame as DIR/frame-NNNNNN.png\n"
    "  --level N               a game started from the title begins at level N (1-30)\n"
    "  --audio-wav FILE        write everything the mixer played as a stereo WAV\n"
    "  --state-every K:FILE    write the state of every K-th frame, one JSON line each\n"
    "  --scoreboard HOST[:PORT]  the scoreboard server to synchronise with\n"
    "  --autoplay SEED         play by generated input (steering mixed with random play)\n"
    "  --steer-only            with --autoplay: start games with the keyboard and mouse and\n"
    "                          only steer the player (no random play, pauses, quits,\n"
    "                          joypads or other screens)\n"
    "  --invulnerable          touching rocks, bouncers, spikes or the death letter is\n"
    "                          harmless (the level clock still runs out)\n"
    "  --rss                   state lines carry the resident memory (rssKb)\n"
    "  --game-recordings DIR   write the recording of every game, once its play is over,\n"
    "                          as DIR/game-N.zorbex-replay (N from 1), whether or not its\n"
    "                          score enters a table; zorbex --verify checks one\n"
    "  --help                  print this and exit\n"
    "Output files are made afresh and their folders made if missing; one that cannot be\n"
    "written is said in one line and the run ends with exit code 2.\n"
    "Script lines ('#' starts a comment); FRAME counts presented frames from 1 and its\n"
    "actions arrive just before frame FRAME is drawn, FRAME.LOOK just before the game's\n"
    "LOOK-th look at its input in that frame (each poll or joypad read is one, from 1):\n"
    "  FRAME key down|up|tap KEY [raw]  A-Z 0-9 F1-F12 ESCAPE RETURN SPACE BACKSPACE LEFT RIGHT\n"
    "                                   UP DOWN LSHIFT RSHIFT LCTRL RCTRL LALT RALT or a code\n"
    "                                   01-255; Backspace, Tab, Return and Escape going down\n"
    "                                   also type their character, unless raw\n"
    "  FRAME type TEXT | char CODE      typed characters\n"
    "  FRAME mouse move X Y | down B | up B | wheel STEPS\n"
    "  FRAME focus lost|gained | quit   the window lost or got the focus, or was closed\n"
    "  FRAME joy plug PORT AXES BUTTONS | unplug PORT | axis PORT X|Y|Z|R|U|V|HAT VALUE\n"
    "        | button PORT BUTTON down|up\n"
    "A recording (zorbex --record FILE) adds these, and is played as it was recorded:\n"
    "  seed N                           the random seed of start-up (--seed wins)\n"
    "  file NAME HEX...|none            a file of the work folder at the start (lines of one\n"
    "                                   file follow on); without --workdir, a fresh\n"
    "                                   temporary folder is used\n"
    "  retrace yes|no                   whether the display could wait for the retrace\n"
    "  FRAME clock MS[*K] [+D|-D[*K]]...  the clock readings the game got in the frame, in\n"
    "                                   turn: a reading, each next one as a step from the one\n"
    "                                   before, *K for K reads of one reading\n"
    "  FRAME state JSON | end JSON      the state line after the frame, and when the game\n"
    "                                   ended; a replay that differs ends with exit code 4\n";

// Parses argv (without the program name). On an error returns false with a
// one-line reason in error.
bool ParseHarnessOptions(const std::vector<std::string>& args, HarnessOptions& out, std::string& error);
