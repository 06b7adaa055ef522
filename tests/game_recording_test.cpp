// The recording of one game: the input state it starts from, its file's text
// and packing, and the recordings the game keeps beside the score tables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/gzip.h"
#include "engine/input.h"
#include "engine/platform/virtual_platform.h"
#include "engine/stream.h"
#include "program/game_recording.h"
#include "scores/score_tables.h"
#include "support/engine_fixture.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh VirtualPlatform as the input source, with input state cleared before and
// after. TearDown clears the platform pointer so nothing keeps the address of vp once the fixture
// is destroyed.
class RecordedInput : public testing::Test {
 protected:
  void SetUp() override {
    SetPlatform(&vp);
    ResetInputState();
  }
  void TearDown() override {
    ResetInputState();
    SetPlatform(nullptr);
  }
  // Events only queue on the virtual platform; they reach the input state when PumpInputEvents
  // runs. x and y default to 0 for events with no position.
  void Send(InputEventType type, int code, int x = 0, int y = 0) { vp.PushEvent({type, code, x, y}); }
  VirtualPlatform vp;
};

// Keys held and pressed, typed characters, the pointer and its buttons, and
// a joypad's buttons, presses and axes all come back as they were.
TEST_F(RecordedInput, EveryPartOfTheInputComesBackFromItsText) {
  // The three joypad actions are all scheduled for step 1, so the joypad is plugged and already
  // has an axis and a pressed button by the time the display is open.
  VirtualPlatform::Action plug;
  plug.kind = VirtualPlatform::Action::Kind::JoyPlug;
  plug.port = 1;
  plug.index = 6;
  plug.count = 8;
  vp.Schedule(1, plug);
  // Axis and button start as copies of plug, so they keep its port and count and change only kind,
  // index and value.
  VirtualPlatform::Action axis = plug;
  axis.kind = VirtualPlatform::Action::Kind::JoyAxis;
  axis.index = 1;
  axis.value = -0.375f;
  vp.Schedule(1, axis);
  VirtualPlatform::Action button = plug;
  button.kind = VirtualPlatform::Action::Kind::JoyButton;
  button.index = 3;
  button.value = 1;
  vp.Schedule(1, button);
  ASSERT_TRUE(vp.OpenDisplay(kDisplayWidth, kDisplayHeight, false));
  // The one joypad that answers is system joystick 1, numbered 0.
  ASSERT_EQ(CountJoypads(), 1);
  // -0.375 is exact in binary floating point, so it can survive the text round trip below
  // unchanged.
  EXPECT_FLOAT_EQ(JoyAxis(0, 2), -0.375f);

  // Key 37 stays held with its press not yet taken, while key 90 goes down and up within one pump.
  // This gives both a held key and a key that was only pressed.
  Send(InputEventType::KeyDown, 37);  // held, its press not yet taken
  Send(InputEventType::KeyDown, 90);
  Send(InputEventType::KeyUp, 90);  // pressed and let go
  Send(InputEventType::Char, 'Q');
  // A character code above 127, a negative pointer y and a negative wheel step check that the text
  // keeps values outside the plain ranges.
  Send(InputEventType::Char, 200);
  Send(InputEventType::MouseMove, 0, 613, -7);
  Send(InputEventType::MouseDown, 2);
  Send(InputEventType::MouseWheel, -3);
  // Saving before this pump would capture none of the queued events.
  PumpInputEvents();
  const std::string saved = SaveInputState();

  ResetInputState();
  // Resetting must change the text, or the restore check below would pass without restoring
  // anything.
  EXPECT_NE(SaveInputState(), saved);
  std::string error;
  ASSERT_TRUE(RestoreInputState(saved, error)) << error;
  EXPECT_EQ(SaveInputState(), saved);
  // What the game then reads (with no platform to add anything).
  SetPlatform(nullptr);
  EXPECT_EQ(IsKeyDown(37), 1);
  // Key 37 is still held and also shows one hit, because its press has not yet been taken.
  EXPECT_EQ(KeyHitCount(37), 1);
  EXPECT_EQ(IsKeyDown(90), 0);
  EXPECT_EQ(KeyHitCount(90), 1);
  EXPECT_EQ(NextTypedChar(), 'Q');
  EXPECT_EQ(NextTypedChar(), 200);
  // After the two restored characters the queue is empty, and NextTypedChar then gives 0.
  EXPECT_EQ(NextTypedChar(), 0);
  EXPECT_EQ(MouseXPos(), 613);
  EXPECT_EQ(MouseYPos(), -7);
  EXPECT_EQ(IsMouseDown(2), 1);
  EXPECT_EQ(MouseHitCount(2), 1);
  EXPECT_EQ(IsJoyButtonDown(3, 0), 1);
  EXPECT_EQ(JoyButtonHitCount(3, 0), 1);
  EXPECT_FLOAT_EQ(JoyAxis(0, 2), -0.375f);
}

