#include "engine/platform/sdl_platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Appends one Char event per code point of UTF-8 text that the game's 8-bit
// character set can hold (code points 1-255); others are dropped.
void AppendTypedText(const char* text, std::vector<InputEvent>& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    unsigned cp = 0;
    int extra = 0;
    if (*p < 0x80) {
      cp = *p;
    } else if ((*p & 0xE0) == 0xC0) {
      cp = *p & 0x1F;
      extra = 1;
    } else if ((*p & 0xF0) == 0xE0) {
      cp = *p & 0x0F;
      extra = 2;
    } else {
      cp = *p & 0x07;
      extra = 3;
    }
    ++p;
    for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) cp = (cp << 6) | (*p & 0x3F);
    if (cp >= 1 && cp <= 255) out.push_back({InputEventType::Char, static_cast<int>(cp)});
  }
}

float NormalisedAxis(int value, int minimum, int maximum) {
  return static_cast<float>(value - minimum) * 2.0f / static_cast<float>(maximum - minimum) - 1.0f;
}

int HatAngle(bool up, bool right, bool down, bool left) {
  const int h = (right ? 1 : 0) - (left ? 1 : 0);
  const int v = (down ? 1 : 0) - (up ? 1 : 0);
  static const int angles[3][3] = {// [v + 1][h + 1]
                                   {31500, 0, 4500},
                                   {27000, -1, 9000},
                                   {22500, 18000, 13500}};
  return angles[v + 1][h + 1];
}

bool JoysticksReady() {
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) return true;
  // Pads are polled devices: their readings stay true while another window has
  // the focus (otherwise SDL freezes them, and a button held at that moment
  // would read as held until the focus returns).
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// The sound libraries print their own complaints to the terminal (a machine
// without a sound card gets a screenful); the game says what matters in its
// own words. OpenAL's log level is only set when the user has not set it.
void QuietSoundLibraries() {
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  // The library stays loaded, so that the handler stays in place for SDL and
  // OpenAL, which load the same library.
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (alsa == nullptr) return;
  auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (setHandler != nullptr) setHandler(&IgnoreAlsaMessage);
}

// The X library and the display of a window on an X server, or null (for
// another video system). SDL has loaded the library already; this only finds
// it, and the caller closes the handle.
void* X11Of(SDL_Window* window, Display*& display) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return nullptr;
  display = wm.info.x11.display;
  return dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
}

// True when the window's X server offers no direct rendering (neither DRI3 nor
// DRI2, as on a virtual X server). OpenGL there is a software rasteriser that
// costs far more memory (a whole compiler is loaded) and time than handing our
// finished frames to the X server as they are.
bool WithoutDirectRendering(SDL_Window* window) {
  Display* display = nullptr;
  void* x11 = X11Of(window, display);
  if (x11 == nullptr) return false;
  using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
  const auto query = reinterpret_cast<QueryExtension>(dlsym(x11, "XQueryExtension"));
  bool without = false;
  if (query != nullptr) {
    int opcode = 0, event = 0, error = 0;
    without = !query(display, "DRI3", &opcode, &event, &error) && !query(display, "DRI2", &opcode, &event, &error);
  }
  dlclose(x11);
  return without;
}

// True when the window is on an X server with no window manager running (none
// has announced itself on the root window). Asking such a server for full
// screen does nothing, and SDL waits a tenth of a second for the change that
// never comes; the window is put over the desktop by hand anyway.
bool OnBareXServer(SDL_Window* window) {
  Display* display = nullptr;
  void* x11 = X11Of(window, display);
  if (x11 == nullptr) return false;
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using GetProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                              unsigned long*, unsigned char**);
  using Free = int (*)(void*);
  const auto intern = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
  const auto get = reinterpret_cast<GetProperty>(dlsym(x11, "XGetWindowProperty"));
  const auto release = reinterpret_cast<Free>(dlsym(x11, "XFree"));
  bool bare = false;
  if (intern != nullptr && get != nullptr && release != nullptr) {
    const Atom check = intern(display, "_NET_SUPPORTING_WM_CHECK", True);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // No such atom at all: no window manager ever ran on this server.
    bare = check == 0 || (get(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                              &items, &after, &data) == Success &&
                          items == 0);
    if (data != nullptr) release(data);
  }
  dlclose(x11);
  return bare;
}

}  // namespace

SdlPlatform::SdlPlatform() { QuietSoundLibraries(); }

