// Recordings of whole games and their replay in the harness: a game played
// here on a virtual platform whose clock runs unevenly (as a real one does)
// and whose input arrives between any two looks at it, and the shipped game in
// a real window with input from a real X server.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/embedded.h"
#include "engine/gzip.h"
#include "engine/png.h"
#include "engine/platform/recording_platform.h"
#include "engine/platform/virtual_platform.h"
#include "engine/sound.h"
#include "program/game_recording.h"
#include "program/game_replay.h"
#include "program/run_game.h"
#include "program/state_json.h"
#include "support/engine_fixture.h"
#include "support/real_window.h"
#include "world/game_state.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEscape = 27;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The recording's state lines (without their frame numbers) and its end.
std::vector<std::string> RecordedStates(const std::string& recording) {
  std::vector<std::string> states;
  for (const std::string& line : Lines(recording)) {
    const auto at = line.find(" state ");
    if (at != std::string::npos && line.find_first_not_of("0123456789") == at) states.push_back(line.substr(at + 7));
  }
  return states;
}

// Runs the harness in dir; returns its exit status, with its standard error.
int RunHarness(const std::string& dir, const std::string& args, std::string& err) {
  const std::string cmd = "cd " + dir + " && " + std::string(ZX_BINARY_DIR) + "/zorbex-harness " + args +
                          " >/dev/null 2>harness-err.txt";
  const int status = std::system(cmd.c_str());
  err = ReadText(dir + "/harness-err.txt");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A virtual platform with a clock that moves by itself between reads, a
// display that can wait for a 50 Hz retrace, and perhaps no sound output.
class UnevenPlatform : public VirtualPlatform {
 public:
  UnevenPlatform(bool retrace, bool sound) : retrace_(retrace), sound_(sound) {}
  std::uint32_t Millis() override {
    if (rng_() % 3 == 0) Advance(1 + rng_() % 2);
    return VirtualPlatform::Millis();
  }
  bool SetRetraceSync(bool on) override {
    synced_ = on && retrace_;
    return retrace_;
  }
  void Present(const std::uint32_t* argb, int width, int height) override {
    if (synced_) Advance(20 - AudioMillis() % 20);
    VirtualPlatform::Present(argb, width, height);
  }
  bool OpenAudio(int sampleRate, int bufferFrames, AudioPullFn pull, void* user) override {
    return sound_ && VirtualPlatform::OpenAudio(sampleRate, bufferFrames, pull, user);
  }

 private:
  std::mt19937 rng_{77};
  bool retrace_, sound_;
  bool synced_ = false;
};

VirtualPlatform::Action Key(InputEventType type, int code) {
  VirtualPlatform::Action a;
  a.event = {type, code};
  return a;
}

VirtualPlatform::Action Joy(VirtualPlatform::Action::Kind kind, int index, float value = 0, int count = 0) {
  VirtualPlatform::Action a;
  a.kind = kind;
  a.index = index;
  a.value = value;
  a.count = count;
  return a;
}

// Plays a whole game (start-up, title, games) here on an uneven platform
// through a recorder writing game.rec in the current folder, with the state
// line after every frame in states.jsonl. The games:
//   "keyboard": the keyboard and mouse scheme, paced by the retrace;
//   "joypad": the joypad scheme, paced by sleeping, with no sound output (the
//   silent driver plays; the harness's replay has the mixer);
// each starts a game from the title, plays 500 frames at random, pauses,
// quits the game and ends the program; and
//   "title": the keyboard-only scheme, Escape at the first look of frame 121
//   on the title, which ends the program there.
void PlayRecordedGame(const std::string& game) {
  const bool joypad = game == "joypad", title = game == "title";
  const int scheme = joypad ? SCHEME_JOYPAD : title ? SCHEME_KEYBOARD_ONLY : SCHEME_KEYBOARD_MOUSE;
  // The scheme; on the joypad, stick 1 on X and Y, jump on button 1, fire on button 2.
  const std::int32_t values[23] = {scheme, 38, 40, 37, 39, 90, 88, 0, 1, 1, 1, 2, 1, 1, 1, 2, 4, 1, 1, 3, 1, 1, 3};
  std::ofstream(kControlsFile.data(), std::ios::binary).write(reinterpret_cast<const char*>(values), sizeof values);
  UnevenPlatform platform(game == "keyboard", !joypad);
  RecordingPlatform recorder(platform);
  std::string error;
  ASSERT_TRUE(recorder.Start("game.rec", "test", error)) << error;
  recorder.EmbedFile(std::string(kControlsFile));
  recorder.EmbedFile("zorbex.hsf");
  recorder.describeState = GameStateJson;
  // The game itself is recorded too, as the shipped game records every game.
  GameRecorder games(recorder);
  games.Install();
  games.onPlayOver = [](const GameRecording& r) {
    std::ofstream("game" + std::string(kReplaySuffix), std::ios::binary) << RecordingFileBytes(r);
  };
  SetPlatform(&games.Wrapped());
  gameOverrides.onSeed = [&](int seed) { recorder.WriteSeed(seed); };
  RegisterBuiltinEmbeddedFiles();

  std::mt19937 rng(5);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Input for the next frame, at any look within it.
  auto send = [&](int frame, const VirtualPlatform::Action& a) { platform.Schedule(frame + 1, a, pick(1, 6)); };
  using K = VirtualPlatform::Action::Kind;
  platform.Schedule(1, Joy(K::JoyPlug, 6, 0, 16));
  int played = 0, leaving = 0;
  bool started = false, done = false;
  auto steer = [&](int frame) {
    const std::string screen = currentScreen;
    if (title) {
      if (frame == 120) platform.Schedule(121, Key(InputEventType::KeyDown, kEscape), 1);
    } else if (screen == "title" && !started) {
      started = true;
      if (joypad) {
        send(frame, Joy(K::JoyButton, 2, 1));
        platform.Schedule(frame + 4, Joy(K::JoyButton, 2, 0));
      } else {
        VirtualPlatform::Action move;
        move.event = {InputEventType::MouseMove, 0, 320, 420};
        send(frame, move);
        send(frame, Key(InputEventType::MouseDown, 1));
        platform.Schedule(frame + 4, Key(InputEventType::MouseUp, 1));
      }
    } else if (screen == "title" && played > 0 && !done) {
      done = true;
      send(frame, Key(InputEventType::KeyDown, kEscape));
    } else if (screen == "play" && played < 500) {
      ++played;
      // Walk, jump, aim and fire at random.
      if (pick(0, 9) != 0) return;
      if (joypad) {
        send(frame, Joy(K::JoyAxis, pick(0, 1), static_cast<float>(pick(-100, 100)) / 100.0f));
        send(frame, Joy(K::JoyButton, pick(1, 2), static_cast<float>(pick(0, 1))));
      } else {
        send(frame, Key(pick(0, 1) == 0 ? InputEventType::KeyDown : InputEventType::KeyUp, pick(37, 39)));
        VirtualPlatform::Action aim;
        aim.event = {InputEventType::MouseMove, 0, pick(0, 639), pick(0, 479)};
        send(frame, aim);
        send(frame, Key(pick(0, 1) == 0 ? InputEventType::MouseDown : InputEventType::MouseUp, 1));
      }
    } else if ((screen == "play" || screen == "pause") && leaving++ % 10 == 0) {
      // Let go of fire (which would end the pause), pause, and quit the game.
      send(frame, joypad ? Joy(K::JoyButton, 2, 0) : Key(InputEventType::MouseUp, 1));
      send(frame, Key(InputEventType::KeyDown, kEscape));
      platform.Schedule(frame + 2, Key(InputEventType::KeyUp, kEscape));
    } else if (screen == "name") {
      send(frame, Key(InputEventType::Char, 13));
    }
  };
  std::ofstream states("states.jsonl");
  struct TooLong {};
  platform.onPresent = [&](int frame, const std::uint32_t*) {
    states << GameStateJson(frame) << "\n";
    if (frame > 20000) throw TooLong{};
    steer(frame);
  };
  try {
    EXPECT_EQ(RunGame(), 0);
  } catch (const TooLong&) {
    ADD_FAILURE() << "the game did not end";
  }
  recorder.Finish();
  CloseAudioDriver();
  SetPlatform(nullptr);
  gameHooks = GameHooks{};
  EXPECT_EQ(played, title ? 0 : 500);
}

// The game above, recorded in a fresh run of this program, so that nothing an
// earlier test left in the game (the title's scroller, the last aim) makes it
// differ from the harness's own fresh run. Called by RecordAFreshGame.
TEST(Replay, DISABLED_RecordAFreshGame) {
  const char* game = std::getenv("ZX_RECORDED_GAME");
  if (game == nullptr) GTEST_SKIP() << "run by the tests that need a recording";
  PlayRecordedGame(game);
}

// Records the game named in a new folder; its game.rec and states.jsonl, or a failure.
std::string RecordAFreshGame(const std::string& game) {
  const std::string dir = MakeTempDir();
  std::error_code ec;
  const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
  const std::string cmd = "cd " + dir + " && ZX_RECORDED_GAME=" + game + " " + self +
                          " --gtest_also_run_disabled_tests --gtest_filter=Replay.DISABLED_RecordAFreshGame"
                          " >output.txt 2>&1";
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(dir + "/output.txt");
  return dir;
}

TEST(Replay, AGameRecordedOnAnyClockAndInputPlaysBackFrameForFrame) {
  for (const char* game : {"keyboard", "joypad"}) {
    SCOPED_TRACE(game);
    const std::string dir = RecordAFreshGame(game);
    const std::string recording = ReadText(dir + "/game.rec");
    EXPECT_NE(recording.find("\nend {"), std::string::npos);
    const std::vector<std::string> states = Lines(ReadText(dir + "/states.jsonl"));
    ASSERT_GT(states.size(), 500u);

    std::string err;
    ASSERT_EQ(RunHarness(dir, "--script game.rec --state-every 1:replayed.jsonl", err), 0) << err;
    EXPECT_NE(err.find("the replay matches the recording"), std::string::npos) << err;
    const std::vector<std::string> replayed = Lines(ReadText(dir + "/replayed.jsonl"));
    ASSERT_EQ(replayed.size(), states.size());
    for (std::size_t i = 0; i < states.size(); ++i) ASSERT_EQ(replayed[i], states[i]) << "frame " << i + 1;

    // The game alone, from its own recording, plays again to the same end.
    const std::string verify = std::string(ZX_BINARY_DIR) + "/zorbex --verify " + dir + "/game.zorbex-replay";
    ASSERT_EQ(RunShell(verify + " >" + dir + "/verified.txt", err), kReplayMatches) << err;
    const std::vector<std::string> verified = Lines(ReadText(dir + "/verified.txt"));
    ASSERT_EQ(verified.size(), 4u);
    EXPECT_EQ(verified[3], "matches yes");
    // Quitting from the pause left lives at -1, in the last state before the title.
    auto field = [](const std::string& state, const std::string& name) {
      const auto at = state.find("\"" + name + "\":") + name.size() + 3;
      return state.substr(at, state.find_first_of(",}", at) - at);
    };
    const auto lastPlay = std::find_if(states.rbegin(), states.rend(), [](const std::string& st) {
      return st.find("\"screen\":\"pause\"") != std::string::npos;
    });
    ASSERT_NE(lastPlay, states.rend());
    EXPECT_EQ(verified[0], "score " + field(*lastPlay, "score"));

    // The replay plays with the recording's seed: another one makes another game.
    const auto seedAt = recording.find("\nseed ") + 6;
    ASSERT_NE(seedAt, std::string::npos + 6);
    const std::string seed = recording.substr(seedAt, recording.find('\n', seedAt) - seedAt);
    std::string reseeded = recording;
    std::ofstream(dir + "/reseeded.rec") << reseeded.replace(seedAt, seed.size(), std::to_string(std::stoll(seed) + 1));
    EXPECT_EQ(RunHarness(dir, "--script reseeded.rec", err), 4) << err;
  }
}

// The harness tells whether a replay follows its recording, and where it
// leaves it; the files the recording starts from never touch the folder the
// harness runs in.
TEST(Replay, TheHarnessSaysWhereAReplayLeavesItsRecording) {
  const std::string recorded = RecordAFreshGame("title");
  const std::string recording = ReadText(recorded + "/game.rec");
  const std::vector<std::string> states = Lines(ReadText(recorded + "/states.jsonl"));
  ASSERT_EQ(states.size(), 120u);
  ASSERT_NE(states[99].find("\"controlScheme\":2,"), std::string::npos) << states[99];

  // The harness runs in a folder with other settings of its own.
  const std::string elsewhere = MakeTempDir();
  std::ofstream(elsewhere + "/controls.dat") << "mine";
  struct Case {
    const char* name;
    std::function<std::string(std::string)> edit;
    int exit;
    const char* says;
  } cases[] = {
      {"as recorded", [](std::string r) { return r; }, 0, "the replay matches the recording (3 states compared)"},
      {"a state changed",
       [](std::string r) {
         return r.replace(r.find("\"controlScheme\":2", r.find("\n100 state")), 17, "\"controlScheme\":1");
       },
       4, "differs from the recording after frame 100:\n  recorded: {\"frame\":100,"},
      {"the end changed",
       [](std::string r) { return r.replace(r.find("\"lives\":3", r.find("\nend ")), 9, "\"lives\":2"); },
       4, "differs from the recording at the game's end"},
      {"another game's clock",
       [](std::string r) {
         const auto at = r.find("\n60 clock ");
         return r.insert(r.find('\n', at + 1), " +1");
       },
       4, "in frame 60 the replay read the clock a different number of times"},
      {"the window closed instead",
       [](std::string r) { return r.replace(r.find("121 key down ESCAPE raw"), 23, "121 quit"); }, 0, "the replay matches the recording (3 states compared)"},
      {"cut short after frame 80", [](std::string r) { return r.substr(0, r.find("\n81 ") + 1); }, 0,
       "the recording stops after frame 80 without the game's end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(elsewhere + "/game.rec") << c.edit(recording);
    std::string err;
    EXPECT_EQ(RunHarness(elsewhere, "--script game.rec", err), c.exit) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(ReadText(elsewhere + "/controls.dat"), "mine");
  }

  // Given a work folder, the recording's files are put there.
  const std::string work = MakeTempDir();
  std::ofstream(work + "/zorbex.hsf") << "old tables";
  std::ofstream(elsewhere + "/game.rec") << recording;
  std::string err;
  EXPECT_EQ(RunHarness(elsewhere, "--script game.rec --workdir " + work + " --frames 10", err), 0) << err;
  EXPECT_EQ(ReadText(work + "/controls.dat"), ReadText(recorded + "/controls.dat"));
  EXPECT_NE(ReadText(work + "/zorbex.hsf"), "old tables") << "the recording had none: start-up made new tables";
}

// The shipped game in a real window on a bare X server, played by xdotool and
// recorded; the harness plays the recording to the same states.
TEST(Replay, AGamePlayedInARealWindowPlaysBackTheSame) {
  RealWindow screen(1280, 1024);
  ASSERT_TRUE(screen.Up()) << "Xvfb did not start (run scripts/install-deps.sh)";
  const std::string file = screen.Dir() + "/real.rec";
  screen.StartGame({"--record", file});
  // Waits up to the seconds given until the recording shows a state that has
  // every one of marks.
  auto await = [&](std::initializer_list<const char*> marks, int seconds = 120) {
    for (int tenth = 0; tenth < seconds * 10; ++tenth) {
      for (const std::string& state : RecordedStates(ReadText(file))) {
        bool all = true;
        for (const char* mark : marks) all = all && state.find(mark) != std::string::npos;
        if (all) return true;
      }
      usleep(100000);
    }
    return false;
  };
  ASSERT_TRUE(await({"\"screen\":\"title\""})) << ReadText(file);
  // Fire away from the buttons starts a game (full screen at twice the size,
  // 32 rows of bar above); a machine too busy to see the button held gets
  // another go.
  bool playing = false;
  for (int attempt = 0; attempt < 5 && !playing; ++attempt) {
    ASSERT_EQ(screen.Shell("xdotool mousemove 640 872 mousedown 1 sleep 1 mouseup 1"), 0) << "xdotool is missing";
    playing = await({"\"screen\":\"play\""}, 20);
  }
  ASSERT_TRUE(playing) << ReadText(file);
  ASSERT_TRUE(await({"\"screen\":\"play\"", "\"introDelay\":0,"})) << ReadText(file);
  screen.Shell("xdotool keydown Right mousemove 900 300 mousedown 1 sleep 1 keyup Right keydown Left sleep 0.6 "
               "keyup Left key Up mousemove 300 200 sleep 0.5 mouseup 1");
  screen.Shell("xdotool key Escape");
  ASSERT_TRUE(await({"\"screen\":\"pause\""})) << ReadText(file);
  screen.Shell("xdotool key Escape");
  ASSERT_TRUE(await({"\"screen\":\"title\"", "\"levelNumber\":1,"})) << ReadText(file);
  screen.Shell("xdotool key Escape");
  ASSERT_EQ(screen.WaitForExit(60), 0);

  const std::string recording = ReadText(file);
  const std::vector<std::string> recorded = RecordedStates(recording);
  ASSERT_NE(recording.find("\nend {"), std::string::npos);
  std::string err;
  ASSERT_EQ(RunHarness(screen.Dir(), "--script real.rec --state-every 50:replayed.jsonl --game-recordings games", err),
            0)
      << err;
  EXPECT_NE(err.find("the replay matches the recording"), std::string::npos) << err;
  EXPECT_EQ(Lines(ReadText(screen.Dir() + "/replayed.jsonl")), recorded);
  // The game alone, recorded as the real window played it, verifies on its own.
  ASSERT_EQ(RunShell(std::string(ZX_BINARY_DIR) + "/zorbex --verify " + screen.Dir() + "/games/game-1.zorbex-replay >" +
                         screen.Dir() + "/verified.txt",
                     err),
            kReplayMatches)
      << err;
  EXPECT_NE(ReadText(screen.Dir() + "/verified.txt").find("\nmatches yes\n"), std::string::npos);
}

}  // namespace

namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text with the first line of the frames from frame `from` on that holds
// `containing` changed by change; unchanged text when there is none.
std::string ChangeLine(const std::string& text, int from, const std::string& containing,
                       const std::function<std::string(std::string)>& change) {
  std::string out = text;
  std::size_t at = out.find("\nframes\n") + 7;
  for (std::size_t end; (end = out.find('\n', at + 1)) != std::string::npos; at = end) {
    const std::string line = out.substr(at + 1, end - at - 1);
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0])) || std::stoi(line) < from) continue;
    if (line.find(containing) != std::string::npos) return out.replace(at + 1, line.size(), change(line));
  }
  return out;
}

}  // namespace

