// Drawing benchmarks: the busiest play frame, the same frame through SDL2's own
// software renderer as a peer, and full-screen fills per pixel.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/font.h"
#include "engine/image.h"
#include "engine/platform/virtual_platform.h"

namespace {

// Procedural stand-ins with the catalogue's sizes and realistic transparency.
struct Sheet {
  // Pixel (x, y) sits at px[y * w + x], so px holds w * h ARGB values row by row.
  int w, h;
  std::vector<std::uint32_t> px;
};

// An opaque 400 x 224 gradient: alpha is always 0xFF, red follows (x * 3 + y) & 0x3F, green
// follows y & 0x7F, and blue is fixed at 0x40.
Sheet Backdrop() {
  Sheet s{400, 224, std::vector<std::uint32_t>(400 * 224)};
  for (int y = 0; y < s.h; ++y) {
    for (int x = 0; x < s.w; ++x) s.px[y * s.w + x] = 0xFF000000u | ((x * 3 + y) & 0x3F) << 16 | (y & 0x7F) << 8 | 0x40;
  }
  return s;
}

Sheet Level() {  // walls and platforms opaque, open space black
  Sheet s{480, 240, std::vector<std::uint32_t>(480 * 240)};
  for (int y = 0; y < s.h; ++y) {
    for (int x = 0; x < s.w; ++x) {
      // Solid means a 16-pixel wall at each side, an 8-pixel band at top and bottom, and ledges on
      // every sixth 8-pixel row cut into 40-pixel runs with every third run open. For example, y =
      // 24 gives row 3, a ledge row, but x = 50 gives run 1, which stays open.
      const bool solid = x < 16 || x >= 464 || y < 8 || y >= 232 || ((y / 8) % 6 == 3 && ((x / 40) % 3) != 1);
      // Open space is opaque black, not alpha 0. The wall colour's blue varies by (x ^ y) & 0x1F,
      // so 0x90 rises at most to 0xAF and never carries into green.
      s.px[y * s.w + x] = solid ? 0xFF306090u + ((x ^ y) & 0x1F) : 0xFF000000u;
    }
  }
  return s;
}

Sheet Disc(int size, std::uint32_t rgb, bool soft) {
  Sheet s{size, size, std::vector<std::uint32_t>(size * size)};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // This is the pixel centre's distance from the disc centre over the radius. For size 64,
      // pixel (0, 31) gives about 31.5 / 32 = 0.985, which is outside the hard disc's 0.9 cut.
      const float r = std::hypot(x + 0.5f - size / 2.0f, y + 0.5f - size / 2.0f) / (size / 2.0f);
      std::uint32_t a = r < 0.9f ? 255 : 0;
      // A soft disc fades linearly: alpha is about 249 at the centre pixel and 0 from r = 1
      // outward.
      if (soft) a = static_cast<std::uint32_t>(std::max(0.0f, 1 - r) * 255);
      s.px[y * size + x] = (a << 24) | rgb;
    }
  }
  return s;
}

struct Scene {
  TImage* backdrop;
  TImage* level;
  TImage* rock;
  TImage* head;
  TImage* legs;
  TImage* shot;
  TImage* spark;
  TImage* light;
  std::vector<std::uint32_t> lightPx;
};

// The `made` flag makes this setup run only once. It selects the platform and opens the display
// before any image is made.
Scene& TheScene() {
  static VirtualPlatform platform;
  static Scene scene;
  static bool made = false;
  if (!made) {
    made = true;
    SetPlatform(&platform);
    OpenDisplay(kDisplayWidth, kDisplayHeight, 16, 50, 0);
    Sheet b = Backdrop(), l = Level();
    scene.backdrop = ImageFromPixels(b.px.data(), b.w, b.h, false, b.w, b.h, 0, 1, IMG_MASKED);
    scene.level = ImageFromPixels(l.px.data(), l.w, l.h, false, l.w, l.h, 0, 1, IMG_MASKED);
    // Auto-centred handles cover only the rock, head, legs and shot. They are switched off before
    // the light and before FullScreen's image.
    SetAutoCentreHandles(1);
    Sheet r = Disc(128, 0x806040, false), h = Disc(64, 0x40C0FF, false), s = Disc(64, 0xFFE060, true);
    scene.rock = ImageFromPixels(r.px.data(), 128, 128, true, 128, 128, 0, 1, IMG_DEFAULT);
    scene.head = ImageFromPixels(h.px.data(), 64, 64, true, 64, 64, 0, 1, IMG_DEFAULT);
    scene.legs = ImageFromPixels(h.px.data(), 64, 34, true, 64, 34, 0, 1, IMG_DEFAULT);
    scene.shot = ImageFromPixels(s.px.data(), 64, 64, true, 64, 64, 0, 1, IMG_DEFAULT);
    // Sparks reuse the shot's soft disc. The frame tints it and draws it additively.
    scene.spark = scene.shot;
    SetAutoCentreHandles(0);
    scene.light = CreateBlankSprite(100, 50, 1, IMG_DEFAULT);
    TPixmap* p = LockSpritePixels(scene.light, 0, 0, 1);
    for (int y = 0; y < 50; ++y) {
      // Alpha is (x * y) % 200, so it runs 0 to 199. For example, x = 20 and y = 15 give 300 % 200
      // = 100.
      for (int x = 0; x < 100; ++x) WritePixelAt(p, x, y, static_cast<std::uint32_t>((x * y) % 200) << 24 | 0xFFA060u);
    }
  }
  return scene;
}