SdlPlatform::~SdlPlatform() {
  CloseAudio();
  for (OpenPad& p : pads_) {
    if (p.controller) SDL_GameControllerClose(p.controller);
    else if (p.joystick) SDL_JoystickClose(p.joystick);
  }
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

std::uint32_t SdlPlatform::Millis() { return SDL_GetTicks(); }

void SdlPlatform::Sleep(std::uint32_t ms) { SDL_Delay(ms); }

bool SdlPlatform::OpenDisplay(int width, int height, bool fullscreen) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "zorbex: cannot open a display: %s\n", SDL_GetError());
    return false;
  }
  // With no screen SDL falls back to drivers that show nothing; those are only
  // for tests that ask for them by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* requested = SDL_getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
      (requested == nullptr || SDL_strcasecmp(requested, driver) != 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    std::fprintf(stderr, "zorbex: cannot open a display: no screen to show the game on (is DISPLAY set?)\n");
    return false;
  }
  width_ = width;
  height_ = height;
  fullscreen_ = fullscreen;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  window_ = SDL_CreateWindow("Zorbex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (window_ != nullptr) {
    // A renderer the user chose by SDL's own setting is left to SDL. Without
    // direct rendering the frame is scaled by us straight into the window's
    // pixels: SDL's software renderer would clear the whole window and stretch
    // the frame pixel by pixel on every present.
    if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr && WithoutDirectRendering(window_)) {
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      toSurface_ = SDL_GetWindowSurface(window_) != nullptr;
      if (!toSurface_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!toSurface_ && renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!toSurface_ && renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer_ != nullptr) {
    SDL_RendererInfo info;
    softwareRenderer_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    SDL_RenderSetLogicalSize(renderer_, width, height);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  }
  if (texture_ == nullptr && !toSurface_) {
    std::fprintf(stderr, "zorbex: cannot open a display: %s\n", SDL_GetError());
    return false;
  }
  bareX_ = window_ != nullptr && OnBareXServer(window_);
  PlaceWindow();
  SDL_ShowWindow(window_);
  UpdateScaling();
  return true;
}

// A window manager makes a full-screen window cover the desktop; without one
// (a bare X server) the window keeps whatever size and place it has while the
// renderer already draws for the whole desktop, and only part of the frame
// would show. So the window is first put over the desktop by hand. A window is
// the largest whole multiple of the display that fits, centred.
void SdlPlatform::PlaceWindow() {
  SDL_Rect desk{0, 0, width_, height_};
  const int index = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &desk) != 0) desk = {0, 0, width_, height_};
  if (fullscreen_) {
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowSize(window_, desk.w, desk.h);
    SDL_SetWindowPosition(window_, desk.x, desk.y);
    if (!bareX_) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowBordered(window_, SDL_TRUE);
    const int scale = std::max(1, std::min((desk.w - 64) / width_, (desk.h - 96) / height_));
    SDL_SetWindowSize(window_, width_ * scale, height_ * scale);
    SDL_SetWindowPosition(window_, desk.x + (desk.w - width_ * scale) / 2, desk.y + (desk.h - height_ * scale) / 2);
    SDL_SetWindowResizable(window_, SDL_TRUE);
  }
}

// Integer scaling keeps the pixels crisp, but only where the window holds at
// least one whole copy of the display; otherwise the display is scaled down.
void SdlPlatform::UpdateScaling() {
  surfaceStale_ = true;
  if (toSurface_) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    LayOut(w, h);  // for the pointer until the next present lays out the window's pixels
    return;
  }
  if (renderer_ == nullptr) return;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  outputW_ = w;
  outputH_ = h;
  SDL_RenderSetIntegerScale(renderer_, (w >= width_ && h >= height_) ? SDL_TRUE : SDL_FALSE);
}

void SdlPlatform::ToggleFullscreen() {
  if (window_ == nullptr) return;
  fullscreen_ = !fullscreen_;
  PlaceWindow();
  UpdateScaling();
}

void SdlPlatform::LayOut(int w, int h) {
  const int whole = std::min(w / width_, h / height_);
  if (whole >= 1) {
    scale_ = whole;
    fineScale_ = static_cast<float>(whole);
    viewW_ = width_ * whole;
    viewH_ = height_ * whole;
  } else {
    // Smaller than the display: scaled down to fit, keeping its shape.
    scale_ = 0;
    fineScale_ = std::min(static_cast<float>(w) / static_cast<float>(width_), static_cast<float>(h) / static_cast<float>(height_));
    viewW_ = std::min(w, static_cast<int>(std::floor(static_cast<float>(width_) * fineScale_)));
    viewH_ = std::min(h, static_cast<int>(std::floor(static_cast<float>(height_) * fineScale_)));
  }
  viewX_ = (w - viewW_) / 2;
  viewY_ = (h - viewH_) / 2;
}

