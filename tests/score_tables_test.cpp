// The score tables and the score file: the defaults of a first start, the
// tamper check, files that cannot be read or written, and placing a finished
// game's score. The file is read back with the test's own RC4.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include "support/file_faults.h"
#include "support/score_fixture.h"
#include "world/game_state.h"

using namespace score_test;

namespace {

// 13 is the carriage-return code; Insert pushes it as a Char event after the typed name to end the
// name entry.
constexpr int kEnter = 13;

// Counts occurrences of what in text, overlapping ones included, because each search resumes one
// character past the last hit: Count("aaa", "aa") is 2. An empty text gives 0.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// In the default tables, online entry i scores (100 - i) * 100, so 10000 down to 100 in steps of
// 100, and local entry i scores (25 - i) * 1000, so 25000 down to 1000. Every default has an empty
// name, level "01" and flag '0'. ASSERT stops at the first wrong entry, and tag names the case in
// the failure.
void ExpectDefaultTablesInMemory(const std::string& tag) {
  for (int i = 0; i < kOnlineEntries; ++i) {
    ASSERT_EQ(OnlineRecord(i), Plain("", "01", (100 - i) * 100, '0')) << tag << " online " << i;
  }
  for (int i = 0; i < kLocalEntries; ++i) {
    ASSERT_EQ(LocalRecord(i), Plain("", "01", (25 - i) * 1000, '0')) << tag << " local " << i;
  }
}

// Each helper drives the game through RunFrames, whose second callable is called with each frame's
// number.
class ScoreFile : public ScoresTest {
 protected:
  // Loads the score file, keeping what it printed and the frames it showed.
  std::string Load(const std::string& path = "zorbex.hsf") {
    testing::internal::CaptureStdout();
    // The per-frame hook does nothing; only the printed output and the recorded frames matter.
    RunFrames([&] { LoadScoreFile(path); }, [](int) {});
    return testing::internal::GetCapturedStdout();
  }
  // Ends the game with this score and level, typing `name` when asked.
  void Insert(int points, int level, const std::string& name, const std::string& path = "zorbex.hsf") {
    // The score is reset before adding, so points is the whole score and not added to a previous
    // case's.
    ResetScore();
    AddScore(points);
    levelNumber = level;
    // typed makes the name go in only once, on the first frame that shows the "name" screen; no
    // name is typed when the score earns no place.
    bool typed = false;
    RunFrames([&] { InsertScore(path); },
              [&](int) {
                if (typed || currentScreen != std::string("name")) return;
                Type(name);
                // Enter after the characters ends the entry, so InsertScore can place and save the
                // score.
                platform.PushEvent({InputEventType::Char, kEnter});
                typed = true;
              });
  }
};

TEST_F(ScoreFile, AFirstStartWritesTheDefaultTables) {
  const std::string out = Load();
  EXPECT_NE(out.find("no score file - let's make one!\n"), std::string::npos) << out;
  EXPECT_TRUE(screens.empty()) << "a missing file is replaced without a message";

  const std::string file = FileText("zorbex.hsf");
  // 125 records of 30 bytes (100 online, 25 local) make 3750 bytes, and the checksum takes the
  // last 8; a later case cuts the file back to 3750.
  ASSERT_EQ(file.size(), 3758u);
  // The checksum is the sum of all scores: online 100 * (1 + ... + 100) = 505000 plus local 1000 *
  // (1 + ... + 25) = 325000 gives 830000.
  EXPECT_EQ(ChecksumOf(file), 830000);
  // A deciphered record is a 20-character name padded with dots, a 2-character level, a 7-digit
  // score and a 1-character upload flag, here "01", "0010000" and "0". Record 99 scores 100,
  // record 100 opens the local table with 25000, and record 124 ends it with 1000.
  EXPECT_EQ(RecordOf(file, 0), "....................0100100000");
  EXPECT_EQ(RecordOf(file, 99), "....................0100001000");
  EXPECT_EQ(RecordOf(file, 100), "....................0100250000");
  EXPECT_EQ(RecordOf(file, 124), "....................0100010000");
  EXPECT_EQ(file, DefaultFile());
  // No temporary file is left beside the score file after a successful write.
  EXPECT_FALSE(fs::exists("zorbex.hsf.tmp"));
  ExpectDefaultTablesInMemory("first start");

  // The deciphered records are listed, then a second load finds a good file.
  EXPECT_NE(out.find("....................0100100000\n"), std::string::npos);
  // The file written by the first load passes the check, so the second load does not print the
  // missing-file line.
  EXPECT_EQ(Load().find("no score file"), std::string::npos);
}

TEST_F(ScoreFile, EditsThatChangeTheSumAreCaughtAndReplacedByTheDefaults) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> edit;
    // reset says whether the load must reject the file and write the defaults, or accept the file
    // as it stands.
    bool reset;
  };
  // Only the scores, the checksum and the length decide: a checksum differing only above 32 bits,
  // a changed name or flag, swapped records and trailing extra bytes are accepted, while a changed
  // score, a changed checksum or a file shorter than 3758 bytes is rejected.
  const Case cases[] = {
      {"one score raised, enciphered properly",
       [](std::string& f) { PutRecord(f, 5, Plain("", "01", 9600, '0')); }, true},
      {"a local score lowered", [](std::string& f) { PutRecord(f, 110, Plain("", "01", 14999, '0')); }, true},
      {"the checksum changed", [](std::string& f) { PutChecksum(f, 830001); }, true},
      {"a checksum that differs only above 32 bits",
       [](std::string& f) { PutChecksum(f, 830000 + (std::int64_t{1} << 32)); }, false},
      {"a name and a flag changed",
       [](std::string& f) { PutRecord(f, 3, Plain("CHEAT", "17", 9700, '1')); }, false},
      {"two scores swapped", [](std::string& f) {
         // Swaps records 0 and 1, 30 bytes each; the sum is unchanged, so the file is accepted
         // even though the online table is then out of order.
         const std::string a = f.substr(0, 30);
         f.replace(0, 30, f.substr(30, 30));
         f.replace(30, 30, a);
       }, false},
      {"cut short by one byte", [](std::string& f) { f.pop_back(); }, true},
      {"the tables without the checksum", [](std::string& f) { f.resize(3750); }, true},
      {"empty", [](std::string& f) { f.clear(); }, true},
      {"longer than needed", [](std::string& f) { f += "extra"; }, false},
  };
  for (const Case& c : cases) {
    std::string edited = DefaultFile();
    c.edit(edited);
    WriteFileText("zorbex.hsf", edited);
    // A stale entry put in memory before each load shows whether the load really replaced the
    // tables: reset cases must end with the defaults, the others with the edited file's records.
    SetOnlineRecord(0, Plain("STALE", "05", 1, '1'));

    const std::string out = Load();

    if (c.reset) {
      // 150 to 155 frames is three seconds with up to five frames of slack.
      EXPECT_GE(FramesShowing("message"), 150) << c.what << ": the message shows for three seconds";
      EXPECT_LE(FramesShowing("message"), 155) << c.what;
      EXPECT_EQ(FileText("zorbex.hsf"), DefaultFile()) << c.what;
      ExpectDefaultTablesInMemory(c.what);
    } else {
      EXPECT_EQ(FramesShowing("message"), 0) << c.what;
      EXPECT_EQ(FileText("zorbex.hsf"), edited) << c.what << ": the file is left alone";
      // File records 0 to 99 are the online table and 100 to 124 the local one; memory holds the
      // same deciphered text as the file.
      for (int i = 0; i < kOnlineEntries; ++i) ASSERT_EQ(OnlineRecord(i), RecordOf(edited, i)) << c.what << " " << i;
      for (int i = 0; i < kLocalEntries; ++i) ASSERT_EQ(LocalRecord(i), RecordOf(edited, 100 + i)) << c.what << " " << i;
    }
    // After the message, or with none, the screen shown before the load is back.
    EXPECT_EQ(currentScreen, std::string("splash")) << c.what << ": the screen shown before comes back";
  }
}