// A text SaveInputState did not make is refused whole: nothing changes.
TEST_F(RecordedInput, AForeignTextChangesNothing) {
  // Holding key 65 makes the state differ from the reset one, so a restore that changed part of it
  // would show up in SaveInputState.
  Send(InputEventType::KeyDown, 65);
  PumpInputEvents();
  const std::string before = SaveInputState();
  // Each text is wrong in one way, noted beside it. The last three alter a pad line: a first field
  // of 16, a 2, and a nan where the other fields hold 0.
  const char* const bad[] = {
      "",
      "keys",
      "keys 65:1:1",                                           // ends in the keys
      "keys 300:1:1 chars 0 mouse 0 0 0 0:0 0:0 0:0 pads 0 0",  // no such key
      "keys 65:1:2 chars 0 mouse 0 0 0 0:0 0:0 0:0 pads 0 0",   // held is 0 or 1
      "keys chars 2 65 mouse 0 0 0 0:0 0:0 0:0 pads 0 0",       // fewer characters than counted
      "keys chars 0 mouse 0 0 0 0:0 0:0 pads 0 0",              // a button missing
      "keys chars 0 mouse 0 0 0 0:0 0:0 0:0 pads 0 1",          // an identifier missing
      "keys chars 0 mouse 0 0 0 0:0 0:0 0:0 pads 0 0 pad 16 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
      "keys chars 0 mouse 0 0 0 0:0 0:0 0:0 pads 0 0 pad 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 2 0 0 0 0 0 0 0 0 0 0",
      "keys chars 0 mouse 0 0 0 0:0 0:0 0:0 pads 0 0 pad 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 nan 0 0 0 0 0 0 0 0 0 0",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(RestoreInputState(text, error));
    EXPECT_NE(error, "");
    // A failed restore is all or nothing: the saved text is identical to what it was before the
    // attempt.
    EXPECT_EQ(SaveInputState(), before);
  }
}

// Every field is set to a value other than its default, so a round trip that drops any one of them
// shows up as a difference.
GameRecording SampleRecording() {
  GameRecording r;
  r.version = "1.0.0";
  r.random = 424242;
  // The explicit length 5 keeps the NUL byte; the literal alone would end the string at it.
  r.controls = std::string("\x01\x00\x00\x00\xff", 5);
  r.input = "keys 37:0:1 chars 0 mouse 5 6 0 0:0 0:0 0:0 pads 0 0";
  r.startLevel = 12;
  r.invulnerable = true;
  r.retracePaced = true;
  r.score = 9876;
  r.level = "**";
  // The entry keeps all but the record's last character. Later tests look up recordings with
  // records that differ only in MakeScoreRecord's last argument.
  r.entry = MakeScoreRecord("ANNA MARIA", "**", 9876, '0').substr(0, kRecordLength - 1);
  r.frames = "1 clock 100*3\n2.2 key down LEFT\nend {}\n";
  return r;
}