namespace {

// Copies a row of n pixels into dst with each pixel repeated k times. The
// window's pixels are only handed on to the X server, never read here: where
// the row is aligned, streaming stores write them past the cache, which keeps
// the frame being drawn there and spares reading each line in before writing.
void WidenRow(const std::uint32_t* src, int n, int k, std::uint32_t* dst) {
  int i = 0;
#if defined(__SSE2__)
  auto widen = [&](auto store) {
    if (k == 1) {
      for (; i + 4 <= n; i += 4) store(dst + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    } else if (k == 2) {
      for (; i + 4 <= n; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        store(dst + 2 * i, _mm_unpacklo_epi32(p, p));
        store(dst + 2 * i + 4, _mm_unpackhi_epi32(p, p));
      }
    }
  };
  if (reinterpret_cast<std::uintptr_t>(dst) % 16 == 0) {
    widen([](std::uint32_t* to, __m128i v) { _mm_stream_si128(reinterpret_cast<__m128i*>(to), v); });
  } else {
    widen([](std::uint32_t* to, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v); });
  }
#endif
  for (; i < n; ++i) {
    for (int j = 0; j < k; ++j) dst[i * k + j] = src[i];
  }
}

}  // namespace

void SdlPlatform::PresentToSurface(const std::uint32_t* argb) {
  SDL_Surface* s = SDL_GetWindowSurface(window_);  // made anew by SDL after a resize
  if (s == nullptr) return;
  const bool whole = surfaceStale_ || s->w != outputW_ || s->h != outputH_;
  if (whole) {
    outputW_ = s->w;
    outputH_ = s->h;
    LayOut(s->w, s->h);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    surfaceStale_ = false;
  }
  SDL_Rect view{viewX_, viewY_, viewW_, viewH_};
  const std::uint32_t format = s->format->format;
  if (scale_ >= 1 && (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888)) {
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
    auto* base = static_cast<std::uint8_t*>(s->pixels) + static_cast<std::size_t>(viewY_) * s->pitch +
                 static_cast<std::size_t>(viewX_) * 4;
    // Each row widened afresh for every window row it covers: copying the
    // first would read back what the streaming stores just sent past the cache.
    for (int y = 0; y < height_; ++y) {
      for (int r = 0; r < scale_; ++r) {
        auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::size_t>(y * scale_ + r) * s->pitch);
        WidenRow(argb + static_cast<std::size_t>(y) * width_, width_, scale_, row);
      }
    }
#if defined(__SSE2__)
    _mm_sfence();  // the streamed pixels in memory before the server is told to read them
#endif
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  } else {
    // Scaled down, or pixels of another kind: SDL converts and stretches.
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(argb), width_, height_, 32,
                                                            width_ * 4, SDL_PIXELFORMAT_ARGB8888);
    if (frame == nullptr) return;
    SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
    SDL_BlitScaled(frame, nullptr, s, &view);
    SDL_FreeSurface(frame);
  }
  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else {
    SDL_UpdateWindowSurfaceRects(window_, &view, 1);
  }
}

