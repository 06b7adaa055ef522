// The score file and the controls file under a writer killed at random points
// of its saves: what is on the disk afterwards is the old file or the new one,
// whole, and loads as it stands. And a save never writes through a link into
// another file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "support/engine_fixture.h"
#include "support/file_faults.h"
#include "support/score_fixture.h"

using namespace score_test;

namespace {

constexpr int kKills = 100;

// Kill delays in microseconds, from a fixed seed so that a failure repeats.
std::vector<int> KillDelays(int n, int maxUs, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delay(0, maxUs);
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(delay(rng));
  return out;
}

class CrashSafeFiles : public ScoresTest {
 protected:
  // Loads the score file as the game does; true when it was taken as it
  // stands (no tampering screen, no rewrite).
  bool LoadsAsItStands(const std::string& path) {
    const std::string before = FileText(path);
    testing::internal::CaptureStdout();
    RunFrames([&] { LoadScoreFile(path); }, [](int) {});
    const std::string out = testing::internal::GetCapturedStdout();
    return FramesShowing("message") == 0 && out.find("resetting") == std::string::npos &&
           out.find(" <> ") == std::string::npos && FileText(path) == before;
  }
};

// A writer saving `path` as the new and the old version in turn, killed at
// kKills seeded points: after each kill the file on disk is one of the two,
// whole, and `loads(kill, isNew)` checks that it loads as that version.
void KillSavesAnywhere(const std::string& path, const std::function<void(bool toNew)>& save,
                       const std::string& oldFile, const std::string& newFile, unsigned seed,
                       const std::function<void(int kill, bool isNew)>& loads) {
  ASSERT_NE(oldFile, newFile);
  int cutMidSave = 0;
  int leftNew = 0;
  const std::vector<int> delays = KillDelays(kKills, 3000, seed);
  for (int i = 0; i < kKills; ++i) {
    bool toNew = true;
    ASSERT_TRUE(KillWhileRepeating(
        [&] {
          save(toNew);
          toNew = !toNew;
        },
        delays[static_cast<std::size_t>(i)]))
        << "kill " << i;
    cutMidSave += fs::exists(path + ".tmp");
    const std::string onDisk = FileText(path);
    ASSERT_TRUE(onDisk == oldFile || onDisk == newFile) << "kill " << i << " left " << onDisk.size() << " bytes";
    leftNew += onDisk == newFile;
    loads(i, onDisk == newFile);
    if (testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(cutMidSave, 0) << "no kill landed inside a save";
  std::printf("%d of %d kills cut a save; %d left the new file\n", cutMidSave, kKills, leftNew);
}

TEST_F(CrashSafeFiles, AScoreSaveKilledAnywhereLeavesTheOldOrTheNewFileWhole) {
  const std::string oldTop = Plain("", "01", 25000, '0');
  const std::string newTop = Plain("KILLED", "07", 70000, '0');
  ASSERT_TRUE(SaveScoreFile("zorbex.hsf"));
  const std::string oldFile = FileText("zorbex.hsf");
  SetLocalRecord(0, newTop);
  ASSERT_TRUE(SaveScoreFile("new.hsf"));
  const std::string newFile = FileText("new.hsf");
  fs::remove("new.hsf");

  KillSavesAnywhere(
      "zorbex.hsf",
      [&](bool toNew) {
        SetLocalRecord(0, toNew ? newTop : oldTop);
        SaveScoreFile("zorbex.hsf");
      },
      oldFile, newFile, 14,
      [&](int kill, bool isNew) {
        ASSERT_TRUE(LoadsAsItStands("zorbex.hsf")) << "kill " << kill;
        EXPECT_EQ(LocalRecord(0), isNew ? newTop : oldTop) << "kill " << kill;
      });
}

TEST_F(CrashSafeFiles, AControlsSaveKilledAnywhereLeavesTheOldOrTheNewFileWhole) {
  const std::string path = "kill-controls.dat";
  controlScheme = SCHEME_KEYBOARD_MOUSE;
  ASSERT_TRUE(SaveControls(path));
  const std::string oldFile = FileText(path);
  controlScheme = SCHEME_DUAL_ANALOGUE;
  ASSERT_TRUE(SaveControls(path + ".new"));
  const std::string newFile = FileText(path + ".new");
  fs::remove(path + ".new");

  KillSavesAnywhere(
      path,
      [&](bool toNew) {
        controlScheme = toNew ? SCHEME_DUAL_ANALOGUE : SCHEME_KEYBOARD_MOUSE;
        SaveControls(path);
      },
      oldFile, newFile, 92,
      [&](int kill, bool isNew) {
        controlScheme = 0;
        testing::internal::CaptureStdout();
        LoadControls(path);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "kill " << kill;
        EXPECT_EQ(controlScheme, isNew ? SCHEME_DUAL_ANALOGUE : SCHEME_KEYBOARD_MOUSE) << "kill " << kill;
      });
}

// Someone else's links where the game keeps its files: the temporary file's
// name, or the file itself, pointing at a file outside the data folder.
TEST_F(CrashSafeFiles, ASaveNeverWritesThroughALinkIntoAnotherFile) {
  enum class Link { AtTheTemporary, AtTheFile };
  struct Case {
    std::string file;
    Link link;
    std::function<bool(const std::string&)> save;
  };
  const std::vector<Case> cases = {
      {"zorbex.hsf", Link::AtTheTemporary, [](const std::string& p) { return SaveScoreFile(p); }},
      {"zorbex.hsf", Link::AtTheFile, [](const std::string& p) { return SaveScoreFile(p); }},
      {"controls.dat", Link::AtTheTemporary, [](const std::string& p) { return SaveControls(p); }},
      {"controls.dat", Link::AtTheFile, [](const std::string& p) { return SaveControls(p); }},
  };
  const fs::path outside = fs::path(workDir) / "outside";
  fs::create_directory("data");
  fs::create_directory(outside);
  for (const Case& c : cases) {
    const std::string tag = c.file + (c.link == Link::AtTheFile ? " linked" : ".tmp linked");
    const fs::path victim = outside / "precious.txt";
    WriteFileText(victim.string(), "a file of somebody else's\n");
    const fs::path file = fs::path("data") / c.file;
    fs::remove(file);
    fs::remove(file.string() + ".tmp");
    fs::create_symlink(victim, c.link == Link::AtTheFile ? file : fs::path(file.string() + ".tmp"));

    EXPECT_TRUE(c.save(file.string())) << tag;

    EXPECT_EQ(FileText(victim.string()), "a file of somebody else's\n") << tag;
    EXPECT_FALSE(fs::is_symlink(file)) << tag << ": the saved file is a file of the game's own";
    EXPECT_FALSE(fs::exists(fs::symlink_status(file.string() + ".tmp"))) << tag;
    EXPECT_EQ(fs::file_size(file), c.file == "zorbex.hsf" ? static_cast<std::uintmax_t>(kScoreFileBytes) : 92u) << tag;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator{}), 1) << "nothing new outside";
}

}  // namespace

namespace {

// The shipped game (through the harness) in a data folder it cannot write:
// read-only, or a disk that takes no more bytes. Start-up cannot make the
// score file and SAVE CONFIG cannot replace the controls file; each says so
// in one line, the old controls file stays as it was, and the game goes on
// to the title and ends normally on Escape.
TEST(UnwritableDataFolder, TheGameSaysSoKeepsTheOldFilesAndGoesOn) {
  enum class Fault { ReadOnlyFolder, FullDisk };
  for (const Fault fault : {Fault::ReadOnlyFolder, Fault::FullDisk}) {
    const std::string tag = fault == Fault::ReadOnlyFolder ? "read-only folder" : "full disk";
    const std::string dir = MakeTempDir();
    fs::permissions(dir, fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);  // the player below may be another user
    const std::string data = dir + "/data";
    fs::create_directory(data);
    controlScheme = SCHEME_KEYBOARD_ONLY;
    ASSERT_TRUE(SaveControls(data + "/controls.dat"));
    controlScheme = SCHEME_KEYBOARD_MOUSE;
    const std::string oldControls = FileText(data + "/controls.dat");
    // Click SAVE CONFIG on the title, then leave with Escape.
    WriteFileText(dir + "/script.txt", "3 mouse move 545 248\n4 mouse down 1\n6 mouse up 1\n40 key tap ESCAPE\n");
    if (fault == Fault::ReadOnlyFolder) fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec |
                                                                  fs::perms::group_read | fs::perms::group_exec |
                                                                  fs::perms::others_read | fs::perms::others_exec);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(out[1], STDERR_FILENO);
      ::close(out[0]);
      if (fault == Fault::FullDisk) {
        std::signal(SIGXFSZ, SIG_IGN);  // kept across exec: writes fail with EFBIG
        rlimit none{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
      } else if (::geteuid() == 0) {
        // The superuser writes anywhere; the game runs as a player would.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(125);
      }
      const std::string harness = std::string(ZX_BINARY_DIR) + "/zorbex-harness";
      ::execl(harness.c_str(), "zorbex-harness", "--workdir", data.c_str(), "--script", (dir + "/script.txt").c_str(),
              "--frames", "400", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string printed;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) printed.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    fs::permissions(data, fs::perms::owner_all, fs::perm_options::add);

    ASSERT_TRUE(WIFEXITED(status)) << tag;
    EXPECT_EQ(WEXITSTATUS(status), 0) << tag << ": Escape on the title ends the game normally\n" << printed;
    auto count = [&](const std::string& what) {
      int n = 0;
      for (std::size_t at = printed.find(what); at != std::string::npos; at = printed.find(what, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count("score file not saved: "), 1) << tag << "\n" << printed;
    EXPECT_EQ(count("controls not saved: "), 1) << tag << "\n" << printed;
    EXPECT_EQ(FileText(data + "/controls.dat"), oldControls) << tag;
    EXPECT_FALSE(fs::exists(data + "/zorbex.hsf")) << tag;
    EXPECT_FALSE(fs::exists(data + "/controls.dat.tmp")) << tag;
  }
}

}  // namespace