TEST(RecordingText, ReadsBackWhatItWrites) {
  const GameRecording r = SampleRecording();
  GameRecording back;
  std::string error;
  // Comparing RecordingText of the parsed result with the original's covers every field. Controls,
  // entry and frames are also checked directly because they hold bytes and newlines.
  ASSERT_TRUE(ParseRecording(RecordingText(r), back, error)) << error;
  EXPECT_EQ(RecordingText(back), RecordingText(r));
  EXPECT_EQ(back.controls, r.controls);
  EXPECT_EQ(back.entry, r.entry);
  EXPECT_EQ(back.frames, r.frames);
  EXPECT_TRUE(back.invulnerable && back.retracePaced);
  // A recording not yet entered in a table has no entry line.
  GameRecording unentered = r;
  unentered.entry.clear();
  ASSERT_TRUE(ParseRecording(RecordingText(unentered), back, error)) << error;
  EXPECT_EQ(back.entry, "");
}

TEST(RecordingText, RefusesWhatIsNotAWholeRecording) {
  const std::string good = RecordingText(SampleRecording());
  // without erases from the newline before the named line up to the newline that ends it. For
  // example, "a\nscore 9876\nb" becomes "a\nb", so the lines stay separated.
  auto without = [&](const std::string& line) {
    std::string t = good;
    const std::size_t at = t.find("\n" + line);
    return t.erase(at, t.find('\n', at + 1) - at);
  };
  // with replaces only the first occurrence of from.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    return t.replace(t.find(from), from.size(), to);
  };
  // Each case differs from the good text in one place, so each refusal is caused by that one
  // change.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"another first line", with("zorbex game recording", "zorbex recording")},
      {"no frames line", good.substr(0, good.find("\nframes\n") + 1)},
      {"no version", without("version")},
      {"no score", without("score")},
      {"no retrace line", without("retrace-paced")},
      {"a line twice", with("\nscore", "\nscore 1\nscore")},
      {"an unknown line", with("\nscore", "\nspeed 2\nscore")},
      {"random outside the generator", with("random 424242", "random 0")},
      {"controls not hexadecimal", with("controls 01", "controls 0g")},
      {"a level past the last", with("start-level 12", "start-level 31")},
      {"a level field of three", with("level **", "level ***")},
      {"a short entry", with("entry ANNA", "entry ANN")},
      {"invulnerable maybe", with("invulnerable yes", "invulnerable maybe")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameRecording out;
    std::string error;
    EXPECT_FALSE(ParseRecording(c.text, out, error));
    EXPECT_NE(error, "");
  }
}

TEST(Gzip, TellsAWholeMemberFromADamagedOne) {
  std::string text;
  // 5000 near-identical lines compress well, which is why the packed size can be asserted to be
  // under a third of the text.
  for (int i = 0; i < 5000; ++i) text += std::to_string(i * 7) + " clock +1*3\n";
  const std::string packed = GzipBytes(text);
  ASSERT_LT(packed.size(), text.size() / 3);
  std::string out;
  // A limit equal to the unpacked size is accepted; the next check shows one byte less gives
  // TooLarge and an empty out.
  EXPECT_EQ(Gunzip(packed, out, text.size()), GunzipResult::Good);
  EXPECT_EQ(out, text);
  EXPECT_EQ(GunzipFront(packed, 20), text.substr(0, 20));
  EXPECT_EQ(Gunzip(packed, out, text.size() - 1), GunzipResult::TooLarge);
  EXPECT_EQ(out, "");

  std::string flipped = packed;
  flipped[packed.size() / 2] = static_cast<char>(flipped[packed.size() / 2] ^ 1);
  std::string badSum = packed;
  // A gzip member ends with a 4-byte CRC-32 and a 4-byte size. packed.size() - 6 therefore falls
  // in the CRC, and this flip damages only the checksum.
  badSum[packed.size() - 6] = static_cast<char>(badSum[packed.size() - 6] ^ 1);  // in the checksum
  // A cut-off end, a trailing byte, non-gzip text and empty input are all reported as Damaged, and
  // out is left empty each time.
  for (const std::string& damaged : {flipped, badSum, packed.substr(0, packed.size() - 1), packed + "x",
                                     std::string("plain text"), std::string()}) {
    EXPECT_EQ(Gunzip(damaged, out, text.size()), GunzipResult::Damaged) << damaged.size();
    EXPECT_EQ(out, "");
  }
}

