// The game's command line and the folder it keeps its files in.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "program/command_line.h"
#include "support/engine_fixture.h"

namespace fs = std::filesystem;

namespace {

// Each row gives the arguments, whether parsing succeeds, and the fields expected on success; the
// expectations show that a later --fullscreen undoes --windowed, that a lone bare path becomes the
// watched recording, and that a missing or empty value, a space in the scoreboard address, an
// unknown option, two bare paths, or --watch together with --verify are all refused.
TEST(CommandLine, TheOptionsAPlayerCanGive) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    bool windowed;
    std::string scoreboard, dataDir, record;
    // The default member initializers let most rows stop after record, leaving watch and verify
    // empty.
    std::string watch = "", verify = "";
  } cases[] = {
      {{}, true, false, "", "", ""},
      {{"--windowed"}, true, true, "", "", ""},
      {{"--windowed", "--fullscreen"}, true, false, "", "", ""},
      {{"--scoreboard", "scores.example.org:8080", "--data-dir", "/tmp/z"},
       true, false, "scores.example.org:8080", "/tmp/z", ""},
      {{"--record", "game.rec", "--windowed"}, true, true, "", "", "game.rec"},
      {{"--scoreboard"}, false, false, "", "", ""},
      {{"--scoreboard", "a b"}, false, false, "", "", ""},
      {{"--data-dir", ""}, false, false, "", "", ""},
      {{"--record"}, false, false, "", "", ""},
      {{"--record", ""}, false, false, "", "", ""},
      {{"--level", "3"}, false, false, "", "", ""},
      // A recording alone is watched (a double click on one gives its path so).
      {{"game.zorbex-replay"}, true, false, "", "", "", "game.zorbex-replay"},
      {{"--watch", "w.zorbex-replay", "--windowed"}, true, true, "", "", "", "w.zorbex-replay"},
      {{"--verify", "v.zorbex-replay"}, true, false, "", "", "", "", "v.zorbex-replay"},
      {{"--watch", "a", "--verify", "b"}, false, false, "", "", ""},
      {{"one", "two"}, false, false, "", "", ""},
      {{"--verify"}, false, false, "", "", ""},
      {{"--watch", ""}, false, false, "", "", ""},
      {{"-x"}, false, false, "", "", ""},
  };
  for (const Case& c : cases) {
    GameCommandLine out;
    std::string error;
    EXPECT_EQ(ParseGameCommandLine(c.args, out, error), c.ok) << ::testing::PrintToString(c.args);
    // A refusal must come with a message; the output fields are not checked then.
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(out.windowed, c.windowed);
    EXPECT_EQ(out.scoreboard, c.scoreboard);
    EXPECT_EQ(out.dataDir, c.dataDir);
    EXPECT_EQ(out.record, c.record);
    EXPECT_EQ(out.watch, c.watch);
    EXPECT_EQ(out.verify, c.verify);
  }
  // --help and --version may be given together and each sets its own flag.
  GameCommandLine out;
  std::string error;
  ASSERT_TRUE(ParseGameCommandLine({"--help", "--version"}, out, error));
  EXPECT_TRUE(out.help);
  EXPECT_TRUE(out.version);
}

// Makes a fresh temporary folder per test and records HOME and XDG_DATA_HOME, so tests may change
// both; TearDown puts each back, unsetting those that were unset, and removes the folder.
class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir();
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      const char* v = std::getenv(name);
      // nullopt marks a variable that was unset, so TearDown unsets it instead of setting it to an
      // empty string.
      saved.emplace_back(name, v != nullptr ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during TearDown.
    fs::remove_all(dir, ec);
  }
  std::string dir;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Order of choice: a folder asked for wins; an executable beside CMakeCache.txt keeps the current
