// The platform seam: the only door from the engine to the operating system.
//
// SdlPlatform is the shipped implementation; VirtualPlatform runs the game
// headless with a virtual clock, scripted input and captured frames and audio.
#pragma once

#include <cstdint>
#include <vector>

enum class InputEventType : std::uint8_t {
  KeyDown,      // code = game key code (1..255)
  KeyUp,        // code = game key code
  Char,         // code = typed character (1..255)
  MouseMove,    // x, y = pointer in 640 x 480 display pixels
  MouseDown,    // code = button 1 left, 2 right, 3 middle
  MouseUp,      // code = button
  MouseWheel,   // code = steps, positive away from the user
  FocusLost,
  FocusGained,
  Quit,         // the window was closed
};

struct InputEvent {
  InputEventType type;
  int code = 0;
  int x = 0;
  int y = 0;
};

// One reading of a joystick, already normalised.
struct JoyReading {
  float axis[6] = {0, 0, 0, 0, 0, 0};  // X, Y, Z, R, U, V in -1..1
  int hat = -1;                        // hundredths of a degree clockwise from up; -1 centred
  std::uint32_t buttons = 0;           // bit b = button b held
};

// Fills frames stereo frames (interleaved left, right floats in -1..1).
using AudioPullFn = void (*)(void* user, float* stereo, int frames);

class Platform {
 public:
  virtual ~Platform() = default;

  // Wall clock in milliseconds from an arbitrary start; wraps around. Also
  // read by the audio output thread, so it must be safe to call from there.
  virtual std::uint32_t Millis() = 0;
  // The same clock for the sound drivers (a new voice's settling wait, the
  // silent driver's sound lengths), from any thread. Kept apart from Millis so
  // that the game's own readings, which a recording keeps for its replay, are
  // the same whichever driver plays.
  virtual std::uint32_t AudioMillis() { return Millis(); }
  virtual void Sleep(std::uint32_t ms) = 0;

  // Opens the display: width x height logical pixels, full screen when asked.
  // Returns false (after printing why) when there is no display to open.
  virtual bool OpenDisplay(int width, int height, bool fullscreen) = 0;
  // Shows a finished frame of 0xAARRGGBB pixels (alpha ignored), row pitch = width.
  virtual void Present(const std::uint32_t* argb, int width, int height) = 0;
  // Asks that Present wait for the vertical retrace; false when the display cannot.
  virtual bool SetRetraceSync(bool on) = 0;
  // The refresh rate the display reports, in hertz; 0 when it reports none.
  virtual int DisplayRefreshHz() { return 0; }

  // Appends every pending event to out; never blocks.
  virtual void PollEvents(std::vector<InputEvent>& out) = 0;
  // Blocks until an event is pending or timeoutMs milliseconds have passed.
  virtual void WaitForEvent(int timeoutMs) = 0;

  virtual void SetPointerVisible(bool visible) = 0;
  virtual void WarpPointer(int x, int y) = 0;

  // Number of joystick identifiers the system has now (hot-plugging included).
  virtual int JoystickIdCount() = 0;
  // Reads joystick identifier id; false when it cannot be read.
  virtual bool ReadJoystick(int id, JoyReading& out) = 0;

  // Starts an audio output that pulls stereo float frames from pull on the
  // platform's audio thread (or, virtually, as the clock advances). Returns
  // false when no output can be opened. Only one output is open at a time.
  virtual bool OpenAudio(int sampleRate, int bufferFrames, AudioPullFn pull, void* user) = 0;
  virtual void CloseAudio() = 0;
  // False on a platform whose audio must all pass through OpenAudio (the virtual
  // platform, which captures it): drivers that talk to the system's own sound
  // library directly must then decline.
  virtual bool SystemAudioAllowed() { return true; }
};

// The platform the engine talks to. The program installs one before any engine call.
Platform* GetPlatform();
void SetPlatform(Platform* platform);