// The busy frame's layers, in drawing order; a benchmark of each alone shows
// where the frame's time goes.
enum BusyLayer { kClear, kBackdrop, kLevel, kRocks, kPlayer, kShots, kSparks, kLight, kText, kBusyLayers };
// Indexed by BusyLayer, so the names must stay in the enum's order.
const char* const kLayerNames[kBusyLayers] = {"clear", "backdrop", "level", "rocks", "player",
                                              "shots", "sparks",   "light", "text"};

// The whole frame, or only one of its layers (with the drawing state the
// whole frame gives it).
void DrawBusyFrame(Scene& s, int frameNo, int only = -1) {
  // With only >= 0, just that layer's draw calls run, but every state setter outside the layer
  // loops still runs.
  auto want = [&](BusyLayer layer) { return only < 0 || only == layer; };
  if (want(kClear)) ClearFrame();
  SetBlendMode(BLEND_ALPHA);
  SetDrawColour(255, 255, 255);
  SetDrawAlpha(1);
  SetDrawRotation(0);
  SetDrawScale(2, 2);
  SetDrawOrigin(0, 0);
  if (want(kBackdrop)) DrawImageFrame(s.backdrop, -80, 0, 0);
  SetDrawOrigin(-160, 0);
  if (want(kLevel)) DrawImageFrame(s.level, 0, 0, 0);
  // want() in the loop condition skips the rocks' own scale and rotation changes. The resets after
  // the loop keep later layers the same either way.
  for (int i = 0; i < 15 && want(kRocks); ++i) {
    // Scales cycle over i % 4 as 0.3, 0.533, 0.767 and 1.0.
    const float scale = 0.3f + 0.7f * static_cast<float>(i % 4) / 3.0f;
    SetDrawScale(scale, scale);
    // The angle moves 7 per frame, and each rock is offset 24 from the one before.
    SetDrawRotation(static_cast<float>(frameNo * 7 + i * 24));
    // For example, i = 12 gives x = 200 + 636 % 600 = 236 and y = 60 + 1164 % 360 = 144.
    DrawImageFrame(s.rock, static_cast<float>(200 + (i * 53) % 600), static_cast<float>(60 + (i * 97) % 360), 0);
  }
  SetDrawRotation(0);
  SetDrawScale(1, 1);
  if (want(kPlayer)) {
    DrawImageFrame(s.legs, 480, 440, 0);
    DrawImageFrame(s.head, 480, 400, 0);
  }
  for (int i = 0; i < 30 && want(kShots); ++i) {
    SetDrawRotation(static_cast<float>(i * 12));
    // Half scale makes the 64-pixel shot 32 across, the size the SDL peer copies.
    SetDrawScale(0.5f, 0.5f);
    DrawImageFrame(s.shot, static_cast<float>(170 + i * 21), static_cast<float>(100 + (i * 37) % 300), 0);
  }
  // Additive blending stays on from the sparks through the light and is restored to alpha
  // afterwards.
  SetBlendMode(BLEND_ADD);
  for (int i = 0; i < 60 && want(kSparks); ++i) {
    // Green reaches 128 + 2 * 59 = 246, so it stays within a byte.
    SetDrawColour(255, 128 + i * 2, 64);
    SetDrawScale(0.4f, 0.4f);
    SetDrawRotation(static_cast<float>(i * 6));
    DrawImageFrame(s.spark, static_cast<float>(170 + (i * 71) % 600), static_cast<float>(30 + (i * 43) % 420), 0);
  }
  SetDrawOrigin(0, 0);
  SetDrawRotation(0);
  // Scale 10 stretches the 100 x 50 light to 1000 x 500, matching the peer's light rectangle.
  SetDrawScale(10, 10);
  SetDrawColour(255, 255, 255);
  if (want(kLight)) DrawImageFrame(s.light, -160, 0, 0);
  SetBlendMode(BLEND_ALPHA);
  SetDrawScale(1, 1);
  if (want(kText)) DrawTextAt("SCORE 00012345   TIME 0:59   LEVEL 07   LIVES 3", 8, 4);
}

