// The SSE2 pixel pipelines against the scalar reference arithmetic, on random
// premultiplied pixels and coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "engine/pixel_ops.h"
#include "engine/shade.h"

namespace {

std::uint32_t RandomPremultiplied(std::mt19937& rng) {
  const std::uint32_t a = rng() % 4 == 0 ? (rng() % 2) * 255 : rng() % 256;
  auto ch = [&] { return a == 0 ? 0u : rng() % (a + 1); };
  return (a << 24) | (ch() << 16) | (ch() << 8) | ch();
}

// A texture with a repeated border of two texels, as images keep them.
struct BorderedTexture {
  int w, h, pitch;
  std::vector<std::uint32_t> store;
  shade::Texture t;
  // sparse: most texels fully transparent, as in the light map.
  BorderedTexture(int w_, int h_, std::mt19937& rng, bool sparse = false) : w(w_), h(h_), pitch(w_ + 4) {
    std::vector<std::uint32_t> inner(static_cast<std::size_t>(w) * h);
    for (auto& p : inner) p = sparse && rng() % 16 != 0 ? 0 : RandomPremultiplied(rng);
    store.resize(static_cast<std::size_t>(pitch) * (h + 4));
    for (int y = -2; y < h + 2; ++y) {
      for (int x = -2; x < w + 2; ++x) {
        store[(y + 2) * pitch + x + 2] = inner[std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1)];
      }
    }
    t = {store.data() + 2 * pitch + 2, w, h, pitch, 2};
  }
  std::uint32_t At(int x, int y) const { return t.pixels[std::clamp(y, 0, h - 1) * pitch + std::clamp(x, 0, w - 1)]; }
  std::uint32_t Reference(std::int32_t u, std::int32_t v) const {
    u -= 0x8000;
    v -= 0x8000;
    const int x = u >> 16, y = v >> 16;
    const std::uint32_t fx = (static_cast<std::uint32_t>(u) >> 8) & 0xFF, fy = (static_cast<std::uint32_t>(v) >> 8) & 0xFF;
    return px::Bilinear(At(x, y), At(x + 1, y), At(x, y + 1), At(x + 1, y + 1), fx, fy);
  }
};

// What the memory past a run holds, to show that nothing was written there.
constexpr std::uint32_t kPastTheRun = 0xA5A5A5A5u;

// Runs check with the SSE2 paths and then with the AVX2 ones (where the
// processor has them), leaving AVX2 in use as it is by default.
void ForEachVectorWidth(const std::function<void()>& check) {
  const bool wide = shade::UseWiderVectors(true);
  for (bool avx2 : {false, true}) {
    if (avx2 && !wide) {
      std::printf("no AVX2 on this processor: only the SSE2 paths checked\n");
      continue;
    }
    SCOPED_TRACE(avx2 ? "AVX2" : "SSE2");
    ASSERT_EQ(shade::UseWiderVectors(avx2), avx2);
    check();
    if (::testing::Test::HasFatalFailure()) break;
  }
  shade::UseWiderVectors(true);
}

TEST(Shade, BilinearSamplersMatchTheReferenceEverywhereIncludingEdges) {
  ForEachVectorWidth([] {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 600; ++trial) {
      BorderedTexture tex(1 + rng() % 40, 1 + rng() % 40, rng);
      const int n = 1 + rng() % shade::kChunk;
      // Start anywhere within half a texel outside the texture; steps up to two texels.
      const std::int32_t u = static_cast<std::int32_t>(rng() % ((tex.w + 1) << 16)) - 0x8000;
      const std::int32_t v = static_cast<std::int32_t>(rng() % ((tex.h + 1) << 16)) - 0x8000;
      std::int32_t du = static_cast<std::int32_t>(rng() % 0x40000) - 0x20000;
      std::int32_t dv = static_cast<std::int32_t>(rng() % 0x40000) - 0x20000;
      // Room past the run that no sampler may write (the last pixels are
      // stored under a lane mask).
      std::vector<std::uint32_t> out(n + 8, kPastTheRun), rowOut(n + 8, kPastTheRun);
      shade::SampleBilinear(out.data(), n, u, v, du, dv, tex.t);
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(out[i], tex.Reference(u + i * du, v + i * dv)) << "trial " << trial << " pixel " << i;
      }
      du = std::clamp(du, -0x10000, 0x10000);
      shade::SampleBilinearRow(rowOut.data(), n, u, v, du, tex.t);
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(rowOut[i], tex.Reference(u + i * du, v)) << "row trial " << trial << " pixel " << i;
      }
      for (int i = n; i < n + 8; ++i) {
        ASSERT_EQ(out[i], kPastTheRun) << "trial " << trial;
        ASSERT_EQ(rowOut[i], kPastTheRun) << "row trial " << trial;
      }
    }
  });
}

