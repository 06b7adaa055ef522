// The AVX2 paths of the pixel pipelines (engine-internal: shade.cpp chooses
// them at run time). Each takes a whole run: groups of eight pixels (four for
// the bilinear sampler), the last group under a lane mask.
#pragma once

#include <cstdint>

#include "engine/pixel_ops.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace shade::weights {

// Weight vectors, looked up rather than built per pixel: Splat(f) holds f in
// every 16-bit lane; PairWeights(f) holds (256 - f) for the four channels of
// the first pixel of a pair and f for the second.
struct WeightTables {
  __m128i splat[257];
  __m128i pair[256];
  WeightTables() {
    for (int f = 0; f <= 256; ++f) splat[f] = _mm_set1_epi16(static_cast<short>(f));
    for (int f = 0; f < 256; ++f) pair[f] = _mm_unpacklo_epi64(splat[256 - f], splat[f]);
  }
};
inline const WeightTables kTables;

}  // namespace shade::weights
#endif

namespace shade {
struct Texture;
}

namespace shade::avx2 {

// Whether the processor has AVX2.
bool Available();
void Modulate(std::uint32_t* p, int n, const px::Modulator& m);
void CompositeAlpha(std::uint32_t* dst, const std::uint32_t* src, int n);
void CompositeAdd(std::uint32_t* dst, const std::uint32_t* src, int n);
// Bilinear samples whose 2 x 2 texels are all readable (u, v already less half
// a texel).
void SampleBilinearInside(std::uint32_t* out, int n, std::int32_t u, std::int32_t v, std::int32_t du, std::int32_t dv,
                          const Texture& t);
// The row sampler's weighing: pixel i of the run takes the texel pair at
// row[(u + i * du) >> 16 - first]; |du| is at most a texel, and row has eight
// readable entries past the last pair it uses.
void WeighRow(std::uint32_t* out, int n, std::int32_t u, std::int32_t du, const std::uint32_t* row, std::int32_t first);

}  // namespace shade::avx2
