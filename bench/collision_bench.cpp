// Collision work of one busy play tick, against layers written as a busy
// frame's draw phase writes them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/collision.h"
#include "engine/display.h"
#include "engine/image.h"
#include "engine/platform/virtual_platform.h"

namespace {

struct Scene {
  VirtualPlatform platform;
  TImage* level = nullptr;
  TImage* block = nullptr;
  TImage* rock = nullptr;
  struct Spot {
    float x, y;
  };
  std::vector<Spot> blocks, rocks, shots, bonuses, bouncers;
  std::vector<float> rockScales;
  Spot player{480, 446};
  float scrollX = -160;

  Scene() {
    SetPlatform(&platform);
    OpenDisplay(kDisplayWidth, kDisplayHeight, 16, 50, 0);
    std::mt19937 rng(7);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };

    // The level image, 480 x 240, drawn at scale 2: a solid frame one grid
    // cell thick and a few dozen ledges; black (transparent) elsewhere.
    std::vector<std::uint32_t> px(480 * 240, 0);
    auto fill = [&](int x0, int y0, int x1, int y1) {
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) px[y * 480 + x] = 0xFF808080u;
    };
    fill(0, 0, 480, 8);
    fill(0, 232, 480, 240);
    fill(0, 0, 16, 240);
    fill(464, 0, 480, 240);
    for (int i = 0; i < 30; ++i) {
      const int col = static_cast<int>(uniform(2, 26)), row = static_cast<int>(uniform(4, 28));
      fill(col * 16, row * 8, (col + static_cast<int>(uniform(2, 6))) * 16, row * 8 + 8);
    }
    level = ImageFromPixels(px.data(), 480, 240, true, 480, 240, 0, 1, 0);

    std::vector<std::uint32_t> blockPx(32 * 16, 0xFFC0C0C0u);
    block = ImageFromPixels(blockPx.data(), 32, 16, true, 32, 16, 0, 1, 0);
    SetSpriteHandle(block, 16, 8);

    // A rock: a disc in a 128 x 128 frame, centred handle.
    std::vector<std::uint32_t> rockPx(128 * 128, 0);
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x)
        if (std::hypot(x - 63.5, y - 63.5) < 60) rockPx[y * 128 + x] = 0xFF996633u;
    rock = ImageFromPixels(rockPx.data(), 128, 128, true, 128, 128, 0, 1, 0);
    SetSpriteHandle(rock, 64, 64);

    for (int i = 0; i < 100; ++i) blocks.push_back({std::floor(uniform(1, 30)) * 32 - 16, std::floor(uniform(1, 30)) * 16 - 8});
    const float scales[] = {1.0f, 0.8f, 0.55f, 0.3f};
    for (int i = 0; i < 15; ++i) {
      rocks.push_back({uniform(80, 880), uniform(60, 400)});
      rockScales.push_back(scales[i % 4]);
    }
    for (int i = 0; i < 30; ++i) shots.push_back({uniform(40, 920), uniform(40, 440)});
    for (int i = 0; i < 20; ++i) bonuses.push_back({uniform(40, 920), uniform(40, 440)});
    for (int i = 0; i < 4; ++i) bouncers.push_back({uniform(60, 900), uniform(60, 420)});
  }

  // The draw phase's writes: the level image and blocks into layer 1, rocks into layer 8.
  void WriteLayers() {
    ClearCollisionLayers(0);
    SetDrawOrigin(scrollX, 0);
    SetDrawScale(2, 2);
    CollideSprite(level, 0, 0, 0, 0, 1, nullptr);
    SetDrawScale(1, 1);
    for (Spot& b : blocks) CollideSprite(block, b.x, b.y, 0, 0, 1, &b);
    for (std::size_t i = 0; i < rocks.size(); ++i) {
      SetDrawScale(rockScales[i], rockScales[i]);
      CollideSprite(rock, std::trunc(rocks[i].x), std::trunc(rocks[i].y), 0, 0, 8, &rocks[i]);
    }
    SetDrawScale(1, 1);
  }

  // One tick's tests; returns the number of hits so nothing is optimised away.
  int Tick() {
    int hits = 0;
    auto box = [&](float x, float y, float w, float h, int mask) {
      hits += static_cast<int>(CollideRect(x, y, w, h, mask, 0, nullptr).size());
    };
    const float px = player.x, py = player.y;
    box(px - 20 + 5, py - 50, 40, 68, 1);  // walls
    box(px - 20 + 5, py - 52, 40, 68, 1);  // step up
    box(px - 20 + 5, py - 50 + 1, 40, 68, 1);  // landing
    box(px - 20 + 5, py - 50 + 1, 40, 70, 1);  // standing
    box(px - 20, py - 49, 40, 69, 1);      // jump
    box(px - 10, py - 40, 20, 30, 8);      // rock contact
    for (std::size_t i = 0; i < rocks.size(); ++i) {
      const float h = 60 * rockScales[i], d = 2 * h;
      box(std::trunc(rocks[i].x + h + 3), std::trunc(rocks[i].y - h), 1, d, 1);  // side probe
      box(std::trunc(rocks[i].x - h), std::trunc(rocks[i].y + h + 3), d, 1, 1);  // vertical probe
    }
    for (const Spot& s : shots) {
      box(std::trunc(s.x - 2), std::trunc(s.y - 2), 5, 5, 8);
      box(std::trunc(s.x - 2), std::trunc(s.y - 2), 5, 5, 1);
    }
    for (const Spot& b : bonuses) box(b.x - 14, b.y - 14 + 3, 28, 28, 1);
    for (const Spot& b : bouncers) box(b.x - 16 + 2, b.y - 16, 33, 33, 1);
    return hits;
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BusyTickCollision(benchmark::State& state) {
  Scene& scene = TheScene();
  scene.WriteLayers();
  SetDrawOrigin(scene.scrollX, 0);
  int hits = 0;
  for (auto _ : state) {
    hits = scene.Tick();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
}
BENCHMARK(BusyTickCollision)->Unit(benchmark::kMicrosecond);

// The draw phase's part: clearing the layers and writing the level, blocks and rocks.
void BusyFrameCollisionWrites(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) scene.WriteLayers();
}
BENCHMARK(BusyFrameCollisionWrites)->Unit(benchmark::kMicrosecond);

}  // namespace
