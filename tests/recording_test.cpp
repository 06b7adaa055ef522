// The recorder: whatever a platform answered the game, the recording played
// on the virtual platform answers the same, call for call.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/recording_platform.h"
#include "engine/platform/virtual_platform.h"
#include "support/engine_fixture.h"

namespace {

// A platform whose answers come from the test.
class FakePlatform : public Platform {
 public:
  // Each answer comes from a replaceable function, so a test can swap in a lambda that captures
  // its own state; the defaults give clock 0, no events, no joysticks and failing reads.
  std::function<std::uint32_t()> millis = [] { return 0u; };
  std::function<void(std::vector<InputEvent>&)> poll = [](std::vector<InputEvent>&) {};
  std::function<int()> count = [] { return 0; };
  std::function<bool(int, JoyReading&)> read = [](int, JoyReading&) { return false; };
  // Returned unchanged by SetRetraceSync whatever is asked, so the recording and the replay can be
  // checked to give the same answer.
  bool retrace = false;

  std::uint32_t Millis() override { return millis(); }
  void Sleep(std::uint32_t) override {}
  bool OpenDisplay(int, int, bool) override { return true; }
  void Present(const std::uint32_t*, int, int) override {}
  bool SetRetraceSync(bool) override { return retrace; }
  void PollEvents(std::vector<InputEvent>& out) override { poll(out); }
  void WaitForEvent(int) override {}
  void SetPointerVisible(bool) override {}
  void WarpPointer(int, int) override {}
  int JoystickIdCount() override { return count(); }
  bool ReadJoystick(int id, JoyReading& out) override { return read(id, out); }
  // Audio never opens, so no mixer thread reads the clock on its own.
  bool OpenAudio(int, int, AudioPullFn, void*) override { return false; }
  void CloseAudio() override {}
};

// One call the game makes, and what it got.
struct Call {
  // AudioClock reads the clock from a second thread; Present ends a frame, and frames number the
  // recording's lines and the failure messages.
  enum Kind { Clock, AudioClock, Poll, Count, Read, Present, Sleep, Wait };
  Call(Kind k, int i = 0) : kind(k), id(i) {}
  Kind kind;
  int id;  // Read: the joystick; Sleep, Wait: milliseconds
  std::uint32_t clock = 0;
  std::vector<InputEvent> events;
  int count = 0;
  bool read = false;
  JoyReading reading;
};

// Makes the calls on a platform, filling in the answers.
void Make(Platform& p, std::vector<Call>& calls) {
  // A blank 2x2 image that every Present call hands over.
  std::uint32_t frame[4] = {};
  for (Call& c : calls) {
    switch (c.kind) {
      case Call::Clock: c.clock = p.Millis(); break;
      // The read runs on a new thread that is joined at once. The replay leaves these calls out,
      // so matching answers show that a clock read made off the game's thread leaves the answers
      // of the game's own calls unchanged.
      case Call::AudioClock: std::thread([&] { c.clock = p.Millis(); }).join(); break;
      // Cleared first, so the answer holds only this poll's events and not those of an earlier run
      // over the same calls.
      case Call::Poll: c.events.clear(); p.PollEvents(c.events); break;
      case Call::Count: c.count = p.JoystickIdCount(); break;
      case Call::Read: c.read = p.ReadJoystick(c.id, c.reading); break;
      case Call::Present: p.Present(frame, 2, 2); break;
      case Call::Sleep: p.Sleep(static_cast<std::uint32_t>(c.id)); break;
      case Call::Wait: p.WaitForEvent(c.id); break;
    }
  }
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Records the calls on inner into a file and gives its text.
std::string Record(FakePlatform& inner, std::vector<Call>& calls) {
  // A new temporary folder on each call, so the two recordings made in one test don't overwrite
  // each other.
  const std::string path = MakeTempDir() + "/game.rec";
  RecordingPlatform recorder(inner);
  std::string error;
  // A header of two lines; the random test expects each of them to come back as a line of its own
  // beginning with "# ".
  EXPECT_TRUE(recorder.Start(path, "a test\nof two lines", error)) << error;
  // With stateEvery 7, a state line is written on every seventh frame, built from this frame
  // number; the random test counts frames / 7 of them.
  recorder.describeState = [](int frame) { return "{\"frame\":" + std::to_string(frame) + "}"; };
  recorder.stateEvery = 7;
  // The display opens before retrace sync is asked for, the same order that ExpectSameAnswers
  // follows in the replay.
  recorder.OpenDisplay(2, 2, false);
  EXPECT_EQ(recorder.SetRetraceSync(true), inner.retrace);
  Make(recorder, calls);
  // Finish writes the end line, which the random test finds as "\nend {\"frame\":".
  recorder.Finish();
  return ReadText(path);
}

// Plays the recording's text to the same calls and checks every answer.
void ExpectSameAnswers(const std::string& recording, const std::vector<Call>& recorded, bool retrace) {
  VirtualPlatform replay;
  std::string error;
  ASSERT_TRUE(replay.LoadScript(recording, error)) << error;
  ASSERT_TRUE(replay.OpenDisplay(2, 2, false));
  // The replay has to give back the retrace answer that was recorded, not one of its own.
  EXPECT_EQ(replay.SetRetraceSync(true), retrace);
  std::vector<Call> calls;
  for (const Call& c : recorded) {
    // Only the id is carried over; every answer field starts empty and Make fills it from the
    // replay.
    if (c.kind != Call::AudioClock) calls.push_back(Call{c.kind, c.id});
  }
  Make(replay, calls);
  // i walks the replayed calls, which hold no AudioClock entries; frame starts at 1 and counts
  // Present calls.
  std::size_t i = 0, frame = 1;
  for (const Call& want : recorded) {
    if (want.kind == Call::AudioClock) continue;
    const Call& got = calls[i++];
    const std::string where = "frame " + std::to_string(frame) + ", call " + std::to_string(i);
    // frame is raised after where is built, so a Present call is reported in the frame it ends.
    frame += want.kind == Call::Present;
    switch (want.kind) {
      case Call::Clock:
        ASSERT_EQ(got.clock, want.clock) << where;
        break;
      case Call::Poll:
        ASSERT_EQ(got.events.size(), want.events.size()) << where;
        for (std::size_t e = 0; e < want.events.size(); ++e) {
          const InputEvent &a = want.events[e], &b = got.events[e];
          // Events are compared only by type, code, x and y.
          ASSERT_TRUE(a.type == b.type && a.code == b.code && a.x == b.x && a.y == b.y)
              << where << ": event " << e << " type " << int(a.type) << " code " << a.code << " became type "
              << int(b.type) << " code " << b.code;
        }
        break;
      case Call::Count:
        ASSERT_EQ(got.count, want.count) << where;
        break;
      case Call::Read:
        ASSERT_EQ(got.read, want.read) << where;
        if (!want.read) break;
        // The game holds axes within -1..1 whatever it reads.
        for (int a = 0; a < 6; ++a) {
          // The random test feeds axes from -1.2 to 1.2, so a raw value such as 1.2 must come back
          // from the replay as 1.0.
          ASSERT_EQ(got.reading.axis[a], std::clamp(want.reading.axis[a], -1.0f, 1.0f)) << where;
        }
        ASSERT_EQ(got.reading.hat, want.reading.hat) << where;
        ASSERT_EQ(got.reading.buttons, want.reading.buttons) << where;
        break;
      default:
        break;
    }
  }
  // 0 means the replay marked no frame as a clock mismatch.
  EXPECT_EQ(replay.ClockMismatchFrame(), 0);
}

TEST(Recording, ARandomGamesInputAndClockPlayBackCallForCall) {
  // A fixed seed makes the same random game on every run, so a failure can be reproduced.
  std::mt19937 rng(20240611);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  FakePlatform fake;
  fake.retrace = true;
  // The clock starts just short of its wrap-around, mostly creeps, and once
  // in a while jumps or steps back.
  std::uint32_t clock = std::numeric_limits<std::uint32_t>::max() - 3000;
  fake.millis = [&] {
    const int r = pick(0, 99);
    // One read in a hundred steps back 40 (0u - 40u wraps to a subtraction), one jumps 5000, and
    // the rest add r % 3, that is 0, 1 or 2. Starting 3000 short of the largest value, the creep
    // makes the clock wrap past zero during the 6000 calls.
    clock += r == 0 ? 0u - 40u : r == 1 ? 5000u : static_cast<std::uint32_t>(r % 3);
    return clock;
  };
  fake.poll = [&](std::vector<InputEvent>& out) {
    // Two polls in three return no events.
    if (pick(0, 2) != 0) return;
    for (int n = pick(1, 3); n > 0; --n) {
      const auto type = static_cast<InputEventType>(pick(0, 9));
      InputEvent e{type};
      switch (type) {
        case InputEventType::KeyDown:
        case InputEventType::KeyUp: {
          static const int kControls[] = {8, 9, 13, 27};
          e.code = pick(0, 1) == 0 ? kControls[pick(0, 3)] : pick(1, 255);
          out.push_back(e);
          // Most control keys type their character too; some do not.
          if (type == InputEventType::KeyDown && pick(0, 2) != 0) out.push_back({InputEventType::Char, e.code});
          // The key event has already been pushed, so continue skips the push at the end of the
          // loop.
          continue;
        }
        case InputEventType::Char: e.code = pick(1, 255); break;
        case InputEventType::MouseMove: e.x = pick(-20, 700); e.y = pick(-20, 500); break;
        case InputEventType::MouseDown:
        case InputEventType::MouseUp: e.code = pick(1, 3); break;
        case InputEventType::MouseWheel: e.code = pick(-3, 3); break;
        default: break;
      }
      out.push_back(e);
    }
  };
  // The stick count changes in one count call of ten, to anything from 0 to 4. Each stick keeps
  // its reading from one read to the next, so changes build on each other.
  int pads = 1;
  JoyReading readings[5];
  fake.count = [&] {
    if (pick(0, 9) == 0) pads = pick(0, 4);
    return pads;
  };
  fake.read = [&](int id, JoyReading& out) {
    // A stick beyond the current count reads as gone; one read in ten fails even when the stick is
    // there.
    if (id >= pads || pick(0, 9) == 0) return false;  // gone, or a read that fails
    JoyReading& r = readings[id];
    if (pick(0, 3) == 0) r.axis[pick(0, 5)] = static_cast<float>(pick(-1200, 1200)) / 1000.0f;
    // The hat is -1, a multiple of 4500 from 0 to 31500, or any value from 0 to 35999.
    if (pick(0, 5) == 0) r.hat = pick(0, 2) == 0 ? -1 : pick(0, 1) == 0 ? 4500 * pick(0, 7) : pick(0, 35999);
    // Flips one of the 32 button bits.
    if (pick(0, 3) == 0) r.buttons ^= 1u << pick(0, 31);
    out = r;
    return true;
  };

  std::vector<Call> calls;
  for (int i = 0; i < 6000; ++i) {
    const int r = pick(0, 99);
    // Of each hundred calls, about 30 read the clock, 2 read it from the second thread, 23 poll, 7
    // count sticks, 23 read a stick, 8 present, 4 sleep and 3 wait.
    const Call::Kind kind = r < 30   ? Call::Clock
                            : r < 32 ? Call::AudioClock
                            : r < 55 ? Call::Poll
                            : r < 62 ? Call::Count
                            : r < 85 ? Call::Read
                            : r < 93 ? Call::Present
                            : r < 97 ? Call::Sleep
                                     : Call::Wait;
    // Stick ids run from 0 to 4, so some reads ask for a stick beyond the count; for the other
    // kinds, the id is 0..30 milliseconds.
    calls.push_back(Call{kind, kind == Call::Read ? pick(0, 4) : pick(0, 30)});
  }
  const std::string recording = Record(fake, calls);
  // The paths the game takes were all taken.
  for (const char* line : {"# a test\n# of two lines\n", "retrace yes", " raw\n", " char ", " type ", "mouse wheel",
                           "focus lost", " quit\n", "joy plug", "joy unplug", " HAT ", "joy button", " -40",
                           "\nend {\"frame\":"}) {
    // Each line proves that the random input took one of the recorder's ways of writing.
    EXPECT_NE(recording.find(line), std::string::npos) << line;
  }
  ExpectSameAnswers(recording, calls, true);

  VirtualPlatform replay;
  std::string error;
  ASSERT_TRUE(replay.LoadScript(recording, error));
  // frames counts the Present calls; with a state every 7 frames there are frames / 7 state lines,
  // and the end line holds the state of the last frame.
  const auto frames = std::count_if(calls.begin(), calls.end(), [](const Call& c) { return c.kind == Call::Present; });
  ASSERT_EQ(replay.Setup().states.size(), static_cast<std::size_t>(frames / 7));
  EXPECT_EQ(replay.Setup().states.at(7), "{\"frame\":7}");
  EXPECT_EQ(replay.Setup().end, "{\"frame\":" + std::to_string(frames) + "}");
}

// Every key code, every typed character and every hat angle, one per look.
TEST(Recording, EveryKeyCharacterAndHatAnglePlaysBack) {
  FakePlatform fake;
  int look = 0;
  fake.poll = [&](std::vector<InputEvent>& out) {
    // Looks 0..254 press keys 1..255, the next 255 looks release them, and the looks after that
    // type characters 1..255.
    const int code = look % 255 + 1;
    switch (look++ / 255) {
      case 0: out.push_back({InputEventType::KeyDown, code}); break;
      case 1: out.push_back({InputEventType::KeyUp, code}); break;
      default: out.push_back({InputEventType::Char, code}); break;
    }
  };
  int angle = 0;
  fake.count = [] { return 1; };
  fake.read = [&](int, JoyReading& out) {
    // Each read gives the next hat angle, so the 36000 calls cover the angles 0..35999 in order,
    // less those lost to Present calls.
    out.hat = angle++;
    return true;
  };
  std::vector<Call> calls{Call{Call::Count}};
  for (int i = 0; i < 3 * 255; ++i) calls.push_back(Call{Call::Poll});
  // Every hundredth call presents, which ends a frame and spreads the reads over 360 frames.
  for (int i = 0; i < 36000; ++i) calls.push_back(Call{i % 100 == 0 ? Call::Present : Call::Read});
  ExpectSameAnswers(Record(fake, calls), calls, false);
}

// A reading repeated n times is written with *n, and a reading other than the last one as its
// signed step, so 1200, 1201, 1201 is written 1200 +1*2. A step past the largest value wraps, so
// 4294967295 to 0 is written +1.
TEST(Recording, ClockReadingsAreWrittenAsRunsAndSteps) {
  struct Case {
    std::vector<std::uint32_t> readings;
    const char* line;
  } cases[] = {
      {{1200, 1200, 1200, 1201, 1201, 1220}, "1 clock 1200*3 +1*2 +19"},
      {{4294967295u, 0, 2}, "1 clock 4294967295 +1 +2"},
      {{500, 480, 480}, "1 clock 500 -20*2"},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    std::size_t next = 0;
    // Each clock call takes the next reading of the case in turn.
    fake.millis = [&] { return c.readings[next++]; };
    std::vector<Call> calls(c.readings.size(), Call{Call::Clock});
    // The Present ends frame 1, whose clock line starts with "1 clock".
    calls.push_back(Call{Call::Present});
    const std::string recording = Record(fake, calls);
    EXPECT_NE(recording.find(std::string("\n") + c.line + "\n"), std::string::npos) << recording;
    ExpectSameAnswers(recording, calls, false);
  }
}

// Records 2000 frames into path with at most 8 KiB allowed to be written,
// then exits: 0 when the recording has stopped and the game got every reading
// all along.
[[noreturn]] void RecordIntoAFileThatFillsUp(FakePlatform& fake, const std::string& path) {
  // With SIGXFSZ ignored, a write past the size limit fails with "File too large" instead of
  // killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{8192, 8192};
  // Caps what this process may write to any file at 8192 bytes.
  setrlimit(RLIMIT_FSIZE, &limit);
  std::uint32_t clock = 0;
  // Every read moves the clock on by 7, and the recorder must pass each reading through even after
  // the recording has stopped; exit 4 shows a reading that differed.
  fake.millis = [&] { return clock += 7; };
  RecordingPlatform recorder(fake);
  std::string why;
  // Exit codes 3, 4 and 5 tell which step failed; 0 is the only success.
  if (!recorder.Start(path, "", why)) std::exit(3);
  std::uint32_t frame[4] = {};
  for (int i = 0; i < 2000; ++i) {
    for (int k = 0; k < 10; ++k) {
      if (recorder.Millis() != clock) std::exit(4);
    }
    recorder.Present(frame, 2, 2);
  }
  std::exit(recorder.Recording() ? 5 : 0);
}

// A recording that can no longer be written stops with one message; the game
// plays on through it.
TEST(Recording, AFileThatCannotBeWrittenStopsTheRecordingWithOneMessage) {
  FakePlatform fake;
  std::string error;
  {
    RecordingPlatform recorder(fake);
    // The folder does not exist, so Start fails and puts the path in the error.
    EXPECT_FALSE(recorder.Start(MakeTempDir() + "/absent/game.rec", "", error));
    EXPECT_NE(error.find("absent/game.rec"), std::string::npos) << error;
    // The device opens, but writes to it fail, so Start has to notice the header write failing.
    EXPECT_FALSE(recorder.Start("/dev/full", "header", error));
    EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
    EXPECT_FALSE(recorder.Recording());
  }
  // A file that fills up on the way.
  const std::string path = MakeTempDir() + "/game.rec";
  // The death test runs in a child process, so the file size limit and the ignored signal never
  // reach this process. The pattern needs exactly one line on standard error.
  EXPECT_EXIT(RecordIntoAFileThatFillsUp(fake, path), testing::ExitedWithCode(0),
              "^zorbex: recording to [^\n]*/game\\.rec stopped: File too large\n$");
}

}  // namespace