void BusyFrame(benchmark::State& state) {
  Scene& s = TheScene();
  int frame = 0;
  DrawBusyFrame(s, frame);  // builds the displayed copies and glyphs once
  for (auto _ : state) {
    DrawBusyFrame(s, ++frame);
    // Reading one back-buffer pixel keeps the drawing observable.
    benchmark::DoNotOptimize(BackBuffer()[1000]);
  }
}
BENCHMARK(BusyFrame)->Unit(benchmark::kMillisecond);

// One layer of the busy frame alone, drawn over what the whole frame left.
void BusyFrameLayer(benchmark::State& state) {
  Scene& s = TheScene();
  // The DenseRange below gives 0 to kBusyLayers - 1, so this index always falls inside
  // kLayerNames.
  const auto layer = static_cast<int>(state.range(0));
  state.SetLabel(kLayerNames[layer]);
  int frame = 0;
  // The whole frame is drawn once, so the lone layer draws over a full frame's pixels.
  DrawBusyFrame(s, frame);
  for (auto _ : state) {
    DrawBusyFrame(s, ++frame, layer);
    benchmark::DoNotOptimize(BackBuffer()[1000]);
  }
}
BENCHMARK(BusyFrameLayer)->DenseRange(0, kBusyLayers - 1)->Unit(benchmark::kMicrosecond);

// ---- The same draw list through SDL2's software renderer --------------------

struct SdlPeer {
  // The renderer draws into this 640 x 480 ARGB surface, and the textures belong to that renderer.
  SDL_Surface* target = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture *backdrop, *level, *rock, *head, *legs, *shot, *light, *glyph;
};

// Uploads h rows with a pitch of w * 4 bytes. Legs, at 64 x 34, take only the top 34 rows of the
// 64 x 64 head disc.
SDL_Texture* Texture(SDL_Renderer* r, const std::vector<std::uint32_t>& px, int w, int h, SDL_BlendMode mode) {
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
  SDL_UpdateTexture(t, nullptr, px.data(), w * 4);
  SDL_SetTextureBlendMode(t, mode);
  return t;
}

SdlPeer& ThePeer() {
  static SdlPeer p;
  // A null renderer marks that setup has not run yet.
  if (p.renderer == nullptr) {
    // The hint is set before the renderer and textures are made, so scaled copies are filtered
    // linearly.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    p.target = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_ARGB8888);
    p.renderer = SDL_CreateSoftwareRenderer(p.target);
    Sheet b = Backdrop(), l = Level(), r = Disc(128, 0x806040, false), h = Disc(64, 0x40C0FF, false),
          s = Disc(64, 0xFFE060, true), g = Disc(8, 0xFFFFFF, false);
    // Black pixels become 0, fully transparent under SDL_BLENDMODE_BLEND, where the engine's
    // images see opaque black.
    for (auto& v : b.px) v = (v & 0xFFFFFFu) == 0 ? 0 : v;
    for (auto& v : l.px) v = (v & 0xFFFFFFu) == 0 ? 0 : v;
    std::vector<std::uint32_t> light(100 * 50);
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 100; ++x) light[y * 100 + x] = static_cast<std::uint32_t>((x * y) % 200) << 24 | 0xFFA060u;
    }
    p.backdrop = Texture(p.renderer, b.px, 400, 224, SDL_BLENDMODE_BLEND);
    p.level = Texture(p.renderer, l.px, 480, 240, SDL_BLENDMODE_BLEND);
    p.rock = Texture(p.renderer, r.px, 128, 128, SDL_BLENDMODE_BLEND);
    p.head = Texture(p.renderer, h.px, 64, 64, SDL_BLENDMODE_BLEND);
    p.legs = Texture(p.renderer, h.px, 64, 34, SDL_BLENDMODE_BLEND);
    p.shot = Texture(p.renderer, s.px, 64, 64, SDL_BLENDMODE_BLEND);
    p.light = Texture(p.renderer, light, 100, 50, SDL_BLENDMODE_ADD);
    p.glyph = Texture(p.renderer, g.px, 8, 16, SDL_BLENDMODE_BLEND);
  }
  return p;
}

// Centres a w x h rectangle on (cx, cy) and rotates it by angle degrees about its centre.
void CopyEx(SDL_Renderer* r, SDL_Texture* t, float cx, float cy, float w, float h, double angle) {
  const SDL_FRect dst{cx - w / 2, cy - h / 2, w, h};
  SDL_RenderCopyExF(r, t, nullptr, &dst, angle, nullptr, SDL_FLIP_NONE);
}

