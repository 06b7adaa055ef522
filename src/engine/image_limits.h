// The largest images the engine makes or decodes; anything larger (a tampered
// file, a wild size) gives a null image instead.
#pragma once

#include <cstdint>

// A side of at most kMaxImageSide pixels, at most kMaxImageFrames frames, and
// at most kMaxImagePixels pixels in all frames together (64 MiB).
inline constexpr int kMaxImageSide = 16384;
inline constexpr int kMaxImageFrames = 65536;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 24;