// directory; otherwise an absolute XDG_DATA_HOME plus zorbex; otherwise HOME/.local/share/zorbex.
TEST_F(DataFolder, AskedForElseTheBuildTreeElseThePlayersDataFolder) {
  fs::create_directories(dir + "/build");
  // The empty CMakeCache.txt is what marks dir/build as a build tree.
  std::ofstream(dir + "/build/CMakeCache.txt") << "";
  fs::create_directories(dir + "/usr/bin");
  setenv("HOME", (dir + "/home").c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(DataDirectory("/somewhere", dir + "/build/zorbex"), "/somewhere");
  EXPECT_EQ(DataDirectory("", dir + "/build/zorbex"), ".") << "a build tree keeps the current directory";
  EXPECT_EQ(DataDirectory("", dir + "/usr/bin/zorbex"), dir + "/home/.local/share/zorbex");
  setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
  EXPECT_EQ(DataDirectory("", dir + "/usr/bin/zorbex"), dir + "/xdg/zorbex");
  // A relative XDG_DATA_HOME is passed over and HOME is used as if it were unset.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(DataDirectory("", dir + "/usr/bin/zorbex"), dir + "/home/.local/share/zorbex");

  std::string error;
  // MakeDataDirectory returns 0 on success, otherwise an errno value with a message naming the
  // path; here a plain file in the path gives ENOTDIR.
  EXPECT_EQ(MakeDataDirectory(dir + "/home/.local/share/zorbex", error), 0) << error;
  EXPECT_TRUE(fs::is_directory(dir + "/home/.local/share/zorbex"));
  std::ofstream(dir + "/plainfile") << "x";
  EXPECT_EQ(MakeDataDirectory(dir + "/plainfile/zorbex", error), ENOTDIR);
  EXPECT_NE(error.find("plainfile"), std::string::npos) << error;
}

// The shipped program: its answers, and where it writes (no real display needed:
// SDL's dummy driver is asked for by name).
TEST_F(DataFolder, TheShippedGameAnswersItsOptionsAndKeepsItsFilesInTheDataFolder) {
  const std::string game = std::string(ZX_BINARY_DIR) + "/zorbex";
  std::string err;
  // RunShell returns the exit status and collects the command's error output in err; an unknown
  // option exits with 2 and prints the usage.
  ASSERT_EQ(RunShell(game + " --version > /dev/null", err), 0);
  EXPECT_EQ(RunShell(game + " --bogus", err), 2);
  EXPECT_NE(err.find("usage:"), std::string::npos) << err;

  // The child changes to the temporary folder and execs the game with a relative data folder; exit
  // codes 126 and 127 tell a failed chdir from a failed exec.
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(game.c_str(), "zorbex", "--data-dir", "saves/here", (char*)nullptr);
    _exit(127);
  }
  bool written = false;
  // Polls every 0.1 s for at most 10 s until the score file appears.
  for (int i = 0; i < 100 && !written; ++i) {
    usleep(100000);
    written = fs::exists(dir + "/saves/here/zorbex.hsf");
  }
  // The game never exits by itself, so it is killed and then reaped.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(written) << "the score file made at start-up lands in the data folder";
  // The relative data folder resolves under the start folder, and nothing is written in the start
  // folder itself.
  EXPECT_FALSE(fs::exists(dir + "/zorbex.hsf"));
}