TEST_F(ScoreFile, AChangedScoreIsReportedWithTheSumAndTheStoredValue) {
  std::string edited = DefaultFile();
  PutRecord(edited, 5, Plain("", "01", 9600, '0'));  // 9500 before
  WriteFileText("zorbex.hsf", edited);
  const std::string out = Load();
  // Record 5 going from 9500 to 9600 raises the recomputed sum by 100, so the computed 830100 is
  // printed against the stored 830000.
  EXPECT_NE(out.find("830100 <> 830000\n"), std::string::npos) << out;

  // The message is on screen: two lines of text at y = 250 and y = 300.
  std::vector<std::uint32_t> shown;
  // The first load replaced the edited file with the defaults, so the file is written again before
  // the load whose frames are inspected.
  WriteFileText("zorbex.hsf", edited);
  RunFrames([] { LoadScoreFile(); },
            [&](int frame) {
              // Frame 10 falls inside the message's three seconds.
              if (frame == 10) shown = platform.LastFrame();
            });
  ASSERT_FALSE(shown.empty());
  // Counts the pixels in rows y0 to y1 - 1 of the 640-wide frame whose low 24 colour bits are not
  // zero; the top byte is masked off, so only the colour counts.
  auto litInRows = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < 640; ++x) n += (shown[static_cast<std::size_t>(y) * 640 + x] & 0xFFFFFF) != 0;
    }
    return n;
  };
  EXPECT_GT(litInRows(250, 290), 200);
  EXPECT_GT(litInRows(300, 340), 200);
  // Nothing is drawn above row 240, so the frame shows only the message text.
  EXPECT_EQ(litInRows(0, 240), 0);
}

