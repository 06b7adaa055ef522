// The rasteriser's pixel pipelines. A run of pixels is shaded in chunks: a
// sampler fetches premultiplied texels (nearest or bilinear), the drawing
// colour and alpha modulate them, and a compositor blends them into the back
// buffer. SSE2 does the arithmetic where available; every function gives
// exactly the results of the scalar reference in pixel_ops.h.
#pragma once

#include <cstdint>

#include "engine/pixel_ops.h"

namespace shade {

// Longest run a sampler fills at once.
inline constexpr int kChunk = 64;

struct Texture {
  const std::uint32_t* pixels;  // premultiplied texel (0, 0)
  int w, h, pitch;
  int border;  // texels beyond each edge that repeat the edge (readable)
};

// u, v: 16.16 texel coordinates of the first pixel's centre; du, dv: per pixel.
// The samplers step in 32 bits: the caller sees to it that u + k * du and
// v + k * dv for every k from 0 to n, less half a texel, and n * du and n * dv
// fit in an int32.
// Nearest: texel (u >> 16, v >> 16); clamp pulls coordinates into the texture.
void SampleNearest(std::uint32_t* out, int n, std::int32_t u, std::int32_t v, std::int32_t du, std::int32_t dv,
                   const Texture& t, bool clamp);
// Bilinear between the four texels around (u - 1/2, v - 1/2), clamped to the edges.
void SampleBilinear(std::uint32_t* out, int n, std::int32_t u, std::int32_t v, std::int32_t du, std::int32_t dv,
                    const Texture& t);
// The same for a run along one texture row (dv == 0) that steps at most one
// texel per pixel: the two rows are blended once per texel, not per pixel.
// Returns false when every pixel is 0 (fully transparent, nothing to composite).
bool SampleBilinearRow(std::uint32_t* out, int n, std::int32_t u, std::int32_t v, std::int32_t du, const Texture& t);

// Multiplies each channel c of every pixel by m's factor: c * f / 255, rounded.
void Modulate(std::uint32_t* p, int n, const px::Modulator& m);

// Blend n premultiplied source pixels into the (opaque) destination.
void CompositeAlpha(std::uint32_t* dst, const std::uint32_t* src, int n);
void CompositeAdd(std::uint32_t* dst, const std::uint32_t* src, int n);
void CompositeMultiply(std::uint32_t* dst, const std::uint32_t* src, int n);

// Modulation and the alpha and additive compositors take eight pixels at a time
// with AVX2 where the processor has it (chosen at start), else four with SSE2.
// Tests switch: on asks for AVX2 (given only where the processor has it), off
// for the SSE2 paths. Returns whether AVX2 is in use.
bool UseWiderVectors(bool on);

}  // namespace shade