// The recordings kept beside the tables, in a folder of their own.
class KeptRecordings : public testing::Test {
 protected:
  // The test runs with a new temporary folder as the working directory, so the relative "replays"
  // folder lands there. The old directory is saved first so TearDown can return to it.
  void SetUp() override {
    dir_ = MakeTempDir();
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    SetPrintLineQuiet(true);
    SetDefaultScoreTables();
  }
  // TearDown changes back to the old directory before deleting the temporary one, and it resets
  // the path refusal that one test turns on.
  void TearDown() override {
    RefuseRelativePaths(0);
    SetPrintLineQuiet(false);
    SetDefaultScoreTables();
    EXPECT_EQ(chdir(cwd_), 0);
    fs::remove_all(dir_);
  }
  static GameRecording Entered(const std::string& name, int score) {
    GameRecording r = SampleRecording();
    r.score = score;
    r.level = "07";
    r.entry = MakeScoreRecord(name, "07", score, '0').substr(0, kRecordLength - 1);
    return r;
  }
  // directory_iterator throws if "replays" does not exist, so tests call this only after a save
  // has made it.
  static std::vector<std::string> Kept() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("replays")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
  // getcwd fails if the path is longer than this buffer, and the SetUp assertion then stops the
  // test.
  char cwd_[4096] = {};
};

TEST_F(KeptRecordings, StayWhileTheirEntryIsInATable) {
  const GameRecording online = Entered("ONLINE ONE", 500000), local = Entered("LOCAL ONE", 30000),
                      gone = Entered("GONE", 400000);
  // The online table holds the record with a last argument of '1' while the recording was entered
  // with '0'. The recording still counts as present in a table.
  SetOnlineRecord(3, MakeScoreRecord("ONLINE ONE", "07", 500000, '1'));  // marked for posting: same entry
  SetLocalRecord(0, MakeScoreRecord("LOCAL ONE", "07", 30000, '0'));
  for (const GameRecording* r : {&online, &local, &gone}) ASSERT_TRUE(SaveReplay(*r));
  ASSERT_EQ(Kept().size(), 3u);
  for (const std::string& name : Kept()) {
    EXPECT_TRUE(name.ends_with(kReplaySuffix)) << name;
    EXPECT_NE(name.find("_score-"), std::string::npos) << name;
  }
  // A second recording of the same score gets a name of its own.
  ASSERT_TRUE(SaveReplay(online));
  ASSERT_EQ(Kept().size(), 4u);
  // What pruning leaves alone: a file it cannot read, and anything not a recording.
  std::ofstream("replays/unreadable" + std::string(kReplaySuffix)) << "not packed";
  std::ofstream("replays/notes.txt") << "mine";
  std::ofstream("replays/cut" + std::string(kReplaySuffix) + ".tmp") << "left by a save cut short";

  PruneReplays();
  const std::vector<std::string> kept = Kept();
  // The 4 saved recordings lose GONE, leaving 3. The unreadable file and notes.txt stay, making 5.
  // The .tmp file is removed.
  EXPECT_EQ(kept.size(), 5u);
  EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [](const std::string& n) { return n.ends_with(".tmp"); }), 0);
  EXPECT_EQ(ReplaysOf(MakeScoreRecord("GONE", "07", 400000, '0')).size(), 0u);
  EXPECT_EQ(ReplaysOf(MakeScoreRecord("ONLINE ONE", "07", 500000, '0')).size(), 2u);
  // A lookup with a last argument of '1' still finds the recording that was saved with '0'.
  const std::vector<std::string> localOnes = ReplaysOf(MakeScoreRecord("LOCAL ONE", "07", 30000, '1'));
  ASSERT_EQ(localOnes.size(), 1u);
  GameRecording read;
  std::string error;
  ASSERT_EQ(ReadRecordingFile(localOnes[0], read, error), RecordingRead::Good) << error;
  EXPECT_EQ(RecordingText(read), RecordingText(local));

  // The entry leaves the local table: its recording goes.
  SetLocalRecord(0, MakeScoreRecord("SOMEONE", "07", 30000, '0'));
  PruneReplays();
  EXPECT_EQ(ReplaysOf(MakeScoreRecord("LOCAL ONE", "07", 30000, '0')).size(), 0u);
  // Replacing the local slot takes LOCAL ONE's recording away, so 5 files become 4.
  EXPECT_EQ(Kept().size(), 4u);
}