// A recording changed in any way that matters does not verify; a damaged or
// foreign file is told apart from a game that ends otherwise.
TEST(Replay, VerifyTellsARecordedGameFromItsForgeries) {
  const std::string dir = RecordAFreshGame("keyboard");
  const std::string packed = ReadBytes(dir + "/game.zorbex-replay");
  std::string text;
  ASSERT_EQ(Gunzip(packed, text, kMaxRecordingText), GunzipResult::Good);
  // The walk keys go down during play; the first after READY (which ends
  // near frame 180) becomes the other way.
  const std::string walk = ChangeLine(text, 250, " key down LEFT", [](std::string) { return "#"; }) != text ? "LEFT" : "RIGHT";
  auto swapWalk = [&](std::string line) {
    return line.replace(line.find(walk), walk.size(), walk == "LEFT" ? "RIGHT" : "LEFT");
  };
  // One reading of one frame's clock, 300 ms later.
  auto laterReading = [](std::string line) {
    const std::size_t at = line.find(" clock ") + 7;
    const std::size_t end = line.find_first_of(" *", at);
    const long reading = std::stol(line.substr(at, end - at));
    return line.replace(at, end - at, std::to_string(reading + 300));
  };
  auto repack = [](const std::string& t) { return GzipBytes(t); };
  std::string damaged = packed;
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x10);

  struct Case {
    const char* what;
    std::string bytes;
    int code;
  };
  const Case cases[] = {
      {"the recording itself", packed, kReplayMatches},
      {"one walk the other way", repack(ChangeLine(text, 250, " key down " + walk, swapWalk)), kReplayDiffers},
      {"one clock reading later", repack(ChangeLine(text, 300, " clock ", laterReading)), kReplayDiffers},
      {"a better score claimed", repack(std::string(text).replace(text.find("\nscore ") + 7, 1, "5")), kReplayDiffers},
      {"the frames cut before the end", repack(text.substr(0, text.size() * 2 / 3)), kReplayDiffers},
      {"the window closed on the way", repack(ChangeLine(text, 300, " clock ", [](std::string line) {
                                            return line + "\n" + std::to_string(std::stoi(line)) + " quit";
                                          })),
       kReplayDiffers},
      {"another version", repack(std::string(text).replace(text.find("version ") + 8, 1, "0.")),
       kReplayOtherVersion},
      {"a byte damaged", damaged, kReplayUnreadable},
      {"the file cut short", packed.substr(0, packed.size() / 2), kReplayUnreadable},
      {"not a recording", "zorbex game recording\nversion 1\n", kReplayUnreadable},
      {"packed, but no recording", repack("hello\n"), kReplayUnreadable},
  };
  const std::string verify = std::string(ZX_BINARY_DIR) + "/zorbex --verify " + dir + "/case.zorbex-replay";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.code == kReplayDiffers) {
      ASSERT_NE(c.bytes, repack(text)) << "the change did not apply";
    }
    std::ofstream(dir + "/case.zorbex-replay", std::ios::binary | std::ios::trunc) << c.bytes;
    std::string err;
    EXPECT_EQ(RunShell(verify + " >" + dir + "/out.txt", err), c.code) << err;
    const std::string out = ReadText(dir + "/out.txt");
    if (c.code == kReplayMatches || c.code == kReplayDiffers) {
      EXPECT_NE(out.find(c.code == kReplayMatches ? "\nmatches yes\n" : "\nmatches no\n"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, "") << "nothing is played";
      EXPECT_NE(err, "") << "a damaged or foreign file is said so";
    }
  }
}