// Nearest sampling, whose whole-texel and half-texel steps along a row take
// short cuts, against picking texel (u >> 16, v >> 16) pixel by pixel: every
// run length up to a chunk, starts anywhere within a texel, steps one way and
// the other, with and without clamping.
TEST(Shade, NearestSamplerMatchesPickingEachTexel) {
  std::mt19937 rng(5);
  BorderedTexture tex(70, 9, rng);
  const std::int32_t steps[] = {0x8000, 0x10000, 0x7FFF, 0x8001, 0xFFFF, 0x4000, 0x18000, -0x8000, -0x10000, 0};
  for (std::int32_t du : steps) {
    for (int n = 1; n <= shade::kChunk; ++n) {
      for (std::int32_t frac : {0, 0x1, 0x7FFF, 0x8000, 0xC000, 0xFFFF}) {
        const std::int32_t v = (3 << 16) + 0x4000;
        // Starts so that the whole run stays inside the texture.
        const std::int64_t span = static_cast<std::int64_t>(n - 1) * du;
        const std::int64_t lowest = std::min<std::int64_t>(0, span);
        const std::int32_t u = static_cast<std::int32_t>((((-lowest) >> 16) + 1) << 16) + frac;
        if (u + span >= (static_cast<std::int64_t>(tex.w) << 16)) continue;
        std::vector<std::uint32_t> out(n), clamped(n);
        shade::SampleNearest(out.data(), n, u, v, du, 0, tex.t, false);
        shade::SampleNearest(clamped.data(), n, u, v, du, 0, tex.t, true);
        for (int i = 0; i < n; ++i) {
          const std::uint32_t expected = tex.At((u + i * du) >> 16, v >> 16);
          ASSERT_EQ(out[i], expected) << "du " << du << " n " << n << " frac " << frac << " pixel " << i;
          ASSERT_EQ(clamped[i], expected) << "clamped, du " << du << " n " << n << " pixel " << i;
        }
      }
    }
  }
}

// The row sampler says when a run came out fully transparent (its caller then
// skips compositing it): never when a pixel is not, and for dark stretches of a
// sparse texture, magnified as the light map is.
TEST(Shade, RowSamplerReportsOnlyRunsThatAreFullyTransparent) {
  std::mt19937 rng(13);
  int dark = 0;
  for (int trial = 0; trial < 400; ++trial) {
    BorderedTexture tex(1 + rng() % 20, 1 + rng() % 12, rng, true);
    const int n = 1 + rng() % shade::kChunk;
    const std::int32_t u = static_cast<std::int32_t>(rng() % ((tex.w + 1) << 16)) - 0x8000;
    const std::int32_t v = static_cast<std::int32_t>(rng() % ((tex.h + 1) << 16)) - 0x8000;
    const std::int32_t du = static_cast<std::int32_t>(rng() % 0x20000) - 0x10000;
    std::vector<std::uint32_t> out(n, 0xDEADBEEFu);
    const bool any = shade::SampleBilinearRow(out.data(), n, u, v, du, tex.t);
    for (int i = 0; i < n; ++i) ASSERT_EQ(out[i], tex.Reference(u + i * du, v)) << "trial " << trial << " pixel " << i;
    if (!any) {
      ++dark;
      ASSERT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint32_t p) { return p == 0; })) << "trial " << trial;
    }
  }
  EXPECT_GT(dark, 20);
}

