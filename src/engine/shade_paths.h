// The AVX2 paths of the pixel pipelines (engine-internal: shade.cpp chooses
// them at run time). Each handles the leading whole groups of eight pixels of a
// run and returns how many pixels it did; the caller does the rest.
#pragma once

#include <cstdint>

#include "engine/pixel_ops.h"

namespace shade::avx2 {

// Whether the processor has AVX2.
bool Available();
int Modulate(std::uint32_t* p, int n, const px::Modulator& m);
int CompositeAlpha(std::uint32_t* dst, const std::uint32_t* src, int n);
int CompositeAdd(std::uint32_t* dst, const std::uint32_t* src, int n);

}  // namespace shade::avx2
