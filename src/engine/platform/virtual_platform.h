// A headless platform: a virtual clock, scripted input, captured frames and audio.
//
// The clock moves only when the game sleeps (or a test advances it), so a whole
// game runs in milliseconds and repeats exactly for a given random seed. Script
// actions are keyed to presented frames: the actions for frame N are delivered
// just before frame N is drawn, i.e. right after frame N - 1 was presented.
// An action may also name a later look at the input within its frame (every
// PollEvents, JoystickIdCount and ReadJoystick is one look, counted from 1
// after each present); it then arrives just before that look.
//
// A script that gives the clock's readings (a recording, see RecordingPlatform)
// is played as recorded: in each frame the game's clock reads give back the
// recorded readings in turn, and the virtual time follows them (sleeps move it
// only once a frame's readings are used up); the display answers retrace sync
// as recorded, and warping the pointer makes no event of its own, since the
// recording holds every event the game received.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/platform/platform.h"

class VirtualPlatform : public Platform {
 public:
  // One scripted action, applied at the start of its frame.
  struct Action {
    enum class Kind : std::uint8_t { Event, JoyPlug, JoyUnplug, JoyAxis, JoyHat, JoyButton };
    Kind kind = Kind::Event;
    InputEvent event{InputEventType::KeyDown};
    int port = 0;
    int index = 0;  // axis number, button number, or axis count for JoyPlug
    int count = 0;  // button count for JoyPlug
    float value = 0;
  };

  // What a script sets besides its timed input (see the harness usage).
  struct ScriptSetup {
    std::optional<int> seed;  // the random seed of start-up
    bool retrace = false;     // the display can wait for the retrace
    struct File {
      std::string name;
      std::optional<std::string> bytes;  // none: there was no such file
    };
    std::vector<File> files;            // the work folder's files at the start
    std::map<int, std::string> states;  // frame: the state line right after it was presented
    std::optional<std::string> end;     // the state line when the game ended
  };

  VirtualPlatform();
  ~VirtualPlatform() override;

  // Parses a harness script (see the harness usage) and schedules its actions.
  // On a malformed line returns false and sets error to "line N: why".
  bool LoadScript(const std::string& text, std::string& error);
  const ScriptSetup& Setup() const { return setup_; }
  // Schedules one action for the given frame (frames are numbered from 1) and
  // look at the input within it (from 1).
  void Schedule(int frame, const Action& action, int look = 1);
  // Counts frames and looks afresh from here, for a script that starts now (a
  // recorded game replayed after start-up); call it before loading that
  // script. The clock then goes straight to the script's first reading,
  // without the audio of the time in between.
  void RestartFrames();
  // Delivers an input event at the next poll (tests).
  void PushEvent(const InputEvent& event) { pending_.push_back(event); }

  // Moves the clock forward, pulling audio for the time that passed.
  void Advance(std::uint32_t ms);

  // Called after each presented frame with its number (from 1) and pixels.
  std::function<void(int frame, const std::uint32_t* argb)> onPresent;
  // Called when the game waits for input that the script can never deliver.
  std::function<void()> onStall;

  int FramesPresented() const { return frames_; }
  // The virtual clock, without taking a reading.
  std::uint32_t Now() const { return now_; }
  // The frame of the next scripted action still to be delivered; 0 when none is left.
  int NextActionFrame() const { return script_.empty() ? 0 : script_.begin()->first.first; }
  // True when the script gave the clock's readings: a recording is being played.
  bool PlaysRecording() const { return lastClockFrame_ > 0; }
  // The last frame any script line names (0 without a script).
  int LastScriptFrame() const { return lastScriptFrame_; }
  // The first frame whose clock reads did not match the recording's readings
  // in number (the replay has left the recorded game there); 0 while they match.
  int ClockMismatchFrame() const { return clockMismatch_; }
  // The frame presented last (black before the first), kept while
  // KeepLastFrame is on (the default): a copy of every frame, which a run that
  // never looks at it (the harness, a verifier, a benchmark) turns off.
  const std::vector<std::uint32_t>& LastFrame() const { return lastFrame_; }
  void KeepLastFrame(bool keep) { keepLastFrame_ = keep; }
  bool PointerVisible() const { return pointerVisible_; }
  // Every stereo frame the audio output pulled, interleaved L, R.
  const std::vector<float>& CapturedAudio() const { return audio_; }
  void SetCaptureAudio(bool on) { captureAudio_ = on; }
  int AudioSampleRate() const { return audioRate_; }