TEST_F(ScoreFile, AFileThatCannotBeWrittenLeavesTheDefaultsInMemoryAndOneLine) {
  // Each fault makes writing the default file fail in a different way: a missing parent folder, a
  // folder without write permission, a folder where the file should be, and a file-size limit
  // below the file's 3758 bytes.
  enum class Fault { MissingFolder, ReadOnlyFolder, TargetIsAFolder, DiskRefusesTheBytes };
  struct Case {
    const char* what;
    Fault fault;
    std::string path;
  };
  const Case cases[] = {
      {"a folder that does not exist", Fault::MissingFolder, "gone/zorbex.hsf"},
      {"a read-only folder", Fault::ReadOnlyFolder, "locked/zorbex.hsf"},
      {"the file's name taken by a folder", Fault::TargetIsAFolder, "zorbex.hsf"},
      {"a disk that refuses the bytes", Fault::DiskRefusesTheBytes, "zorbex.hsf"},
  };
  for (const Case& c : cases) {
    if (c.fault == Fault::ReadOnlyFolder) {
      if (::geteuid() == 0) continue;  // the superuser writes anywhere
      fs::create_directory("locked");
      // With read and execute only, the folder can be listed and entered, but no file can be
      // created in it.
      fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    }
    if (c.fault == Fault::TargetIsAFolder) {
      fs::create_directory("zorbex.hsf");
      // A file inside the folder lets the test check that the folder is left alone.
      WriteFileText("zorbex.hsf/inside", "x");
    }
    // The stale entry must be replaced by the defaults in memory even though the file cannot be
    // written.
    SetOnlineRecord(0, Plain("STALE", "05", 1, '1'));

    std::string out;
    {
      // The size limit lives only in this block, so it covers the load and is lifted before the
      // checks and the next case.
      std::unique_ptr<FileSizeLimit> limit;
      if (c.fault == Fault::DiskRefusesTheBytes) limit = std::make_unique<FileSizeLimit>(1000);
      out = Load(c.path);
    }

    // Each failure is reported on exactly one line, whichever step failed.
    EXPECT_EQ(Count(out, "score file not saved: "), 1) << c.what << ":\n" << out;
    ExpectDefaultTablesInMemory(c.what);
    // A temporary file, if one was made, does not remain.
    EXPECT_FALSE(fs::exists(c.path + ".tmp")) << c.what;
    if (c.fault == Fault::TargetIsAFolder) {
      EXPECT_TRUE(fs::exists("zorbex.hsf/inside")) << c.what;
    }
    if (c.fault == Fault::DiskRefusesTheBytes) {
      // A write cut short leaves no partial score file under the real name.
      EXPECT_FALSE(fs::exists(c.path)) << c.what;
    }

    // The cleanup takes an error code, so removing a path that a case never made does not throw.
    std::error_code ec;
    fs::permissions("locked", fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all("locked", ec);
    fs::remove_all("zorbex.hsf", ec);
  }
}

TEST_F(ScoreFile, AScorePlacesBelowEqualScoresAndIsSaved) {
  struct Case {
    // Each case gives a score and a level, the places expected in both tables, and the record
    // fields as saved.
    int points, level;
    std::string name;
    int online, local;  // expected places, 0-based; 100 / 25 for none
    std::string stored;  // name, level and score fields as saved
  };
  // Equal scores place below: 25000 equals local entry 0 and lands at place 1, and 1500 equals
  // online entry 85 ((100 - 85) * 100) and lands at 86. Names are upper-cased and padded, an empty
  // name becomes ANONYMOUS, level 31 is saved as "**", and 12345678 is saved as 9999999.
  const Case cases[] = {
      {25000, 7, "ace", 0, 1, "ACE.................070025000"},
      {1500, 12, "Zed", 86, 24, "ZED.................120001500"},
      {101, 3, "", 99, 25, "ANONYMOUS...........030000101"},
      {1000, 30, "x", 91, 25, "X...................300001000"},  // equals local place 25: below it, so no place
      {4200, 31, "done", 59, 21, "DONE................**0004200"},
      {12345678, 31, "max", 0, 0, "MAX.................**9999999"},
  };
  for (const Case& c : cases) {
    const std::string tag = std::to_string(c.points);
    // Each case starts from a freshly written default file, so one case's places do not depend on
    // the last.
    ASSERT_TRUE(WriteDefaultScoreFile());
    // Clearing typedName keeps the previous case's name out of this one.
    typedName.clear();

    Insert(c.points, c.level, c.name);

    EXPECT_EQ(onlinePlacement, c.online) << tag;
    EXPECT_EQ(localPlacement, c.local) << tag;
    EXPECT_EQ(FramesShowing("message"), 0) << tag;
    // Every case places in the online table at least, so the name screen is shown.
    EXPECT_GT(FramesShowing("name"), 0) << tag;

    const std::string file = FileText("zorbex.hsf");
    ASSERT_EQ(file.size(), 3758u) << tag;
    // Expected tables: the defaults with the new record let in.
    std::vector<std::string> online, local;
    for (int k = 0; k < 100; ++k) online.push_back(Plain("", "01", (100 - k) * 100, '0'));
    for (int k = 0; k < 25; ++k) local.push_back(Plain("", "01", (25 - k) * 1000, '0'));
    if (c.online < 100) {
      // The online copy carries upload flag '1' and the local copy '0'; pop_back then drops the
      // lowest entry, so each table keeps its size.
      online.insert(online.begin() + c.online, c.stored + "1");
      online.pop_back();
    }
    if (c.local < 25) {
      local.insert(local.begin() + c.local, c.stored + "0");
      local.pop_back();
    }
    std::int64_t sum = 0;
    for (int k = 0; k < 100; ++k) {
      ASSERT_EQ(RecordOf(file, k), online[static_cast<std::size_t>(k)]) << tag << " online " << k;
      ASSERT_EQ(OnlineRecord(k), online[static_cast<std::size_t>(k)]) << tag << " online " << k;
      // The score field starts at offset 22, after the 20-character name and the 2-character
      // level, and is 7 digits long; summing the stored, capped value instead of c.points keeps
      // the check right for 12345678.
      sum += std::stoi(online[static_cast<std::size_t>(k)].substr(22, 7));
    }
    for (int k = 0; k < 25; ++k) {
      ASSERT_EQ(RecordOf(file, 100 + k), local[static_cast<std::size_t>(k)]) << tag << " local " << k;
      ASSERT_EQ(LocalRecord(k), local[static_cast<std::size_t>(k)]) << tag << " local " << k;
      sum += std::stoi(local[static_cast<std::size_t>(k)].substr(22, 7));
    }
    // The saved checksum is the sum of all 125 stored scores after the insert.
    EXPECT_EQ(ChecksumOf(file), sum) << tag;
  }
}

TEST_F(ScoreFile, AScoreThatEarnsNoPlaceShowsUnluckyAndLeavesTheFileAlone) {
  ASSERT_TRUE(WriteDefaultScoreFile());
  const std::string before = FileText("zorbex.hsf");
  // The write time shows the file was not rewritten at all, not merely rewritten with the same
  // bytes.
  const auto written = fs::last_write_time("zorbex.hsf");
  std::vector<std::uint32_t> shown;
  ResetScore();
  // 100 equals the last online entry, so it would go below it, and it is below every local entry,
  // so neither table has a place for it.
  AddScore(100);
  levelNumber = 4;
  RunFrames([] { InsertScore(); },
            [&](int frame) {
              // Frame 5 falls inside the four-second message.
              if (frame == 5) shown = platform.LastFrame();
            });

  EXPECT_EQ(onlinePlacement, kOnlineEntries);
  EXPECT_EQ(localPlacement, kLocalEntries);
  EXPECT_EQ(FramesShowing("name"), 0);
  // 200 frames is four seconds, with up to five frames of slack.
  EXPECT_GE(FramesShowing("message"), 200) << "four seconds";
  EXPECT_LE(FramesShowing("message"), 205);
  EXPECT_EQ(FileText("zorbex.hsf"), before);
  EXPECT_EQ(fs::last_write_time("zorbex.hsf"), written);
  ExpectDefaultTablesInMemory("unlucky");

  // One line of text, centred, at y = 220.
  ASSERT_FALSE(shown.empty());
  // Finds the bounding box of every lit pixel in the 640 by 480 frame; the midpoint of its left
  // and right edges must be within 6 of 320.
  int left = 640, right = -1, top = 480, bottom = -1;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if ((shown[static_cast<std::size_t>(y) * 640 + x] & 0xFFFFFF) == 0) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  EXPECT_NEAR((left + right) / 2, 320, 6);
  EXPECT_GE(top, 220);
  EXPECT_LT(bottom, 260);
}

TEST_F(ScoreFile, OnlyTheTablesThatGiveAPlaceChange) {
  // An online table of the server's best: a modest score places locally only.
  for (int i = 0; i < kOnlineEntries; ++i) SetOnlineRecord(i, Plain("PRO", "**", 9000000 - i, '0'));
  // Saving makes these tables the file's content, so the insert starts from them.
  ASSERT_TRUE(SaveScoreFile());
  Insert(5000, 9, "me");
  EXPECT_EQ(onlinePlacement, kOnlineEntries);
  // 5000 equals local entry 20, so it goes below it to place 21; PlacementText counts places from
  // 1, hence "Local#22".
  EXPECT_EQ(localPlacement, 21);
  EXPECT_EQ(PlacementText(localPlacement, onlinePlacement), "Local#22");
  // File record 121 is local place 21 (100 + 21), with level 09, score 5000 and flag 0.
  EXPECT_EQ(RecordOf(FileText("zorbex.hsf"), 121), "ME..................0900050000");
  EXPECT_EQ(RecordOf(FileText("zorbex.hsf"), 99), Plain("PRO", "**", 9000000 - 99, '0'));
}

TEST_F(ScoreFile, AFailedSaveKeepsTheOldFileAndTheNewScoreInMemory) {
  ASSERT_TRUE(WriteDefaultScoreFile());
  const std::string before = FileText("zorbex.hsf");
  fs::create_directory("zorbex.hsf.tmp");  // the temporary file cannot be made
  testing::internal::CaptureStdout();
  // 3333 falls between local 4000 and 3000, so it takes place 22; the save fails, but the table in
  // memory keeps the score.
  Insert(3333, 2, "keep");
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(Count(out, "score file not saved: cannot create zorbex.hsf.tmp"), 1) << out;
  EXPECT_EQ(FileText("zorbex.hsf"), before);
  EXPECT_EQ(LocalRecord(22), "KEEP................0200033330");

  // A save cut off half-way (the disk refuses the bytes) leaves the old file too.
  fs::remove("zorbex.hsf.tmp");
  {
    // 2000 bytes is less than the 3758 the file needs, so the write stops part way.
    FileSizeLimit limit(2000);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(SaveScoreFile());
    EXPECT_EQ(Count(testing::internal::GetCapturedStdout(), "score file not saved: cannot write zorbex.hsf.tmp"), 1);
  }
  EXPECT_EQ(FileText("zorbex.hsf"), before);
  // The partly written temporary file is removed.
  EXPECT_FALSE(fs::exists("zorbex.hsf.tmp"));
  // With the limit gone, the same tables save, and the new score is at file record 122, which is
  // local place 22.
  ASSERT_TRUE(SaveScoreFile());
  EXPECT_EQ(RecordOf(FileText("zorbex.hsf"), 122), "KEEP................0200033330");
}

TEST(ScoreRecords, FieldsAndCipher) {
  // RC4 is its own inverse, and every record uses the same keystream.
  const std::string plain = "ABC.................**00012341";
  EXPECT_EQ(CipherRecord(plain), Rc4(plain));
  EXPECT_EQ(CipherRecord(CipherRecord(plain)), plain);
  // The fields are split by position: the name is the first 20 characters, the level the next 2,
  // the score 7 digits, and the flag the last character.
  EXPECT_EQ(RecordName(plain), "ABC.................");
  EXPECT_EQ(RecordLevel(plain), "**");
  EXPECT_EQ(RecordScore(plain), 1234);
  EXPECT_EQ(RecordUploadFlag(plain), '1');

  // MakeScoreRecord pads the name with dots and cuts it at 20 characters, shows level 31 as "**",
  // and clamps the score to 0 through 9999999: 10000000 becomes 9999999 and -5 becomes 0.
  const struct {
    const char* name;
    int level, score;
    const char* record;
  } cases[] = {
      {"", 1, 100, "....................0100001000"},
      {"TWENTY-ONE CHARACTERS", 9, 0, "TWENTY-ONE CHARACTER0900000000"},
      {"X", 31, 10000000, "X...................**99999990"},
      {"Y", 30, -5, "Y...................3000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeScoreRecord(c.name, LevelField(c.level), c.score, '0'), c.record) << c.name;
  }
}

}  // namespace