// An installed game (a copy outside any build tree) whose data folder cannot be
// had still plays: it says once where it looked and why it failed, every save
// then fails with its own line, and nothing lands where the player started it.
TEST_F(DataFolder, WithoutADataFolderTheInstalledGameSaysSoOnceAndPlaysOn) {
  // The copy sits with no CMakeCache.txt beside it, so the build-tree rule cannot pick the current
  // directory.
  fs::create_directories(dir + "/usr/games");
  fs::copy_file(std::string(ZX_BINARY_DIR) + "/zorbex", dir + "/usr/games/zorbex");
  // Used as HOME, this plain file makes the .local path impossible to create, giving Not a
  // directory.
  std::ofstream(dir + "/plainfile") << "not a folder";
  struct Case {
    const char* what;
    const char* home;  // null: unset
    std::string said;
  } cases[] = {
      {"no HOME", nullptr, "zorbex: no data folder (neither XDG_DATA_HOME nor HOME names one)"},
      {"a home that cannot hold it", "/plainfile",
       "zorbex: cannot make the data folder " + dir + "/plainfile/.local/share/zorbex: Not a directory"},
  };
  for (const Case& c : cases) {
    // Each case starts in its own empty folder, numbered by its index in cases.
    const std::string start = dir + "/start-" + std::to_string(&c - cases);
    fs::create_directories(start);
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      unsetenv("XDG_DATA_HOME");
      if (c.home != nullptr) {
        setenv("HOME", (dir + c.home).c_str(), 1);
      } else {
        unsetenv("HOME");
      }
      // Standard output and error go to files the parent reads while the child runs.
      if (chdir(start.c_str()) != 0 || freopen((dir + "/out.txt").c_str(), "w", stdout) == nullptr ||
          freopen((dir + "/err.txt").c_str(), "w", stderr) == nullptr) {
        _exit(126);
      }
      execl((dir + "/usr/games/zorbex").c_str(), "zorbex", (char*)nullptr);
      _exit(127);
    }
    auto text = [](const std::string& path) {
      std::ifstream in(path);
      return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    bool saidSave = false;
    // Polls for up to 30 s until the failed score-file save is reported on standard output.
    for (int i = 0; i < 300 && !saidSave; ++i) {
      usleep(100000);
      saidSave = text(dir + "/out.txt").find("score file not saved: ") != std::string::npos;
    }
    // After a short wait, waitpid with WNOHANG returns 0 only while the child is still alive.
    usleep(300000);
    const bool running = waitpid(pid, nullptr, WNOHANG) == 0;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(saidSave) << c.what << ": the score file made at start-up fails with its line\n" << text(dir + "/out.txt");
    EXPECT_TRUE(running) << c.what << ": the game goes on\n" << text(dir + "/err.txt");
    // Only the game's own lines: sound libraries may say things of their own.
    std::istringstream err(text(dir + "/err.txt"));
    std::vector<std::string> said;
    for (std::string line; std::getline(err, line);) {
      // rfind from position 0 is a prefix test, keeping only lines the game itself starts with
      // zorbex:.
      if (line.rfind("zorbex:", 0) == 0) said.push_back(line);
    }
    // Exactly one line: the reason, followed by the fixed note that nothing will be saved.
    EXPECT_EQ(said, std::vector<std::string>{c.said + "; scores and settings will not be saved this time"}) << c.what;
    EXPECT_TRUE(fs::is_empty(start)) << c.what << ": nothing written where the game was started";
  }
}

// A recording is named from the folder the player started the game in; one
// that cannot be made is said once, and the game plays on.
TEST_F(DataFolder, TheRecordingGoesWhereThePlayerStartedOrIsSaidOnceToBeImpossible) {
  const std::string game = std::string(ZX_BINARY_DIR) + "/zorbex";
  // One run with a recording path that can be made, one whose folder does not exist.
  for (const bool possible : {true, false}) {
    const std::string file = possible ? "game.rec" : "absent/game.rec";
    const std::string saves = dir + (possible ? "/saves-a" : "/saves-b");
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      // err.txt is relative, so after chdir it lands in the temporary folder.
      if (chdir(dir.c_str()) != 0 || freopen("err.txt", "w", stderr) == nullptr) _exit(126);
      execl(game.c_str(), "zorbex", "--data-dir", saves.c_str(), "--record", file.c_str(), (char*)nullptr);
      _exit(127);
    }
    // Running: the recording reaches its first state line, or the score file appears.
    bool running = false;
    for (int i = 0; i < 300 && !running; ++i) {
      usleep(100000);
      std::ifstream in(dir + "/" + file);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // A makeable recording counts as running once it holds the state line for frame 50;
      // otherwise the score file appearing in the data folder shows the game started.
      running = possible ? text.find("\n50 state {\"frame\":50,") != std::string::npos
                         : fs::exists(saves + "/zorbex.hsf");
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(running) << file;
    std::ifstream in(dir + "/err.txt");
    int said = 0;
    for (std::string line; std::getline(in, line);) {
      // The failure to record must be reported exactly once, and never when it succeeds.
      said += line.rfind("zorbex: cannot record to absent/game.rec: ", 0) == 0;
    }
    EXPECT_EQ(said, possible ? 0 : 1);
    // The recording path resolves against the start folder, never the data folder.
    EXPECT_FALSE(fs::exists(saves + "/" + file)) << "not in the data folder";
  }
}

}  // namespace
