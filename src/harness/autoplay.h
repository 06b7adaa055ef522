// Generated input for long unattended runs of the harness.
//
// After each presented frame it looks at the screen being shown (and, in play,
// at the player and the rocks) and schedules the input of the next frames on
// the virtual platform, drawing every choice from a seeded random source of
// its own, so a run repeats exactly for a given seed. In play it mostly steers
// like a careful player: walks away from rocks that come close, leads the
// nearest rock with the aim and fires, in whichever control scheme is set
// (with the mouse, only when one of the gun's sixteen aims will meet a rock).
// Mixed in are spells of random play and what else a player does: jumps,
// pausing and going on, quitting a game, joypads plugged, unplugged and
// worked, the configuration screens, the score tables, the scheme, effects
// and load/save buttons, starting games, and typing a name at the high-score
// entry. It never presses Escape on the title, which would end the program.
//
// Steered only, it leaves all that out: on the title it picks the keyboard
// and mouse and starts a game, and in play it only steers, so a run shows
// whether the steered player clears the levels.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/virtual_platform.h"

class Autoplay {
 public:
  Autoplay(VirtualPlatform& platform, unsigned seed, bool steerOnly = false);

  // Frame `frame` has just been presented: schedules the input that follows it.
  void Step(int frame);

 private:
  static constexpr int kPads = 4;  // ports the generator plugs pads into
  struct Pad {
    bool plugged = false;
    int axes = 0;
    int buttons = 0;
    std::array<float, 6> axis{};
    float hat = -1;
    std::uint32_t held = 0;
  };

  // One screen each.
  void Title();
  void Play();
  void Pause();
  void Configure();
  void Scores();
  void NameEntry();
  void Ending();
  void Message();

  // Play.
  void Steer();
  // The pointer along aim direction `dir` (0 up, clockwise, 16 in all).
  void PointAlong(int dir);
  void RandomPlay();
  void StartGame();
  void ResumeFire();
  void StopFiring();

  // Input, scheduled `delay` frames after the current one.
  void Send(const VirtualPlatform::Action& action, int delay);
  void Event(InputEventType type, int code, int delay, int x = 0, int y = 0);
  void Key(int code, bool down, int delay = 1);
  void Tap(int code, int delay = 1);
  void MouseTo(int x, int y, int delay = 1);
  void MouseButton(int button, bool down, int delay = 1);
  // Pointer to (x, y), button held for `hold` frames; nothing new is decided meanwhile.
  void Click(int x, int y, int button = 1, int hold = 2);
  // Holds exactly the keys in `want` (releases every other one).
  void HoldKeys(const std::array<bool, 256>& want);
  void Plug(int port);
  void Unplug(int port);
  void PadAxis(int port, int axis, float value);
  void PadHat(int port, float value);
  void PadButton(int port, int button, bool down, int delay = 1);
  // The axis a control setting reads, on every plugged pad, set so that the
  // setting reads `value` (-1..1).
  void SettingAxis(int axis, int invert, float value);
  void PlugAllPads();
  void RandomPadEvent();
  void ReleaseEverything();

  bool Chance(double p);
  int Uniform(int lo, int hi);

  VirtualPlatform& platform_;
  std::mt19937 rng_;
  bool steerOnly_ = false;
  int frame_ = 0;
  int busyUntil_ = 0;  // no new decision before this frame
  std::string screen_;
  int screenFrames_ = 0;  // frames presented on this screen so far
  int dwell_ = 0;         // frames to stay on this screen, chosen on arrival
  int randomFrames_ = 0;  // frames left of a spell of random play
  int stuckFrames_ = 0;   // frames walking without getting anywhere
  int jumpFrames_ = 0;    // frames left of holding jump
  int climbFrames_ = 0;   // frames left of a jump towards a teleporter pad
  int spotX_ = -1;        // where a clear shot was found, and frames left of walking there
  int spotFrames_ = 0;
  int digX_ = -1;         // where shots dig through blocks towards the rocks
  int lastX_ = 0;
  int idleFrames_ = 0;    // frames the gun has waited for a shot that hits
  std::vector<std::pair<int, bool>> way_;  // walk and jump, a tick each, left of a way worked out
  bool wayToPad_ = false;                  // that way leads to a teleporter pad
  int nextWayLook_ = 0;                    // no new way worked out before this frame
  int teleportedAt_ = -1000;               // the frame he last came through a teleporter

  std::array<bool, 256> keyHeld_{};
  std::array<bool, 4> mouseHeld_{};
  std::array<Pad, kPads> pads_{};
};
