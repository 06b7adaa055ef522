// The harness's command line and input script, and a whole run of the harness.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/embedded.h"
#include "engine/platform/virtual_platform.h"
#include "engine/png.h"
#include "harness/harness_options.h"
#include "support/engine_fixture.h"

namespace {

// Each valued option is given once, except --capture, which is given twice. Each value must land
// in its own field. A negative seed such as -7 is accepted. A "frame:path" value such as
// "10:shots" is split at the colon into a count and a file or folder.
TEST(HarnessOptions, ParsesEveryOption) {
  HarnessOptions o;
  std::string error;
  ASSERT_TRUE(ParseHarnessOptions({"--workdir", "/tmp/w", "--seed", "-7", "--script", "s.txt", "--frames", "120",
                                   "--capture", "3:a.png", "--capture", "90:b.png", "--capture-every", "10:shots",
                                   "--level", "12", "--audio-wav", "out.wav", "--state-every", "5:state.jsonl"},
                                  o, error))
      << error;
  EXPECT_EQ(o.workdir, "/tmp/w");
  EXPECT_EQ(o.seed, -7);
  EXPECT_EQ(o.scriptFile, "s.txt");
  EXPECT_EQ(o.frames, 120);
  // Two --capture switches give two entries. Index 1 holding the later pair shows that captures
  // are appended in order, not overwritten.
  ASSERT_EQ(o.captures.size(), 2u);
  EXPECT_EQ(o.captures[1].frame, 90);
  EXPECT_EQ(o.captures[1].file, "b.png");
  EXPECT_EQ(o.captureEvery, 10);
  EXPECT_EQ(o.captureDir, "shots");
  EXPECT_EQ(o.level, 12);
  EXPECT_EQ(o.audioWav, "out.wav");
  EXPECT_EQ(o.stateEvery, 5);
  EXPECT_EQ(o.stateFile, "state.jsonl");
}

// Switches that take no value may come before, between or after valued ones.
TEST(HarnessOptions, TakesTheSwitchesOfLongRunsAnywhere) {
  HarnessOptions o;
  std::string error;
  // --autoplay takes a value here, so its "0" is used up by it and not read as a stray argument.
  ASSERT_TRUE(ParseHarnessOptions({"--rss", "--frames", "9", "--invulnerable", "--autoplay", "0", "--steer-only"}, o, error))
      << error;
  EXPECT_TRUE(o.rss);
  EXPECT_TRUE(o.steerOnly);
  EXPECT_TRUE(o.invulnerable);
  // Zero is a real autoplay seed: the field is optional, so 0 differs from "not given".
  EXPECT_EQ(o.autoplaySeed, 0u);
  EXPECT_EQ(o.frames, 9);
  // The same HarnessOptions is parsed again without the switches, and they must all read as off.
  // So the parser resets fields it does not see instead of keeping the earlier values.
  ASSERT_TRUE(ParseHarnessOptions({"--frames", "9"}, o, error)) << error;
  EXPECT_FALSE(o.rss);
  EXPECT_FALSE(o.invulnerable);
  EXPECT_FALSE(o.autoplaySeed.has_value());
  EXPECT_FALSE(o.steerOnly);
}

// Every case must both fail and leave a non-empty message. Level 0 and 31 are refused while 12
// passes, and a seed too big for the field is refused rather than cut down. --steer-only on its
// own is refused, although the previous test accepted it beside --autoplay.
TEST(HarnessOptions, RejectsMalformedArguments) {
  const std::vector<std::vector<std::string>> bad = {
      {"--frames"},           {"--frames", "0"},         {"--frames", "12x"},     {"--capture", "12"},
      {"--capture", "0:a"},   {"--capture", "x:a.png"},  {"--capture", "5:"},     {"--level", "31"},
      {"--level", "0"},       {"--state-every", "a.txt"}, {"--seed", "99999999999"}, {"--bogus", "1"},
      {"stray"},
      {"--autoplay"},         {"--autoplay", "-1"},     {"--autoplay", "7x"},    {"--rss", "--frames"},
      {"--steer-only"},
  };
  for (const auto& args : bad) {
    HarnessOptions o;
    std::string error;
    // args[0] names the failing case in the report.
    EXPECT_FALSE(ParseHarnessOptions(args, o, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

// Each script line is "frame verb arguments", and # starts a comment. The actions for frame n are
// handed out by the PollEvents call that follows the Present of frame n-1.
TEST(HarnessScript, ActionsArriveJustBeforeTheirFrame) {
  VirtualPlatform p;
  std::string error;
  ASSERT_TRUE(p.LoadScript("# a comment\n"
                           "1 key down LSHIFT\n"
                           "3 key tap Z   # tapped\n"
                           "3 type hi there\n"
                           "4 mouse move 320 240\n"
                           "4 mouse down 1\n"
                           "5 joy plug 0 6 12\n"
                           "5 joy axis 0 Y -0.5\n"
                           "5 joy axis 0 HAT 0.125\n"
                           "5 joy button 0 2 down\n",
                           error))
      << error;
  std::vector<InputEvent> events;
  // The 2x2 buffer's content does not matter here; only the count of Present calls moves the
  // script on.
  std::uint32_t frame[4] = {};
  ASSERT_TRUE(p.OpenDisplay(2, 2, false));
  // Opening the display leaves the platform just before frame 1, so frame 1's key-down is ready at
  // the first poll. LSHIFT arrives as code 160.
  p.PollEvents(events);  // before frame 1 is drawn
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, InputEventType::KeyDown);
  EXPECT_EQ(events[0].code, 160);

  events.clear();
  p.Present(frame, 2, 2);  // frame 1 shown; frame 2's actions (none) follow
  p.PollEvents(events);
  EXPECT_TRUE(events.empty());

  // Frame 3 holds a tap and a typed text. The tap gives only its key-down now. Typing gives one
  // event per character, eight for "hi there" with the space, each carrying the character as its
  // code.
  p.Present(frame, 2, 2);  // frame 2 shown: frame 3's actions arrive
  p.PollEvents(events);
  ASSERT_EQ(events.size(), 1u + 8u);
  EXPECT_EQ(events[0].type, InputEventType::KeyDown);
  EXPECT_EQ(events[0].code, 'Z');
  std::string typed;
  // The text is rebuilt from the event codes to check both their order and that the space was
  // kept.
  for (std::size_t i = 1; i < events.size(); ++i) typed += static_cast<char>(events[i].code);
  EXPECT_EQ(typed, "hi there");

  events.clear();
  // The tap's key-up is put off by one frame and comes ahead of frame 4's own mouse actions, in
  // script order.
  p.Present(frame, 2, 2);  // the tap's release comes with frame 4
  p.PollEvents(events);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].type, InputEventType::KeyUp);
  EXPECT_EQ(events[1].type, InputEventType::MouseMove);
  EXPECT_EQ(events[1].x, 320);
  EXPECT_EQ(events[2].type, InputEventType::MouseDown);

  // Joystick actions for frame 5 show after the next Present through the joystick queries, not as
  // polled events.
  JoyReading r;
  EXPECT_EQ(p.JoystickIdCount(), 0);
  p.Present(frame, 2, 2);
  // One "joy plug" gives one joystick id, so id 1 reads as false.
  ASSERT_EQ(p.JoystickIdCount(), 1);
  ASSERT_TRUE(p.ReadJoystick(0, r));
  EXPECT_FLOAT_EQ(r.axis[1], -0.5f);
  // The script's hat reading of 0.125 is read back as 4500.
  EXPECT_EQ(r.hat, 4500);
  // Button 2 down sets bit 2 of the button mask.
  EXPECT_EQ(r.buttons, 1u << 2);
  EXPECT_FALSE(p.ReadJoystick(1, r));
}

TEST(HarnessScript, MalformedLinesNameTheirLine) {
  const char* bad[] = {"x key down A", "5 key down NOPE", "5 key hold A", "5 mouse down 4", "5 mouse move 1",
                       "5 joy axis 0 W 1", "5 joy button 0 40 down", "5 jump", "0 key down A", "5",
                       // What recordings add.
                       "5.0 key down A", "5.x key down A", "5. key down A", "5 key up A raw", "5 key down A loud",
                       "5 char 0", "5 char 256", "5 mouse wheel", "5 focus away", "5 quit now", "5.2 clock 10",
                       "5 clock", "5 clock +3", "5 clock 10 x", "5 clock 10*0", "5 clock 99999999999", "5 state",
                       "seed 1.5", "seed", "retrace maybe", "file ../evil 00", "file .hidden 00",
                       "file a.dat 0g", "file a.dat 001", "file a.dat 00 11", "end",
                       // Numbers past an int are refused, not cut down (4294967297 would read as 1),
                       // the last frame leaves room for a tap's release, and readings are finite.
                       "4294967297 key down A", "2147483647 key tap A", "5 mouse move 4294967296 0",
                       "5 joy axis 0 HAT nan", "5 joy axis 0 X inf"};
  for (const char* line : bad) {
    // A fresh platform for each case, so an earlier refusal leaves nothing behind.
    VirtualPlatform p;
    std::string error;
    EXPECT_FALSE(p.LoadScript(std::string("1 key down A\n") + line + "\n", error)) << line;
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
  }
  // Names are taken in either case, and decimal numbers are taken as they are. 186 is kept, while
  // 256 gives 0.
  EXPECT_EQ(ScriptKeyCode("f12"), 123);
  EXPECT_EQ(ScriptKeyCode("RCTRL"), 163);
  EXPECT_EQ(ScriptKeyCode("186"), 186);
  EXPECT_EQ(ScriptKeyCode("256"), 0);
}

// A recording's lines: settings, input at a look within its frame, and the
// clock readings the game gets in turn while the virtual time follows them.
TEST(HarnessScript, ARecordingGivesItsInputAtItsLookAndItsClockReadingsInTurn) {
  VirtualPlatform p;
  std::string error;
  // Two "file" lines for controls.dat join into one file, giving 01 02 ff 00. "none" marks a file
  // as absent, and no bytes gives an empty file. "100*2 +5" yields three readings: 100, 100, then
  // 105. "1.3" means the third look within frame 1.
  ASSERT_TRUE(p.LoadScript("seed 4294967295\nretrace yes\n"
                           "file controls.dat 0102ff\nfile controls.dat 00\nfile zorbex.hsf none\nfile empty.dat\n"
                           "1 clock 100*2 +5\n"
                           "1 key down RETURN\n"
                           "1.3 key down RETURN raw\n"
                           "1.3 char 200\n"
                           "1.3 mouse wheel -2\n"
                           "2 clock 140 +20\n"
                           "2.2 focus lost\n"
                           "2.2 quit\n"
                           "2 state {\"frame\":2}\n"
                           "5 key down A\n"
                           "end {\"frame\":2}\n",
                           error))
      << error;
  const VirtualPlatform::ScriptSetup& setup = p.Setup();
  // The seed 4294967295 comes back as -1, the same 32 bits read as signed.
  EXPECT_EQ(setup.seed, -1);
  ASSERT_EQ(setup.files.size(), 3u);
  EXPECT_EQ(setup.files[0].bytes, std::string("\x01\x02\xff\x00", 4));
  EXPECT_FALSE(setup.files[1].bytes.has_value());
  EXPECT_EQ(setup.files[2].bytes, "");
  // "2 state" stores the state text expected at frame 2. "end" stores the text expected when the
  // recording finishes.
  EXPECT_EQ(setup.states.at(2), "{\"frame\":2}");
  EXPECT_EQ(setup.end, "{\"frame\":2}");
  EXPECT_TRUE(p.PlaysRecording());
  // The last frame is 5, from the final input line.
  EXPECT_EQ(p.LastScriptFrame(), 5);
  EXPECT_TRUE(p.SetRetraceSync(true));

  // Each polled event becomes "type:code ", so a whole batch compares as one string.
  auto poll = [&p] {
    std::vector<InputEvent> events;
    p.PollEvents(events);
    std::string seen;
    for (const InputEvent& e : events) {
      seen += std::to_string(static_cast<int>(e.type)) + ":" + std::to_string(e.code) + " ";
    }
    return seen;
  };
  std::uint32_t frame[4] = {};
  // Opening the display is look 1 of frame 1, so the first poll gets the input recorded at 1.
  ASSERT_TRUE(p.OpenDisplay(2, 2, false));
  EXPECT_EQ(poll(), "0:13 2:13 ");  // look 1: Return types its character
  EXPECT_EQ(p.Millis(), 100u);
  p.Sleep(50);  // the recording says where the clock goes next
  EXPECT_EQ(p.Millis(), 100u);
  p.WarpPointer(5, 5);  // the recording holds the events the warp brought
  EXPECT_EQ(p.JoystickIdCount(), 0);  // look 2
  EXPECT_EQ(poll(), "0:13 2:200 6:-2 ");  // look 3: a raw Return
  // The third reading, 100 + 5.
  EXPECT_EQ(p.Millis(), 105u);
  // AudioMillis gives the same time without using up a reading, since the mismatch below counts
  // only three reads.
  EXPECT_EQ(p.AudioMillis(), 105u);
  EXPECT_EQ(p.ClockMismatchFrame(), 0);
  // With the three readings used, the clock moves from 105 by the 10 slept, to 115. A fourth
  // Millis read then marks frame 1 as the frame where the game read the clock more often than
  // recorded.
  p.Sleep(10);  // the readings are used up: the clock is virtual again
  EXPECT_EQ(p.Millis(), 115u);
  EXPECT_EQ(p.ClockMismatchFrame(), 1) << "the recorded game read the clock three times";
  p.Present(frame, 2, 2);

  // Frame 2's line "140 +20" yields 140, then 160.
  EXPECT_EQ(p.Millis(), 140u);
  p.WaitForEvent(100);  // the clock stays where the recording has it
  EXPECT_EQ(poll(), "");
  // The focus loss and the quit recorded at 2.2 come with the second poll after the Present, not
  // the first.
  EXPECT_EQ(poll(), "7:0 9:0 ");
  p.WaitForEvent(100);  // nor does a later frame's input come early
  EXPECT_EQ(poll(), "");
  EXPECT_EQ(p.Millis(), 160u);

  // A second clock line for the same frame is refused and reported at its own line.
  VirtualPlatform twice;
  EXPECT_FALSE(twice.LoadScript("1 clock 5\n1 clock 6\n", error));
  EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
}

// Reads a file whole in binary mode. A file that cannot be opened gives an empty string, because
// nothing is copied out of the unopened buffer.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the harness binary; returns its exit status.
int RunHarness(const std::string& args, std::string* errOut = nullptr) {
  // stderr goes into a file so that it can be handed back through errOut.
  const std::string err = MakeTempDir() + "/stderr.txt";
  const std::string cmd = std::string(ZX_BINARY_DIR) + "/zorbex-harness " + args + " 2>" + err;
  const int status = std::system(cmd.c_str());
  if (errOut != nullptr) {
    std::ifstream in(err);
    std::stringstream s;
    s << in.rdbuf();
    *errOut = s.str();
  }
  // std::system returns a wait status. A normal exit gives its exit code, and a run ended any
  // other way gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The run stops at frame 12. So the every-5 captures exist for frames 5 and 10 but not 15, and
// state every 4 writes frames 4, 8 and 12.
TEST(HarnessRun, CapturesFramesAndStateAndStopsAtTheFrameLimit) {
  const std::string dir = MakeTempDir();
  ASSERT_EQ(RunHarness("--workdir " + dir + " --frames 12 --capture 12:" + dir + "/f12.png --capture-every 5:" +
                       dir + " --state-every 4:" + dir + "/state.jsonl --audio-wav " + dir + "/a.wav"),
            0);
  DecodedPng png;
  ASSERT_TRUE(ReadPngFile(dir + "/f12.png", png));
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 480);
  // The frame must show more than a blank screen.
  EXPECT_GT(LitPixelCount(png), 10000) << "the frame shows the scene";
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(ReadWholeFile(dir + "/frame-000005.png", bytes));
  EXPECT_TRUE(ReadWholeFile(dir + "/frame-000010.png", bytes));
  EXPECT_FALSE(ReadWholeFile(dir + "/frame-000015.png", bytes));

  std::ifstream state(dir + "/state.jsonl");
  std::vector<std::string> lines;
  for (std::string line; std::getline(state, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("{\"frame\":4,\"screen\":\"", 0), 0u) << lines[0];
  EXPECT_EQ(lines[2].rfind("{\"frame\":12,", 0), 0u) << lines[2];

  ASSERT_TRUE(ReadWholeFile(dir + "/a.wav", bytes));
  // A WAV file starts with a header of at least 44 bytes that begins with "RIFF".
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
}

TEST(HarnessRun, StartsAtTheLevelAskedForAndReportsThePlayState) {
  // The Escape tap at 32 pauses the game once it has started.
  const std::string dir = MakeTempDir();
  // The title comes first (frames 2 and 3); fire away from its buttons starts the game.
  std::ofstream(dir + "/pause.txt") << "3 mouse move 320 420\n4 mouse down 1\n6 mouse up 1\n32 key tap ESCAPE\n";
  ASSERT_EQ(RunHarness("--workdir " + dir + " --seed 3 --level 12 --frames 34 --script " + dir +
                       "/pause.txt --state-every 1:" + dir + "/state.jsonl"),
            0);
  std::ifstream state(dir + "/state.jsonl");
  std::vector<std::string> lines;
  for (std::string line; std::getline(state, line);) lines.push_back(line);
  // State every frame over 34 frames gives 34 lines, so lines[i] is frame i+1.
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_NE(lines[0].find("\"screen\":\"splash\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[2].find("\"screen\":\"title\""), std::string::npos) << lines[2];
  // Frame 4 is the first frame of play, and its whole record pins each field's starting value,
  // including the asked-for level 12.
  EXPECT_EQ(lines[3],
            "{\"frame\":4,\"screen\":\"play\",\"levelNumber\":12,\"score\":0,\"lives\":3,\"timeLeft\":30,"
            "\"introDelay\":150,\"slideY\":456,\"endCounter\":0,\"levelLost\":0,\"controlScheme\":1,\"effectsLevel\":3,"
            "\"x\":480,\"y\":446,\"weapon\":1,\"fireDelay\":9,\"shieldTicks\":0,\"rocks\":14,\"shots\":0,\"effects\":0,"
            "\"bouncers\":0,\"bonuses\":0,\"blocks\":0,\"spikes\":0}");
  EXPECT_NE(lines[22].find("\"slideY\":0,"), std::string::npos) << "in after 20 ticks: " << lines[22];
  // The Escape for frame 32 arrives before frame 32 is drawn. So frame 31 is still in play, frame
  // 32 is paused, and the pause lasts to the end.
  EXPECT_NE(lines[30].find("\"screen\":\"play\""), std::string::npos) << lines[30];
  EXPECT_NE(lines[31].find("\"screen\":\"pause\""), std::string::npos) << lines[31];
  EXPECT_NE(lines[33].find("\"screen\":\"pause\""), std::string::npos) << lines[33];
}

// The Escape at 60 pauses, the one at 70 quits to the title, and the one at 150 ends the program.
TEST(HarnessRun, APlayerGoesFromTheTitleToAGameAndBackAndEscapeEndsTheProgram) {
  const std::string dir = MakeTempDir();
  std::ofstream(dir + "/round.txt") << "3 mouse move 320 420\n4 mouse down 1\n6 mouse up 1\n"
                                       "60 key tap ESCAPE\n70 key tap ESCAPE\n"  // pause, then quit
                                       "150 key tap ESCAPE\n";                    // on the title again
  ASSERT_EQ(RunHarness("--workdir " + dir + " --seed 5 --frames 400 --script " + dir + "/round.txt --state-every 1:" +
                       dir + "/state.jsonl"),
            0);
  std::ifstream state(dir + "/state.jsonl");
  std::vector<std::string> screens;
  int lines = 0;
  for (std::string line; std::getline(state, line); ++lines) {
    // Adding 10 steps past the ten characters of "\"screen\":\"" to the name's first letter. The
    // name runs to the next quote.
    const std::size_t at = line.find("\"screen\":\"") + 10;
    const std::string screen = line.substr(at, line.find('"', at) - at);
    // Runs of the same screen are collapsed, so only changes of screen are kept.
    if (screens.empty() || screens.back() != screen) screens.push_back(screen);
  }
  EXPECT_EQ(screens, (std::vector<std::string>{"splash", "title", "play", "pause", "play", "title"}));
  // Frames 1 to 149 wrote state, and the program ended before frame 150, long before the 400-frame
  // limit.
  EXPECT_EQ(lines, 149) << "the Escape that comes after frame 149 ends the program before another frame";
}

TEST(HarnessRun, StartUpReadsTheControlsFileOrKeepsTheDefaults) {
  struct Case {
    bool file;
    const char* expected;
  } cases[] = {{false, "\"controlScheme\":1,\"effectsLevel\":3,"}, {true, "\"controlScheme\":2,\"effectsLevel\":1,"}};
  for (const Case& c : cases) {
    const std::string dir = MakeTempDir();
    if (c.file) {
      // 23 values written as raw 32-bit integers in the machine's byte order. The title must then
      // show the scheme and effects level taken from them instead of the defaults 1 and 3.
      const std::int32_t values[23] = {2, 38, 40, 37, 39, 90, 88, 0, 1, 1, 1, 2, 1, 1, 1, 2, 4, 1, 1, 3, 1, 1, 1};
      std::ofstream(dir + "/controls.dat", std::ios::binary).write(reinterpret_cast<const char*>(values), sizeof values);
    }
    // At frame 3 the game is on the title, after start-up has read the file.
    ASSERT_EQ(RunHarness("--workdir " + dir + " --frames 3 --state-every 3:" + dir + "/state.jsonl"), 0);
    std::ifstream state(dir + "/state.jsonl");
    std::string line;
    std::getline(state, line);
    EXPECT_NE(line.find("\"screen\":\"title\""), std::string::npos) << line;
    EXPECT_NE(line.find(c.expected), std::string::npos) << line;
  }
}

// Where a run writes: --help prints the usage and does nothing else; without
// --workdir the game's files go to a temporary folder, not the current one;
// output folders are made, the state file starts afresh, and an output that
// cannot be written ends the run with one line and exit code 2.
TEST(HarnessRun, OutputsGoWhereTheyAreAskedAndNowhereElse) {
  const std::string dir = MakeTempDir();
  const std::string harness = std::string(ZX_BINARY_DIR) + "/zorbex-harness";
  std::string err;
  // Run from inside dir, so anything written to the current folder would appear there.
  EXPECT_EQ(RunShell("cd " + dir + " && " + harness + " --help > help.txt", err), 0) << err;
  EXPECT_NE(FileText(dir + "/help.txt").find("usage: zorbex-harness"), std::string::npos);
  EXPECT_EQ(RunShell("cd " + dir + " && " + harness + " --frames 3", err), 0) << err;
  EXPECT_FALSE(std::filesystem::exists(dir + "/zorbex.hsf")) << "the game's files stay out of the current folder";

  // A stale line is left in the state file. The run must replace it, so the file begins with the
  // frame-2 record.
  std::ofstream(dir + "/state.jsonl") << "left over from an earlier run\n";
  // The outputs point into folders that do not exist yet, and the harness must make them.
  ASSERT_EQ(RunHarness("--frames 4 --state-every 2:" + dir + "/state.jsonl --capture 3:" + dir + "/new/deeper/f3.png" +
                           " --capture-every 2:" + dir + "/every --audio-wav " + dir + "/wav/a.wav",
                       &err),
            0)
      << err;
  EXPECT_EQ(FileText(dir + "/state.jsonl").rfind("{\"frame\":2,", 0), 0u) << "the state file starts afresh";
  EXPECT_TRUE(std::filesystem::exists(dir + "/new/deeper/f3.png"));
  // Captures taken every 2 frames over 4 frames include frame 4, named with a zero-padded
  // six-digit frame number.
  EXPECT_TRUE(std::filesystem::exists(dir + "/every/frame-000004.png"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/wav/a.wav"));

  // A plain file stands where each output needs a folder, so making any of these outputs fails.
  std::ofstream(dir + "/plain") << "a file, not a folder";
  for (const std::string& output : {"--capture 2:" + dir + "/plain/f.png", "--capture-every 1:" + dir + "/plain/x",
                                    "--state-every 1:" + dir + "/plain/s.jsonl", "--audio-wav " + dir + "/plain/a.wav"}) {
    EXPECT_EQ(RunHarness("--frames 5 " + output, &err), 2) << output;
    // That failure writes exactly one line to stderr.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << output << ": " << err;
  }
}

TEST(HarnessRun, BadArgumentsAndScriptsFailWithAMessage) {
  std::string err;
  // A bad option value fails with exit code 2 and the usage text.
  EXPECT_EQ(RunHarness("--frames nope", &err), 2);
  EXPECT_NE(err.find("usage:"), std::string::npos);

  const std::string dir = MakeTempDir();
  std::ofstream(dir + "/bad.txt") << "10 key down A\n11 key squash B\n";
  // An unknown script action fails with exit code 2, and the message names the bad line.
  EXPECT_EQ(RunHarness("--frames 5 --script " + dir + "/bad.txt", &err), 2);
  EXPECT_NE(err.find("line 2"), std::string::npos) << err;
  EXPECT_EQ(RunHarness("--frames 5 --script " + dir + "/absent.txt", &err), 2);
  // A work folder that is not there yet is made; one that cannot be is said.
  EXPECT_EQ(RunHarness("--frames 5 --workdir " + dir + "/absent/deeper", &err), 0) << err;
  // The made work folder is where the game's file appears after a 5-frame run.
  EXPECT_TRUE(std::filesystem::exists(dir + "/absent/deeper/zorbex.hsf"));
  // bad.txt is a file, so no folder can be made under it. The message gives the full path that
  // failed.
  EXPECT_EQ(RunHarness("--frames 5 --workdir " + dir + "/bad.txt/deeper", &err), 2);
  EXPECT_NE(err.find("cannot make " + dir + "/bad.txt/deeper"), std::string::npos) << err;
}

}  // namespace