void CheckModulationAndCompositing();

// Both vector widths (AVX2 where the processor has it, and SSE2) against the
// reference: every run length up to a chunk and beyond (odd ones leave tails
// for the narrower path), with runs of fully opaque and fully clear pixels
// (the fast paths), placed so that some groups of eight are wholly one kind
// and others mixed.
TEST(Shade, ModulationAndCompositingMatchTheReference) { ForEachVectorWidth(CheckModulationAndCompositing); }

void CheckModulationAndCompositing() {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 600; ++trial) {
    const int n = 1 + trial % (shade::kChunk + 13);
    std::vector<std::uint32_t> src(n), dst(n);
    for (auto& p : src) p = RandomPremultiplied(rng);
    for (auto& p : dst) p = 0xFF000000u | (rng() & 0xFFFFFFu);
    // Runs of fully opaque and fully clear pixels take the fast paths.
    const int from = static_cast<int>(rng() % 9), to = std::min(n, from + static_cast<int>(rng() % 24));
    if (trial % 3 == 0) std::fill(src.begin() + std::min(from, n), src.begin() + to, 0xFF123456u);
    if (trial % 3 == 1) std::fill(src.begin() + std::min(from, n), src.begin() + to, 0u);

    const std::uint32_t a = rng() % 256;
    const px::Modulator m{a, px::Mul255(rng() % 256, a), px::Mul255(rng() % 256, a), px::Mul255(rng() % 256, a)};
    // Each run is followed by pixels it must leave alone: its last pixels are
    // read and written under a lane mask.
    std::vector<std::uint32_t> modulated = src;
    modulated.resize(n + 8, kPastTheRun);
    shade::Modulate(modulated.data(), n, m);
    for (int i = 0; i < n; ++i) ASSERT_EQ(modulated[i], m.Apply(src[i])) << i;

    std::vector<std::uint32_t> source = src, alpha = dst, add = dst;
    source.resize(n + 8, 0xFF00FF00u);
    alpha.resize(n + 8, kPastTheRun);
    add.resize(n + 8, kPastTheRun);
    shade::CompositeAlpha(alpha.data(), source.data(), n);
    shade::CompositeAdd(add.data(), source.data(), n);
    for (int i = n; i < n + 8; ++i) {
      ASSERT_EQ(modulated[i], kPastTheRun) << i;
      ASSERT_EQ(alpha[i], kPastTheRun) << i;
      ASSERT_EQ(add[i], kPastTheRun) << i;
    }
    for (int i = 0; i < n; ++i) {
      const std::uint32_t sa = px::Alpha(src[i]);
      const std::uint32_t wantAlpha = sa == 255 ? src[i] : sa == 0 ? dst[i] : px::BlendAlpha(src[i], dst[i]);
      ASSERT_EQ(alpha[i], wantAlpha) << i;
      ASSERT_EQ(add[i], src[i] == 0 ? dst[i] : px::BlendAdd(src[i], dst[i])) << i;
    }
  }
}

TEST(Shade, ScalarReferenceArithmetic) {
  // Saturating add per channel, alpha forced opaque.
  EXPECT_EQ(px::BlendAdd(0x80F01040u, 0xFF20A030u), 0xFFFFB070u);
  // Half-transparent white over black: half grey.
  EXPECT_EQ(px::BlendAlpha(0x80808080u, 0xFF000000u), 0xFF808080u);
  EXPECT_EQ(px::Premultiply(0x80FF8000u), 0x80804000u);
  EXPECT_EQ(px::Unpremultiply(0x80804000u), 0xFF8000u);
  EXPECT_EQ(px::Lerp(0x00000000u, 0xFFFFFFFFu, 128), 0x7F7F7F7Fu);
  EXPECT_EQ(px::Mul255(255, 255), 255u);
  EXPECT_EQ(px::Mul255(255, 0), 0u);
  EXPECT_EQ(px::Mul255(128, 255), 128u);
}

}  // namespace