void DrawPeerFrame(SdlPeer& p, int frameNo) {
  SDL_Renderer* r = p.renderer;
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  // These are the 400 x 224 backdrop and the 480 x 240 level doubled, both shifted 160 left like
  // the engine's origin.
  SDL_Rect back{-160, 0, 800, 448}, level{-160, 0, 960, 480};
  SDL_RenderCopy(r, p.backdrop, nullptr, &back);
  SDL_RenderCopy(r, p.level, nullptr, &level);
  for (int i = 0; i < 15; ++i) {
    const float scale = 0.3f + 0.7f * static_cast<float>(i % 4) / 3.0f;
    // Positions are the engine frame's own positions minus 160 (200 becomes 40, 480 becomes 320),
    // which stands in for SetDrawOrigin(-160, 0).
    CopyEx(r, p.rock, static_cast<float>(40 + (i * 53) % 600), static_cast<float>(60 + (i * 97) % 360), 128 * scale,
           128 * scale, frameNo * 7 + i * 24);
  }
  CopyEx(r, p.legs, 320, 440, 64, 34, 0);
  CopyEx(r, p.head, 320, 400, 64, 64, 0);
  for (int i = 0; i < 30; ++i) {
    CopyEx(r, p.shot, static_cast<float>(10 + i * 21), static_cast<float>(100 + (i * 37) % 300), 32, 32, i * 12);
  }
  // The shot texture is switched to additive and tinted for the sparks, then restored so the next
  // frame's shots blend normally.
  SDL_SetTextureBlendMode(p.shot, SDL_BLENDMODE_ADD);
  for (int i = 0; i < 60; ++i) {
    SDL_SetTextureColorMod(p.shot, 255, static_cast<Uint8>(128 + i * 2), 64);
    CopyEx(r, p.shot, static_cast<float>(10 + (i * 71) % 600), static_cast<float>(30 + (i * 43) % 420), 25.6f, 25.6f,
           i * 6);
  }
  SDL_SetTextureColorMod(p.shot, 255, 255, 255);
  SDL_SetTextureBlendMode(p.shot, SDL_BLENDMODE_BLEND);
  SDL_Rect light{-160, 0, 1000, 500};
  SDL_RenderCopy(r, p.light, nullptr, &light);
  for (int i = 0; i < 48; ++i) {
    // One 8 x 16 copy per 8-pixel character cell of the text line.
    SDL_Rect g{8 + i * 8, 4, 8, 16};
    SDL_RenderCopy(r, p.glyph, nullptr, &g);
  }
  // Flushing makes the renderer execute its queued copies now, so their rasterising falls inside
  // the timed loop.
  SDL_RenderFlush(r);
}

void BusyFrameSdlSoftwarePeer(benchmark::State& state) {
  SdlPeer& p = ThePeer();
  int frame = 0;
  DrawPeerFrame(p, frame);
  for (auto _ : state) {
    DrawPeerFrame(p, ++frame);
    benchmark::DoNotOptimize(static_cast<std::uint32_t*>(p.target->pixels)[1000]);
  }
}
BENCHMARK(BusyFrameSdlSoftwarePeer)->Unit(benchmark::kMillisecond);

// ---- Full-screen fills -------------------------------------------------------

void FullScreen(benchmark::State& state, int blend, bool filtered) {
  // Called only for its one-time setup of platform and display.
  TheScene();
  // A 320 x 240 image at scale 2 covers the display exactly.
  std::vector<std::uint32_t> px(320 * 240);
  // Alpha is i * 13 % 256, so it changes from pixel to pixel.
  for (int i = 0; i < 320 * 240; ++i) px[i] = static_cast<std::uint32_t>(i * 13 % 256) << 24 | 0x60A0E0u;
  SetAutoCentreHandles(0);
  TImage* img = ImageFromPixels(px.data(), 320, 240, true, 320, 240, 0, 1, filtered ? IMG_DEFAULT : IMG_MASKED);
  SetDrawOrigin(0, 0);
  SetDrawRotation(0);
  SetDrawScale(2, 2);
  SetDrawColour(255, 255, 255);
  SetDrawAlpha(1);
  SetBlendMode(blend);
  // One untimed draw comes first, as in BusyFrame.
  DrawImageFrame(img, 0, 0, 0);
  for (auto _ : state) {
    DrawImageFrame(img, 0, 0, 0);
    benchmark::DoNotOptimize(BackBuffer()[1000]);
  }
  // Pixels shaded per second of CPU time (the report prints it as, say, 1.2G/s).
  state.counters["pixels"] = benchmark::Counter(static_cast<double>(state.iterations()) * 640 * 480,
                                                benchmark::Counter::kIsRate);
}
// The additive fill uses IMG_DEFAULT, and the alpha fill below uses IMG_MASKED.
void FullScreenBilinearAdditive(benchmark::State& state) { FullScreen(state, BLEND_ADD, true); }
void FullScreenNearestAlpha(benchmark::State& state) { FullScreen(state, BLEND_ALPHA, false); }
BENCHMARK(FullScreenBilinearAdditive)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullScreenNearestAlpha)->Unit(benchmark::kMicrosecond);

}  // namespace
