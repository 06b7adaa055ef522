// A headless platform: a virtual clock, scripted input, captured frames and audio.
//
// The clock moves only when the game sleeps (or a test advances it), so a whole
// game runs in milliseconds and repeats exactly for a given random seed. Script
// actions are keyed to presented frames: the actions for frame N are delivered
// just before frame N is drawn, i.e. right after frame N - 1 was presented.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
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

  VirtualPlatform();
  ~VirtualPlatform() override;

  // Parses a harness script (see the harness usage) and schedules its actions.
  // On a malformed line returns false and sets error to "line N: why".
  bool LoadScript(const std::string& text, std::string& error);
  // Schedules one action for the given frame (frames are numbered from 1).
  void Schedule(int frame, const Action& action);
  // Delivers an input event at the next poll (tests).
  void PushEvent(const InputEvent& event) { pending_.push_back(event); }

  // Moves the clock forward, pulling audio for the time that passed.
  void Advance(std::uint32_t ms);

  // Called after each presented frame with its number (from 1) and pixels.
  std::function<void(int frame, const std::uint32_t* argb)> onPresent;
  // Called when the game waits for input that the script can never deliver.
  std::function<void()> onStall;

  int FramesPresented() const { return frames_; }
  const std::vector<std::uint32_t>& LastFrame() const { return lastFrame_; }
  bool PointerVisible() const { return pointerVisible_; }
  // Every stereo frame the audio output pulled, interleaved L, R.
  const std::vector<float>& CapturedAudio() const { return audio_; }
  void SetCaptureAudio(bool on) { captureAudio_ = on; }
  int AudioSampleRate() const { return audioRate_; }

  // Platform
  std::uint32_t Millis() override { return now_; }
  void Sleep(std::uint32_t ms) override { Advance(ms); }
  bool OpenDisplay(int width, int height, bool fullscreen) override;
  void Present(const std::uint32_t* argb, int width, int height) override;
  bool SetRetraceSync(bool) override { return false; }
  void PollEvents(std::vector<InputEvent>& out) override;
  void WaitForEvent(int timeoutMs) override;
  void SetPointerVisible(bool visible) override { pointerVisible_ = visible; }
  void WarpPointer(int x, int y) override;
  int JoystickIdCount() override { return static_cast<int>(pads_.size()); }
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

  void ReleaseActionsUpTo(int frame);
  void Apply(const Action& action);

  std::uint32_t now_ = 0;
  int frames_ = 0;
  int released_ = 0;  // actions of frames <= released_ have been delivered
  std::multimap<int, Action> script_;
  std::vector<InputEvent> pending_;
  std::vector<Pad> pads_;
  std::vector<std::uint32_t> lastFrame_;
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
// decimal code 1-255); 0 when the name is unknown.
int ScriptKeyCode(const std::string& name);
