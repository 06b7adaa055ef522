/*
 * Tests the controls module: saving and loading a file of 23 settings as little-endian signed
 * 32-bit values, the key, scheme and axis name tables, and how ReadPlayerControls turns keys,
 * mouse and virtual joypads into move, jump, fire and aim for each scheme. The fixture snapshots
 * every setting in file order, the aim, the scroll position and the player in SetUp, and restores
 * them in TearDown. Each test gets its own temporary folder holding controls.dat. Expected file
 * bytes are built and read by this file's own encoder and decoder rather than the game's, and
 * StdoutOf captures the single report line a load or save prints.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/input.h"
#include "objects/player.h"
#include "support/engine_fixture.h"
#include "support/file_faults.h"
#include "world/game_state.h"

namespace fs = std::filesystem;

namespace {

// The 23 settings in the order of the controls file, named one by one so that
// the file layout is checked independently of the code's own table.
int* const kFileOrder[] = {
    &controlScheme, &keyUp,       &keyDown,       &keyLeft,       &keyRight,  &keyFire,
    &keyJump,       &joyPort,     &joy1XAxis,     &joy1XInvert,   &joy1XScale, &joy1YAxis,
    &joy1YInvert,   &joy1YScale,  &joyJumpButton, &joyFireButton, &joy2XAxis, &joy2XInvert,
    &joy2XScale,    &joy2YAxis,   &joy2YInvert,   &joy2YScale,    &effectsLevel,
};
// Each setting takes 4 bytes, so a complete file is 23 × 4 = 92 bytes, the size the save tests
// expect.
constexpr int kCount = 23;
using Values = std::vector<std::int32_t>;

// The defaults in file order: scheme 1, the six keys 38, 40, 37, 39, 90, 88, then port 0, the
// twelve joypad values and effects level 3.
const Values kDefaultValues = {1, 38, 40, 37, 39, 90, 88, 0, 1, 1, 1, 2, 1, 1, 1, 2, 4, 1, 1, 3, 1, 1, 3};
// Valid, all different and none a default: a misplaced field cannot go unnoticed.
const Values kOtherValues = {4, 65, 66, 67, 68, 160, 165, 9, 10, -1, 255, 11,
                             -2, 100, 15, 0, 5, -3, 101, 6, 3, 254, 2};

// Builds one vector in file order so a whole-state check is a single equality and a failure
// message shows every field.
Values CurrentValues() {
  Values v;
  for (int* p : kFileOrder) v.push_back(*p);
  return v;
}

// Writes the first kCount entries, so v must hold at least 23 values.
void SetValues(const Values& v) {
  for (int i = 0; i < kCount; ++i) *kFileOrder[i] = v[i];
}

// A missing file gives an empty vector, because the failed stream yields no characters.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian signed 32-bit values, decoded here rather than by the game.
Values DecodeInts(const std::vector<std::uint8_t>& bytes) {
  Values v;
  // The bound i + 4 <= size drops a trailing partial group, so 91 bytes decode to 22 values. The
  // top byte is widened to unsigned before its 24-bit shift so that bytes of 0x80 or more do not
  // overflow a signed int. The final cast then gives, for example, FF FF FF FF as -1.
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    v.push_back(static_cast<std::int32_t>(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 |
                                          static_cast<std::uint32_t>(bytes[i + 3]) << 24));
  }
  return v;
}

std::vector<std::uint8_t> EncodeInts(const Values& values) {
  std::vector<std::uint8_t> bytes;
  for (std::int32_t value : values) {
    // The unsigned cast keeps the two's-complement bits, so -3 is written low byte first as FD FF
    // FF FF.
    const auto u = static_cast<std::uint32_t>(value);
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(u >> (8 * k)));
  }
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Opening without append truncates, so any older, longer file is fully replaced.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs f and returns what it wrote to standard output. A pipe rather than a
// file, so that a file-size limit set by f's test does not touch the capture.
template <class F>
std::string StdoutOf(F&& f) {
  // If no pipe can be made, the marker text is returned, and no expected output can equal it.
  // Stdout is flushed first so earlier buffered text is not captured. Descriptor 1 is then pointed
  // at the pipe and the original write end closed, so descriptor 1 holds the only write end.
  int fds[2];
  if (::pipe(fds) != 0) return "<no pipe>";
  std::fflush(stdout);
  const int saved = ::dup(1);
  ::dup2(fds[1], 1);
  ::close(fds[1]);
  f();
  // The second flush pushes everything f printed into the pipe before descriptor 1 is switched
  // back.
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  std::string text;
  char buf[512];
  // After descriptor 1 is restored, no write end of the pipe remains open, so read returns 0 once
  // the captured text is drained and the loop ends.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  return text;
}

class Controls : public EngineTest {
 protected:
  // The player is moved out rather than copied, so every test starts with no player until it makes
  // one.
  void SetUp() override {
    EngineTest::SetUp();
    saved_ = CurrentValues();
    savedAim_ = inputAim;
    savedScrollX_ = scrollX;
    savedPlayer_ = std::move(player);
    dir_ = MakeTempDir();
    file_ = dir_ + "/controls.dat";
  }
  void TearDown() override {
    SetValues(saved_);
    inputAim = savedAim_;
    scrollX = savedScrollX_;
    player = std::move(savedPlayer_);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during teardown.
    fs::remove_all(dir_, ec);
    EngineTest::TearDown();
  }

  void Key(int code, bool down) {
    platform.PushEvent({down ? InputEventType::KeyDown : InputEventType::KeyUp, code});
  }
  void PlugPad(int port) { Joy(VirtualPlatform::Action::Kind::JoyPlug, port, 6, 12); }
  // Axis 0-5 is X, Y, Z, R, U, V.
  void SetAxis(int port, int axis, float value) { Joy(VirtualPlatform::Action::Kind::JoyAxis, port, axis, 0, value); }
  // As the tests below use it, the turn value reads 0.25 as right, 0.5 as down and -1 as centred.
  void SetHat(int port, float turn) { Joy(VirtualPlatform::Action::Kind::JoyHat, port, 0, 0, turn); }
  void SetButton(int port, int button, bool down) {
    Joy(VirtualPlatform::Action::Kind::JoyButton, port, button, 0, down ? 1.0f : 0.0f);
  }

  std::string dir_;
  std::string file_;

 private:
  void Joy(VirtualPlatform::Action::Kind kind, int port, int index, int count, float value = 0) {
    VirtualPlatform::Action a;
    a.kind = kind;
    a.port = port;
    a.index = index;
    a.count = count;
    a.value = value;
    platform.Schedule(1, a);  // the display is open, so this applies at once
  }

  Values saved_;
  int savedAim_ = 0;
  int savedScrollX_ = 0;
  std::unique_ptr<TPlayer> savedPlayer_;
};

// Default axes of the virtual pad's stick 1 and stick 2.
constexpr int kX = 0, kY = 1, kZ = 2, kR = 3;

// ---- The controls file ----

TEST_F(Controls, FirstRunKeepsTheDefaultsAndWritesThemAsTheExpected92Bytes) {
  // With no file, loading prints nothing and keeps the defaults that SetUp left.
  std::string out = StdoutOf([&] { LoadControls(file_); });
  EXPECT_EQ(out, "");  // no file: silent
  EXPECT_EQ(CurrentValues(), kDefaultValues);

  out = StdoutOf([&] { EXPECT_TRUE(SaveControls(file_)); });
  EXPECT_EQ(out, "");
  const std::vector<std::uint8_t> bytes = FileBytes(file_);
  ASSERT_EQ(bytes.size(), 92u);
  EXPECT_EQ(DecodeInts(bytes), kDefaultValues);
  // No temporary file may remain, since a save goes through a ".tmp" file that then replaces the
  // target.
  EXPECT_FALSE(fs::exists(file_ + ".tmp"));
}

TEST_F(Controls, SaveReplacesTheOldFileAndLoadRestoresAll23Values) {
  // 50 bytes of 0xAB: the saved file must end up exactly 92 bytes, with nothing left over from the
  // old one.
  WriteBytes(file_, std::vector<std::uint8_t>(50, 0xAB));  // an older, different file
  SetValues(kOtherValues);
  EXPECT_TRUE(SaveControls(file_));
  EXPECT_EQ(DecodeInts(FileBytes(file_)), kOtherValues);
  EXPECT_EQ(FileBytes(file_).size(), 92u);
  EXPECT_FALSE(fs::exists(file_ + ".tmp"));

  SetValues(kDefaultValues);
  LoadControls(file_);
  EXPECT_EQ(CurrentValues(), kOtherValues);
}

TEST_F(Controls, ShortFileChangesNothingAndSaysSoOnce) {
  // Covers an empty file, one value, and one byte short of a full file; each must change nothing
  // and print the message exactly once.
  for (std::size_t size : {0u, 4u, 91u}) {
    std::vector<std::uint8_t> bytes = EncodeInts(kOtherValues);
    bytes.resize(size);
    WriteBytes(file_, bytes);
    SetValues(kDefaultValues);
    const std::string out = StdoutOf([&] { LoadControls(file_); });
    EXPECT_EQ(CurrentValues(), kDefaultValues) << size << " bytes";
    EXPECT_EQ(out, file_ + " is too short; keeping the current controls\n") << size << " bytes";
  }
}

TEST_F(Controls, ValuesOutsideTheirRangeLoadAsThatSettingsDefault) {
  struct Case {
    int field;  // index in file order
    std::int32_t stored;
    std::int32_t loaded;
  };
  // Out-of-range values fall back to that field's default, not to the stored neighbour's value.
  // For example, scheme 5 loads as 1 and an axis of 12 loads as 3. Port 200, invert -7 and scale 0
  // load unchanged.
  const Case cases[] = {
      {0, 0, 1},     {0, 5, 1},        // scheme
      {1, -1, 38},   {5, 256, 90},     // key codes
      {7, -1, 0},    {7, 256, 0},      // joypad port
      {7, 200, 200},                   // a port without a pad is kept: it reads as idle
      {8, 0, 1},     {19, 12, 3},      // axis indices
      {14, -1, 1},   {15, 16, 2},      // buttons
      {22, 0, 3},    {22, 7, 3},       // effects level
      {9, -7, -7},   {10, 0, 0},       // invert and scale are kept as they are
  };
  for (const Case& c : cases) {
    // Each case starts from kOtherValues, so if the loader shifted or mixed up fields, the
    // comparison of all 23 would fail.
    Values stored = kOtherValues;
    stored[c.field] = c.stored;
    WriteBytes(file_, EncodeInts(stored));
    SetValues(kDefaultValues);
    LoadControls(file_);
    Values expected = kOtherValues;
    expected[c.field] = c.loaded;
    EXPECT_EQ(CurrentValues(), expected) << "field " << c.field << " stored as " << c.stored;
  }
}

TEST_F(Controls, FailedSaveKeepsTheOldFileAndReportsWhy) {
  enum class Fault { TempIsAFolder, DiskRefusesTheBytes, TargetIsAFolder };
  struct Case {
    Fault fault;
    const char* report;  // the start of the one line printed
  };
  const Case cases[] = {
      {Fault::TempIsAFolder, "controls not saved: cannot create "},
      {Fault::DiskRefusesTheBytes, "controls not saved: cannot write "},
      {Fault::TargetIsAFolder, "controls not saved: cannot replace "},
  };
  const std::vector<std::uint8_t> old = EncodeInts(kDefaultValues);
  for (const Case& c : cases) {
    const std::string tag = c.report;
    std::error_code ec;
    fs::remove_all(file_, ec);
    fs::remove_all(file_ + ".tmp", ec);
    // A non-empty folder at the target path leaves the temporary file nothing it can replace.
    if (c.fault == Fault::TargetIsAFolder) {
      fs::create_directory(file_);
      WriteBytes(file_ + "/inside", {1});
    } else {
      WriteBytes(file_, old);
    }
    if (c.fault == Fault::TempIsAFolder) fs::create_directory(file_ + ".tmp");
    SetValues(kOtherValues);

    bool saved = true;
    const std::string out = StdoutOf([&] {
      std::unique_ptr<FileSizeLimit> limit;
      // 40 bytes is below the 92 a save writes, so writing the temporary file fails. The limit is
      // made inside the capture so the report goes into the pipe.
      if (c.fault == Fault::DiskRefusesTheBytes) limit = std::make_unique<FileSizeLimit>(40);
      saved = SaveControls(file_);
    });

    EXPECT_FALSE(saved) << tag;
    // rfind with position 0 can only match at the start, so this checks that the output begins
    // with the expected report.
    EXPECT_EQ(out.rfind(c.report, 0), 0u) << tag << ": " << out;
    // Exactly one newline means each failure reports one line.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << tag << ": " << out;
    if (c.fault == Fault::TargetIsAFolder) {
      EXPECT_TRUE(fs::exists(file_ + "/inside")) << tag;
      EXPECT_FALSE(fs::exists(file_ + ".tmp")) << tag;
    } else {
      EXPECT_EQ(FileBytes(file_), old) << tag;
      // Only a ".tmp" folder made by the test itself may remain; a failed write must not leave its
      // own temporary file behind.
      EXPECT_EQ(fs::is_directory(file_ + ".tmp"), c.fault == Fault::TempIsAFolder) << tag;
      EXPECT_EQ(fs::exists(file_ + ".tmp"), c.fault == Fault::TempIsAFolder) << tag;
    }
    EXPECT_EQ(CurrentValues(), kOtherValues) << tag;  // the settings in memory stay
  }
}

// ---- Name tables ----

TEST_F(Controls, NameTablesHoldTheMenuTexts) {
  const struct {
    int code;
    const char* name;
  } keys[] = {
      {8, "Backspace"},   {13, "Return/Enter"}, {32, "Space"},      {47, "Help"},        {48, "0"},
      {57, "9"},          {65, "A"},            {90, "Z"},          {92, "Right Sys Key"}, {96, "Numpad 0"},
      {105, "Numpad 9"},  {108, ""},            {111, "Numpad /"},  {112, "F1"},        {123, "F12"},
      {124, ""},          {130, ""},            {145, "Scroll Lock"}, {160, "Left Shift"}, {165, "Right Alt"},
      {186, ";"},         {192, "Quote"},       {220, "\\"},        {222, "#"},         {0, ""},
      {255, ""},
  };
  // The table is indexed directly by key code, so unnamed codes such as 108, 124 and 130 hold
  // empty strings.
  for (const auto& k : keys) EXPECT_EQ(keyNames[k.code], k.name) << k.code;
  EXPECT_EQ(std::count_if(keyNames.begin(), keyNames.end(), [](std::string_view n) { return !n.empty(); }), 107);

  EXPECT_EQ(schemeNames[0], "null");
  EXPECT_EQ(schemeNames[1], "KEYBOARD & MOUSE-AIM");
  EXPECT_EQ(schemeNames[4], "DUAL ANALOGUE");
  EXPECT_EQ(axisNames[0], "null");
  EXPECT_EQ(axisNames[1], "JoyX");
  EXPECT_EQ(axisNames[10], "JoyHat");
  EXPECT_EQ(axisNames[11], "JoyWheel");
}

// ---- Reading the controls ----

TEST_F(Controls, PollJoyAxesReadsTheSelectedPad) {
  PlugPad(0);
  PlugPad(1);
  SetAxis(0, kX, -1.0f);
  SetAxis(1, kX, 0.5f);
  SetAxis(1, kR, -0.25f);
  SetHat(1, 0.75f);
  joyPort = 1;
  PollJoyAxes();
  // Indices follow axisNames: 0 is "null", 1 to 4 are X, Y, Z and R, and 10 is the hat. Only pad 1
  // shows, so pad 0's X of -1 must not appear.
  const float expected[kAxisCount] = {0, 0.5f, 0, 0, -0.25f, 0, 0, 0, 0, 0, 0.75f, 0};
  for (int i = 0; i < kAxisCount; ++i) EXPECT_FLOAT_EQ(axisValues[i], expected[i]) << axisNames[i];

  // A port with no pad reads every axis as 0 rather than failing.
  joyPort = 200;  // no such pad: everything idle
  PollJoyAxes();
  for (int i = 0; i < kAxisCount; ++i) EXPECT_EQ(axisValues[i], 0.0f) << axisNames[i];
}

TEST_F(Controls, KeyboardAndMouseAimsFromAboveThePlayerAtThePointer) {
  controlScheme = SCHEME_KEYBOARD_MOUSE;
  player = std::make_unique<TPlayer>();
  player->x = 500;
  player->y = 300;
  scrollX = -180;  // the aiming spot is at (320, 280) on the display
  struct Case {
    int mx, my;
    int aim;
  };
  // The aim is 372 plus the clockwise angle from straight up, so right is 372 + 90 = 462 and below
  // is 552. Up-right gives 372 + 45 = 417, and without a player, down-right gives 372 + 135 = 507.
  const Case cases[] = {
      {320, 180, 372},  // 100 px above
      {420, 280, 462},  // to the right
      {220, 280, 282},  // to the left
      {320, 380, 552},  // below
      {420, 180, 417},  // up and right
  };
  for (const Case& c : cases) {
    platform.PushEvent({InputEventType::MouseMove, 0, c.mx, c.my});
    ReadPlayerControls();
    EXPECT_EQ(inputAim, c.aim) << c.mx << "," << c.my;
  }

  // Without a player the spot is (scrollX, -20).
  player.reset();
  scrollX = 0;
  platform.PushEvent({InputEventType::MouseMove, 0, 100, 80});
  ReadPlayerControls();
  EXPECT_EQ(inputAim, 507);  // 100 px right of it and 100 px below: down-right

  // Keys move and jump, the left button fires.
  Key(keyRight, true);
  Key(keyUp, true);
  platform.PushEvent({InputEventType::MouseDown, 1});
  ReadPlayerControls();
  EXPECT_EQ(inputMoveX, 5.0f);
  EXPECT_EQ(inputJump, 1);
  EXPECT_EQ(inputFire, 1);
  // With left and right both held, the move reads 0, and releasing the button clears fire.
  Key(keyLeft, true);
  platform.PushEvent({InputEventType::MouseUp, 1});
  ReadPlayerControls();
  EXPECT_EQ(inputMoveX, 0.0f);
  EXPECT_EQ(inputFire, 0);
}

TEST_F(Controls, KeyboardOnlyTurnsTheAimEightDegreesATick) {
  struct Case {
    const char* name;
    std::vector<int> keys;  // held throughout
    int startAim;
    std::vector<int> aims;  // after each tick
    float moveX;
    int fire;
  };
  // Each tick moves the aim 8 toward the held direction. Looking up aims at 372, but from 400 the
  // 8-unit steps cannot land on it, so the aim swings between 368 and 376. Left held from 4 gives
  // 4 - 8 = -4, which wraps to 356.
  const Case cases[] = {
      {"look up", {38}, 400, {392, 384, 376, 368, 376, 368, 376}, 0, 0},
      {"walk right turns the aim", {39}, 372, {380, 388, 396}, 5, 0},
      {"fire locks the aim while walking", {90, 39}, 400, {400, 400, 400}, 5, 1},
      {"look down turns it again", {90, 39, 40}, 400, {408, 416, 424}, 5, 1},
      {"below 0 wraps", {37}, 4, {356, 348}, -5, 0},
      {"nothing held", {}, 123, {123, 123}, 0, 0},
  };
  controlScheme = SCHEME_KEYBOARD_ONLY;
  for (const Case& c : cases) {
    // Clears the keys held by the previous case so only this case's keys count.
    ResetInputState();
    for (int k : c.keys) Key(k, true);
    inputAim = c.startAim;
    std::vector<int> aims;
    for (std::size_t i = 0; i < c.aims.size(); ++i) {
      ReadPlayerControls();
      aims.push_back(inputAim);
    }
    EXPECT_EQ(aims, c.aims) << c.name;
    EXPECT_EQ(inputMoveX, c.moveX) << c.name;
    EXPECT_EQ(inputFire, c.fire) << c.name;
    EXPECT_EQ(inputJump, 0) << c.name;
  }
  Key(keyJump, true);
  ReadPlayerControls();
  EXPECT_EQ(inputJump, 1);
}

TEST_F(Controls, StandardJoypadHasADeadZoneAndStepsTheAim) {
  struct Case {
    const char* name;
    int xAxis, xInvert, xScale, yAxis;
    float x, y, hat;
    bool fireHeld;
    float moveX;
    int aim;  // after one tick from 372
  };
  // The stick value is divided by the scale, so scale 100 turns a full push into 0.01, inside the
  // dead zone. Scale 0 reads as 1. X at 0.3 leaves the move at 0 but still turns the aim to 380.
  // At 0.5 the player walks at 2.5, and the hat pushed right walks at the full 5.
  const Case cases[] = {
      {"inside the dead zone the aim still turns", 1, 1, 1, 2, 0.3f, 0, -1, false, 0, 380},
      {"beyond it the player walks", 1, 1, 1, 2, 0.5f, 0, -1, false, 2.5f, 380},
      {"small deflection does nothing", 1, 1, 1, 2, 0.1f, 0.1f, -1, false, 0, 372},
      {"fire locks the aim", 1, 1, 1, 2, -1, 0, -1, true, -5, 372},
      {"inverted", 1, -1, 1, 2, 1, 0, -1, false, -5, 364},
      {"scale 100 stays in the dead zone", 1, 1, 100, 2, 1, 0, -1, false, 0, 372},
      {"scale 0 reads as 1", 1, 1, 0, 2, 0.5f, 0, -1, false, 2.5f, 380},
      {"hat right as X", 10, 1, 1, 2, 0, 0, 0.25f, false, 5, 380},
      {"hat centred as X", 10, 1, 1, 2, 0, 0, -1, false, 0, 372},
      {"hat down as Y", 1, 1, 1, 10, 0, 0, 0.5f, false, 0, 364},
  };
  controlScheme = SCHEME_JOYPAD;
  PlugPad(0);
  for (const Case& c : cases) {
    joy1XAxis = c.xAxis;
    joy1XInvert = c.xInvert;
    joy1XScale = c.xScale;
    joy1YAxis = c.yAxis;
    SetAxis(0, kX, c.x);
    SetAxis(0, kY, c.y);
    SetHat(0, c.hat);
    SetButton(0, joyFireButton, c.fireHeld);
    inputAim = 372;
    ReadPlayerControls();
    EXPECT_FLOAT_EQ(inputMoveX, c.moveX) << c.name;
    EXPECT_EQ(inputAim, c.aim) << c.name;
    EXPECT_EQ(inputFire, c.fireHeld ? 1 : 0) << c.name;
    EXPECT_EQ(inputJump, 0) << c.name;
  }
  SetButton(0, joyJumpButton, true);
  ReadPlayerControls();
  EXPECT_EQ(inputJump, 1);
}

TEST_F(Controls, DualAnalogueMovesWithStickOneAndAimsAndFiresWithStickTwo) {
  struct Case {
    const char* name;
    float x, y, r, z;  // stick 1 X/Y, stick 2 R/Z
    int aim2Scale;
    float moveX;
    int jump, fire, aim;  // aim from 123
  };
  // Stick 2 aims like the mouse. R at -0.5 with Z at 0.5 points down-left, 372 + 225 = 597, which
  // wraps to 237. A push of 0.05 already walks at 2.5 and 0.5 is capped at 5. Jumping needs stick
  // 1 above about -0.5 upward, as -0.7 jumps and -0.5 does not. Stick 2 at 0.2, or at full over
  // scale 100, neither aims nor fires.
  const Case cases[] = {
      {"slight push walks slowly", 0.05f, 0, 0, 0, 1, 2.5f, 0, 0, 123},
      {"half push is limited to full speed", 0.5f, 0, 0, 0, 1, 5, 0, 0, 123},
      {"tiny push does nothing", -0.03f, 0, 0, 0, 1, 0, 0, 0, 123},
      {"pushed well up jumps", 0, -0.7f, 0, 0, 1, 0, 1, 0, 123},
      {"pushed half up does not", 0, -0.5f, 0, 0, 1, 0, 0, 0, 123},
      {"stick 2 right aims and fires", 0, 0, 1, 0, 1, 0, 0, 1, 462},
      {"stick 2 up", 0, 0, 0, -1, 1, 0, 0, 1, 372},
      {"stick 2 down-left", 0, 0, -0.5f, 0.5f, 1, 0, 0, 1, 237},
      {"stick 2 barely moved", 0, 0, 0.2f, 0, 1, 0, 0, 0, 123},
      {"stick 2 at scale 100", 0, 0, 1, 0, 100, 0, 0, 0, 123},
  };
  controlScheme = SCHEME_DUAL_ANALOGUE;
  PlugPad(0);
  // With fire held throughout, every case whose fire is 0 shows that this scheme ignores the
  // buttons.
  SetButton(0, joyFireButton, true);  // buttons play no part here
  for (const Case& c : cases) {
    joy2XScale = c.aim2Scale;
    SetAxis(0, kX, c.x);
    SetAxis(0, kY, c.y);
    SetAxis(0, kR, c.r);
    SetAxis(0, kZ, c.z);
    inputAim = 123;
    ReadPlayerControls();
    EXPECT_NEAR(inputMoveX, c.moveX, 1e-5) << c.name;
    EXPECT_EQ(inputJump, c.jump) << c.name;
    EXPECT_EQ(inputFire, c.fire) << c.name;
    EXPECT_EQ(inputAim, c.aim) << c.name;
  }
}

TEST_F(Controls, UnknownSchemeGivesNoInputAndKeepsTheAim) {
  Key(keyRight, true);
  Key(keyUp, true);
  platform.PushEvent({InputEventType::MouseDown, 1});
  // 0, 5 and -1 lie outside schemes 1 to 4. Even with keys and the mouse button held, nothing
  // moves, jumps or fires, and the aim stays at 200.
  for (int scheme : {0, 5, -1}) {
    controlScheme = scheme;
    inputAim = 200;
    ReadPlayerControls();
    EXPECT_EQ(inputMoveX, 0.0f) << scheme;
    EXPECT_EQ(inputJump, 0) << scheme;
    EXPECT_EQ(inputFire, 0) << scheme;
    EXPECT_EQ(inputAim, 200) << scheme;
  }
}

}  // namespace