TEST_F(KeptRecordings, AFolderThatCannotBeMadeCostsOnlyTheRecording) {
  // A plain file named "replays" blocks creating the folder. The save fails, and the test then
  // goes on normally.
  std::ofstream("replays") << "a file where the folder would go";
  EXPECT_FALSE(SaveReplay(Entered("ANYONE", 100000)));
  fs::remove("replays");
  // Without a data folder, nothing is written where the game was started.
  RefuseRelativePaths(ENOENT);
  EXPECT_FALSE(SaveReplay(Entered("ANYONE", 100000)));
  EXPECT_FALSE(fs::exists("replays"));
}

// A game played in the harness whose score enters the tables keeps its
// recording, which the shipped game verifies.
TEST(KeptRecording, OfAGamePlayedInTheHarnessVerifies) {
  const std::string dir = MakeTempDir();
  // A recording whose entry is in neither table goes when the game starts.
  fs::create_directory(dir + "/replays");
  const std::string orphan = dir + "/replays/orphan" + std::string(kReplaySuffix);
  std::ofstream(orphan, std::ios::binary) << RecordingFileBytes(SampleRecording());
  std::string err;
  // A short 5-frame run is enough to remove the orphan, so pruning happens when the game starts.
  ASSERT_EQ(RunShell(std::string(ZX_BINARY_DIR) + "/zorbex-harness --workdir " + dir + " --frames 5 >/dev/null", err), 0)
      << err;
  EXPECT_FALSE(fs::exists(orphan));
  // At level 20 this player's first game ends after about 1,750 frames.
  ASSERT_EQ(RunShell(std::string(ZX_BINARY_DIR) + "/zorbex-harness --workdir " + dir +
                         " --seed 3 --level 20 --autoplay 7 --steer-only --frames 1900 --game-recordings " + dir +
                         "/all >/dev/null",
                     err),
            0)
      << err;
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(dir + "/replays")) kept.push_back(e.path().string());
  ASSERT_EQ(kept.size(), 1u);
  GameRecording saved, played;
  std::string error;
  ASSERT_EQ(ReadRecordingFile(kept[0], saved, error), RecordingRead::Good) << error;
  ASSERT_EQ(ReadRecordingFile(dir + "/all/game-1" + std::string(kReplaySuffix), played, error), RecordingRead::Good)
      << error;
  // The kept file is the game's recording with the entry it made.
  EXPECT_EQ(played.entry, "");
  ASSERT_EQ(saved.entry.size(), static_cast<std::size_t>(kRecordLength - 1));
  EXPECT_EQ(RecordScore(saved.entry), saved.score);
  played.entry = saved.entry;
  EXPECT_EQ(RecordingText(played), RecordingText(saved));
  EXPECT_NE(kept[0].find("_score-" + std::to_string(saved.score) + ".zorbex-replay"), std::string::npos) << kept[0];
  EXPECT_GT(saved.score, 0);

  ASSERT_EQ(RunShell(std::string(ZX_BINARY_DIR) + "/zorbex --verify " + kept[0] + " >" + dir + "/verified.txt", err), 0)
      << err;
  std::ifstream in(dir + "/verified.txt");
  const std::string verified((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The verifier's output starts with the score and level lines, and those must match the kept
  // recording's own values.
  EXPECT_EQ(verified.substr(0, verified.find("\nframes")),
            "score " + std::to_string(saved.score) + "\nlevel " + saved.level);
  EXPECT_NE(verified.find("\nmatches yes\n"), std::string::npos) << verified;
  fs::remove_all(dir);
}

}  // namespace