void SdlPlatform::Present(const std::uint32_t* argb, int width, int height) {
  if (width != width_ || height != height_) return;
  if (toSurface_) {
    PresentToSurface(argb);
    return;
  }
  if (texture_ == nullptr) return;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  if (w != outputW_ || h != outputH_) UpdateScaling();  // the window was resized
  SDL_UpdateTexture(texture_, nullptr, argb, width * 4);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

bool SdlPlatform::SetRetraceSync(bool on) {
  if (toSurface_) return !on;  // the window's pixels are sent when ready: no retrace to wait for
  if (renderer_ == nullptr || (on && softwareRenderer_)) return false;
  return SDL_RenderSetVSync(renderer_, on ? 1 : 0) == 0;
}

int SdlPlatform::DisplayRefreshHz() {
  if (window_ == nullptr) return 0;
  SDL_DisplayMode mode;
  const int index = SDL_GetWindowDisplayIndex(window_);
  return SDL_GetDesktopDisplayMode(index < 0 ? 0 : index, &mode) == 0 ? mode.refresh_rate : 0;
}

void SdlPlatform::Translate(const SDL_Event& e, std::vector<InputEvent>& out) {
  switch (e.type) {
    case SDL_KEYDOWN: {
      const SDL_Scancode sc = e.key.keysym.scancode;
      const bool isReturn = sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
      if (isReturn && (e.key.keysym.mod & KMOD_ALT)) {
        // Alt+Return toggles full screen; its Return belongs to us, not the game.
        if (!e.key.repeat) ToggleFullscreen();
        swallowReturnUp_ = true;
        return;
      }
      // Control characters that a text-input event never carries.
      static const struct { SDL_Scancode sc; int ch; } controls[] = {
          {SDL_SCANCODE_RETURN, 13}, {SDL_SCANCODE_KP_ENTER, 13}, {SDL_SCANCODE_BACKSPACE, 8},
          {SDL_SCANCODE_TAB, 9},     {SDL_SCANCODE_ESCAPE, 27}};
      if (!e.key.repeat) {
        const int code = GameKeyCodeFromSdl(sc, e.key.keysym.sym);
        if (code != 0) out.push_back({InputEventType::KeyDown, code});
      }
      for (const auto& c : controls) {
        if (c.sc == sc) out.push_back({InputEventType::Char, c.ch});
      }
      return;
    }
    case SDL_KEYUP: {
      const SDL_Scancode sc = e.key.keysym.scancode;
      if (swallowReturnUp_ && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER)) {
        swallowReturnUp_ = false;
        return;
      }
      const int code = GameKeyCodeFromSdl(sc, e.key.keysym.sym);
      if (code != 0) out.push_back({InputEventType::KeyUp, code});
      return;
    }
    case SDL_TEXTINPUT:
      AppendTypedText(e.text.text, out);
      return;
    case SDL_MOUSEMOTION: {
      int x = e.motion.x, y = e.motion.y;
      if (toSurface_) {
        // Window pixels to display pixels (the renderer does this itself).
        x = static_cast<int>(std::floor(static_cast<float>(x - viewX_) / fineScale_));
        y = static_cast<int>(std::floor(static_cast<float>(y - viewY_) / fineScale_));
      }
      // Positions over the letterbox bars lie outside the display: keep the last one inside.
      if (x >= 0 && y >= 0 && x < width_ && y < height_) out.push_back({InputEventType::MouseMove, 0, x, y});
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int button = 0;
      if (e.button.button == SDL_BUTTON_LEFT) button = 1;
      if (e.button.button == SDL_BUTTON_RIGHT) button = 2;
      if (e.button.button == SDL_BUTTON_MIDDLE) button = 3;
      if (button != 0) {
        out.push_back({e.type == SDL_MOUSEBUTTONDOWN ? InputEventType::MouseDown : InputEventType::MouseUp, button});
      }
      return;
    }
    case SDL_MOUSEWHEEL:
      out.push_back({InputEventType::MouseWheel, e.wheel.y});
      return;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) out.push_back({InputEventType::FocusLost});
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) out.push_back({InputEventType::FocusGained});
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) UpdateScaling();
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) surfaceStale_ = true;
      return;
    case SDL_QUIT:
      out.push_back({InputEventType::Quit});
      return;
    default:
      return;
  }
}

void SdlPlatform::PollEvents(std::vector<InputEvent>& out) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) Translate(e, out);
}

void SdlPlatform::WaitForEvent(int timeoutMs) { SDL_WaitEventTimeout(nullptr, timeoutMs); }

void SdlPlatform::SetPointerVisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void SdlPlatform::WarpPointer(int x, int y) {
  if (window_ != nullptr && toSurface_) {
    SDL_WarpMouseInWindow(window_, viewX_ + static_cast<int>(static_cast<float>(x) * fineScale_),
                          viewY_ + static_cast<int>(static_cast<float>(y) * fineScale_));
    return;
  }
  if (window_ == nullptr || renderer_ == nullptr) return;
  int wx = 0, wy = 0;
  SDL_RenderLogicalToWindow(renderer_, static_cast<float>(x), static_cast<float>(y), &wx, &wy);
  SDL_WarpMouseInWindow(window_, wx, wy);
}

int SdlPlatform::JoystickIdCount() {
  if (!JoysticksReady()) return 0;
  SDL_PumpEvents();  // notices pads plugged in since the last look
  const int n = SDL_NumJoysticks();
  return n < 0 ? 0 : n;
}