  // Platform
  std::uint32_t Millis() override;
  std::uint32_t AudioMillis() override { return now_; }
  void Sleep(std::uint32_t ms) override;
  bool OpenDisplay(int width, int height, bool fullscreen) override;
  void Present(const std::uint32_t* argb, int width, int height) override;
  bool SetRetraceSync(bool) override { return setup_.retrace; }
  void PollEvents(std::vector<InputEvent>& out) override;
  void WaitForEvent(int timeoutMs) override;
  void SetPointerVisible(bool visible) override { pointerVisible_ = visible; }
  void WarpPointer(int x, int y) override;
  int JoystickIdCount() override;
  bool ReadJoystick(int id, JoyReading& out) override;
  bool OpenAudio(int sampleRate, int bufferFrames, AudioPullFn pull, void* user) override;
  void CloseAudio() override;
  bool SystemAudioAllowed() override { return false; }

 private:
  struct Pad {
    bool plugged = false;
    int axes = 0;
    int buttons = 0;
    JoyReading reading;
  };

  using When = std::pair<int, int>;  // frame, look

  void ReleaseActionsUpTo(When when);
  void Apply(const Action& action);
  void Look();
  // Recorded clock readings of the frame being drawn that the game has not read yet.
  std::size_t ReadingsLeft();

  std::uint32_t now_ = 0;
  int frames_ = 0;
  int looks_ = 0;           // looks at the input since the last present
  When released_{0, 0};     // actions up to here have been delivered
  std::multimap<When, Action> script_;
  ScriptSetup setup_;
  int lastScriptFrame_ = 0;
  std::map<int, std::vector<std::uint32_t>> clock_;  // frame: recorded readings
  int lastClockFrame_ = 0;
  int clockFrame_ = 0;  // the frame frameClock_ belongs to
  std::vector<std::uint32_t> frameClock_;
  std::size_t clockRead_ = 0;
  bool jumpToReading_ = false;
  int clockMismatch_ = 0;
  std::vector<InputEvent> pending_;
  std::vector<Pad> pads_;
  std::vector<std::uint32_t> lastFrame_;
  bool keepLastFrame_ = true;
  bool pointerVisible_ = true;
  std::uint32_t idleMs_ = 0;

  AudioPullFn audioPull_ = nullptr;
  void* audioUser_ = nullptr;
  int audioRate_ = 0;
  int audioBuffer_ = 0;
  std::uint64_t audioRemainder_ = 0;  // (ms * rate) not yet turned into whole frames, in 1/1000 frames
  bool captureAudio_ = false;
  std::vector<float> audio_;
  std::vector<float> audioScratch_;
};

// Game key code for a script key name (A-Z, 0-9, F1-F12, ESCAPE, RETURN, SPACE,
// BACKSPACE, LEFT, RIGHT, UP, DOWN, LSHIFT, RSHIFT, LCTRL, RCTRL, LALT, RALT, or a
// decimal code 1-255 of two or more digits); 0 when the name is unknown.
int ScriptKeyCode(const std::string& name);
// Bytes as script text holds them: two lower-case hexadecimal digits each.
std::string HexBytes(std::string_view bytes);
// Appends the bytes of hexadecimal text (either case) to bytes; false, with
// bytes partly appended, when the text is not whole pairs of hex digits.
bool AppendHex(std::string_view hex, std::string& bytes);
// The script name of game key code 1-255: its name, else its decimal code
// written with at least two digits.
std::string ScriptKeyName(int code);
