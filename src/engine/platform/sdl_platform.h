// The shipped platform: an SDL2 window, its events, joysticks and audio device.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/platform/platform.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct _SDL_Joystick;
struct _SDL_GameController;

class SdlPlatform : public Platform {
 public:
  SdlPlatform();
  ~SdlPlatform() override;

  std::uint32_t Millis() override;
  void Sleep(std::uint32_t ms) override;
  bool OpenDisplay(int width, int height, bool fullscreen) override;
  void Present(const std::uint32_t* argb, int width, int height) override;
  bool SetRetraceSync(bool on) override;
  int DisplayRefreshHz() override;
  void PollEvents(std::vector<InputEvent>& out) override;
  void WaitForEvent(int timeoutMs) override;
  void SetPointerVisible(bool visible) override;
  void WarpPointer(int x, int y) override;
  int JoystickIdCount() override;
  bool ReadJoystick(int id, JoyReading& out) override;
  bool OpenAudio(int sampleRate, int bufferFrames, AudioPullFn pull, void* user) override;
  void CloseAudio() override;

  bool Fullscreen() const { return fullscreen_; }

 private:
  struct OpenPad {
    int instanceId = -1;
    _SDL_Joystick* joystick = nullptr;
    _SDL_GameController* controller = nullptr;
  };

  void ToggleFullscreen();
  // Puts the window where the mode wants it: over the whole desktop, or as a
  // whole multiple of the display centred on it.
  void PlaceWindow();
  void UpdateScaling();
  // Where the display lands in a window of w x h pixels: a whole multiple
  // where one fits, else scaled down; centred (as SDL's renderer places a
  // logical size).
  void LayOut(int w, int h);
  void PresentToSurface(const std::uint32_t* argb);
  void Translate(const union SDL_Event& e, std::vector<InputEvent>& out);
  OpenPad* PadFor(int deviceIndex);

  SDL_Window* window_ = nullptr;
  // Without direct rendering the frame goes into the window's own pixels,
  // scaled by us, and no renderer is made; else through the renderer.
  bool toSurface_ = false;
  SDL_Renderer* renderer_ = nullptr;
  bool softwareRenderer_ = false;  // draws into the window's own pixels: no retrace to wait for
  SDL_Texture* texture_ = nullptr;
  // The window-pixel path's layout: the display's place and size in the
  // window, its whole scale (0 when scaled down), and whether the window's
  // pixels must be cleared and sent whole (new size, exposed).
  int viewX_ = 0, viewY_ = 0, viewW_ = 0, viewH_ = 0, scale_ = 1;
  float fineScale_ = 1;
  bool surfaceStale_ = true;
  int width_ = 0;
  int height_ = 0;
  bool fullscreen_ = false;
  bool bareX_ = false;  // an X server without a window manager: full screen is placed by hand alone
  int outputW_ = 0, outputH_ = 0;  // the renderer's output size the scaling was chosen for
  bool swallowReturnUp_ = false;  // the Return of an Alt+Return toggle
  std::vector<OpenPad> pads_;
  std::uint32_t audioDevice_ = 0;
  AudioPullFn audioPull_ = nullptr;
  void* audioUser_ = nullptr;
};

// The game's key code (1-255) for an SDL key, or 0 when the game has none.
// Left/right Shift, Control and Alt get codes 160-165 of their own.
int GameKeyCodeFromSdl(int sdlScancode, int sdlKeycode);