SdlPlatform::OpenPad* SdlPlatform::PadFor(int deviceIndex) {
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  if (id < 0) return nullptr;
  for (OpenPad& p : pads_) {
    if (p.instanceId == id) return &p;
  }
  OpenPad pad;
  pad.instanceId = id;
  if (SDL_IsGameController(deviceIndex)) {
    pad.controller = SDL_GameControllerOpen(deviceIndex);
    if (pad.controller) pad.joystick = SDL_GameControllerGetJoystick(pad.controller);
  }
  if (pad.joystick == nullptr) pad.joystick = SDL_JoystickOpen(deviceIndex);
  if (pad.joystick == nullptr) return nullptr;
  pads_.push_back(pad);
  return &pads_.back();
}

bool SdlPlatform::ReadJoystick(int id, JoyReading& out) {
  // Pads can be read before the game ever counts them (a joypad scheme loaded
  // from the controls file), so the subsystem starts here as well.
  if (!JoysticksReady() || id < 0 || id >= SDL_NumJoysticks()) return false;
  OpenPad* pad = PadFor(id);
  if (pad == nullptr || !SDL_JoystickGetAttached(pad->joystick)) return false;
  SDL_JoystickUpdate();
  JoyReading r;
  if (pad->controller != nullptr) {
    // A known game controller: left stick X/Y, right stick R (horizontal) and
    // Z (vertical), triggers U/V, so the default control settings just work.
    static const SDL_GameControllerAxis axes[6] = {
        SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,       SDL_CONTROLLER_AXIS_RIGHTY,
        SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
    for (int i = 0; i < 6; ++i) {
      r.axis[i] = NormalisedAxis(SDL_GameControllerGetAxis(pad->controller, axes[i]), -32768, 32767);
    }
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < 32; ++b) {
      if (b >= SDL_CONTROLLER_BUTTON_DPAD_UP && b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT) continue;
      if (SDL_GameControllerGetButton(pad->controller, static_cast<SDL_GameControllerButton>(b))) r.buttons |= 1u << b;
    }
    auto held = [&](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad->controller, b) != 0; };
    r.hat = HatAngle(held(SDL_CONTROLLER_BUTTON_DPAD_UP), held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
                     held(SDL_CONTROLLER_BUTTON_DPAD_DOWN), held(SDL_CONTROLLER_BUTTON_DPAD_LEFT));
  } else {
    const int axes = SDL_JoystickNumAxes(pad->joystick);
    for (int i = 0; i < 6 && i < axes; ++i) {
      r.axis[i] = NormalisedAxis(SDL_JoystickGetAxis(pad->joystick, i), -32768, 32767);
    }
    const int buttons = SDL_JoystickNumButtons(pad->joystick);
    for (int b = 0; b < buttons && b < 32; ++b) {
      if (SDL_JoystickGetButton(pad->joystick, b)) r.buttons |= 1u << b;
    }
    if (SDL_JoystickNumHats(pad->joystick) > 0) {
      const Uint8 h = SDL_JoystickGetHat(pad->joystick, 0);
      r.hat = HatAngle(h & SDL_HAT_UP, h & SDL_HAT_RIGHT, h & SDL_HAT_DOWN, h & SDL_HAT_LEFT);
    }
  }
  out = r;
  return true;
}

bool SdlPlatform::OpenAudio(int sampleRate, int bufferFrames, AudioPullFn pull, void* user) {
  if (audioDevice_ != 0 || pull == nullptr) return false;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  audioPull_ = pull;
  audioUser_ = user;
  SDL_AudioSpec want{};
  want.freq = sampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(bufferFrames);
  want.userdata = this;
  want.callback = [](void* self, Uint8* stream, int len) {
    auto* p = static_cast<SdlPlatform*>(self);
    p->audioPull_(p->audioUser_, reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
  };
  SDL_AudioSpec have{};
  audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (audioDevice_ == 0) {
    audioPull_ = nullptr;
    return false;
  }
  SDL_PauseAudioDevice(audioDevice_, 0);
  return true;
}

void SdlPlatform::CloseAudio() {
  if (audioDevice_ != 0) {
    SDL_CloseAudioDevice(audioDevice_);
    audioDevice_ = 0;
  }
  audioPull_ = nullptr;
  audioUser_ = nullptr;
}