// A recorded game watched in a real window: it moves at the speed it was
// played and the program ends with the recording; Escape ends it sooner.
TEST(Replay, AWatchedRecordingPlaysInAWindowUntilItsEnd) {
  const std::string dir = RecordAFreshGame("keyboard");  // about 520 frames: ten seconds of play
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "escape" : "to the end");
    RealWindow screen(1280, 1024);
    ASSERT_TRUE(screen.Up()) << "Xvfb did not start (run scripts/install-deps.sh)";
    fs::copy_file(dir + "/game.zorbex-replay", screen.Dir() + "/game.zorbex-replay");
    screen.StartGame({"--watch", "game.zorbex-replay"});
    usleep(2500000);
    DecodedPng first, second;
    ASSERT_TRUE(screen.Screenshot(first));
    usleep(1500000);
    ASSERT_TRUE(screen.Screenshot(second));
    EXPECT_GT(LitPixelCount(first), 20000) << "the play-field is on the screen";
    EXPECT_NE(first.argb, second.argb) << "the game moves";
    if (escape) {
      screen.Shell("xdotool key Escape");
      EXPECT_EQ(screen.WaitForExit(10), 0) << screen.ErrorOutput();
    } else {
      // Played at its own speed, not as fast as the machine can.
      EXPECT_EQ(screen.WaitForExit(2), -1) << "ended long before the recorded game did";
      EXPECT_EQ(screen.WaitForExit(60), 0) << screen.ErrorOutput();
    }
  }
}
