#include "engine/shade.h"

#include <algorithm>

#include "engine/shade_paths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace shade {

namespace {

bool& UseAvx2() {
  static bool on = avx2::Available();
  return on;
}

}  // namespace

namespace {

// Nearest samples along a row at half a texel per pixel, u >= 0: pixel i takes
// texel (u + i / 2) >> 16, so texels come in pairs, the first of them alone
// when u lies in the second half of its texel.
void SampleNearestDoubled(std::uint32_t* out, int n, std::int32_t u, const std::uint32_t* row) {
  const std::uint32_t* texel = row + (u >> 16);
  int i = 0;
  if ((u & 0xFFFF) >= 0x8000 && n > 0) out[i++] = *texel++;
#if defined(__SSE2__)
  for (; i + 8 <= n; i += 8, texel += 4) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texel));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi32(t, t));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_unpackhi_epi32(t, t));
  }
#endif
  for (; i + 2 <= n; i += 2) out[i] = out[i + 1] = *texel++;
  if (i < n) out[i] = *texel;
}

}  // namespace

void SampleNearest(std::uint32_t* out, int n, std::int32_t u, std::int32_t v, std::int32_t du, std::int32_t dv,
                   const Texture& t, bool clamp) {
  if (!clamp && dv == 0) {
    const std::uint32_t* row = t.pixels + (v >> 16) * t.pitch;
    if (du == 0x10000) {  // one to one: the texels as they are
      std::copy(row + (u >> 16), row + (u >> 16) + n, out);
      return;
    }
    if (du == 0x8000) {  // twice as large (the play-field): each texel twice
      SampleNearestDoubled(out, n, u, row);
      return;
    }
    int i = 0;
    for (; i + 4 <= n; i += 4, u += 4 * du) {
      out[i] = row[u >> 16];
      out[i + 1] = row[(u + du) >> 16];
      out[i + 2] = row[(u + 2 * du) >> 16];
      out[i + 3] = row[(u + 3 * du) >> 16];
    }
    for (; i < n; ++i, u += du) out[i] = row[u >> 16];
    return;
  }
  const std::int32_t umax = t.w - 1, vmax = t.h - 1;
  for (int i = 0; i < n; ++i, u += du, v += dv) {
    std::int32_t x = u >> 16, y = v >> 16;
    if (clamp) {
      x = std::clamp(x, 0, umax);
      y = std::clamp(y, 0, vmax);
    }
    out[i] = t.pixels[y * t.pitch + x];
  }
}

namespace {

// The scalar reference: tails of the SSE2 loops, and everything without SSE2.
void CompositeAlphaScalar(std::uint32_t* dst, const std::uint32_t* src, int n) {
  for (int i = 0; i < n; ++i) {
    const std::uint32_t a = px::Alpha(src[i]);
    if (a == 255) {
      dst[i] = src[i];
    } else if (a != 0) {
      dst[i] = px::BlendAlpha(src[i], dst[i]);
    }
  }
}

void CompositeAddScalar(std::uint32_t* dst, const std::uint32_t* src, int n) {
  for (int i = 0; i < n; ++i) {
    if (src[i] != 0) dst[i] = px::BlendAdd(src[i], dst[i]);
  }
}

void ModulateScalar(std::uint32_t* p, int n, const px::Modulator& m) {
  for (int i = 0; i < n; ++i) p[i] = m.Apply(p[i]);
}

}  // namespace

#if defined(__SSE2__)

namespace {

inline __m128i PairWeights(std::uint32_t f) { return weights::kTables.pair[f]; }

// Two adjacent pixels [a, b] (low 64 bits) blended as a + (b - a) * f / 256:
// the result sits in the low four 16-bit lanes.
inline __m128i LerpPair16(__m128i pair8, __m128i weights) {
  const __m128i w = _mm_mullo_epi16(_mm_unpacklo_epi8(pair8, _mm_setzero_si128()), weights);
  return _mm_srli_epi16(_mm_add_epi16(w, _mm_srli_si128(w, 8)), 8);
}

// Rows blended lane by lane: (a * (256 - f) + b * f) >> 8 over eight 16-bit lanes.
inline __m128i LerpRows16(__m128i a16, __m128i b16, std::uint32_t f) {
  const __m128i wa = weights::kTables.splat[256 - f];
  const __m128i wb = weights::kTables.splat[f];
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a16, wa), _mm_mullo_epi16(b16, wb)), 8);
}

inline __m128i LoadPair(const std::uint32_t* row, std::int32_t xa, std::int32_t xb) {
  if (xb == xa + 1) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + xa));
  return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(row[xa])), _mm_cvtsi32_si128(static_cast<int>(row[xb])));
}

}  // namespace

// One bilinear sample from the 2 x 2 texels at the top-left (u >> 16, v >> 16),
// all readable: the pixel's channels in the low four 16-bit lanes.
inline __m128i BilinearInside16(const Texture& t, std::int32_t u, std::int32_t v) {
  const __m128i zero = _mm_setzero_si128();
  const std::uint32_t* p = t.pixels + (v >> 16) * t.pitch + (u >> 16);
  const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + t.pitch)), zero);
  const __m128i columns = LerpRows16(top, bottom, (static_cast<std::uint32_t>(v) >> 8) & 0xFF);
  const __m128i w = _mm_mullo_epi16(columns, PairWeights((static_cast<std::uint32_t>(u) >> 8) & 0xFF));
  return _mm_srli_epi16(_mm_add_epi16(w, _mm_srli_si128(w, 8)), 8);
}

void SampleBilinear(std::uint32_t* out, int n, std::int32_t u, std::int32_t v, std::int32_t du, std::int32_t dv,
                    const Texture& t) {
  u -= 0x8000;
  v -= 0x8000;
  const std::int32_t umax = t.w - 1, vmax = t.h - 1;
  // When the whole run's 2 x 2 neighbourhoods lie inside the texture and its
  // repeated border (the run is linear, so checking its ends suffices), the
  // border gives the clamped texels without clamping.
  const std::int64_t uEnd = u + static_cast<std::int64_t>(n - 1) * du;
  const std::int64_t vEnd = v + static_cast<std::int64_t>(n - 1) * dv;
  const std::int64_t uLow = -(static_cast<std::int64_t>(t.border) << 16);
  const std::int64_t vLow = uLow;
  const std::int64_t uHigh = static_cast<std::int64_t>(umax + t.border) << 16;
  const std::int64_t vHigh = static_cast<std::int64_t>(vmax + t.border) << 16;
  if (u >= uLow && v >= vLow && uEnd >= uLow && vEnd >= vLow && u < uHigh && uEnd < uHigh && v < vHigh &&
      vEnd < vHigh) {
    if (UseAvx2()) {
      avx2::SampleBilinearInside(out, n, u, v, du, dv, t);
      return;
    }
    int i = 0;
    for (; i + 2 <= n; i += 2, u += 2 * du, v += 2 * dv) {
      const __m128i a = BilinearInside16(t, u, v), b = BilinearInside16(t, u + du, v + dv);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(_mm_unpacklo_epi64(a, b), a));
    }
    if (i < n) out[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(BilinearInside16(t, u, v), _mm_setzero_si128())));
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < n; ++i, u += du, v += dv) {
    const std::int32_t x0 = u >> 16, y0 = v >> 16;
    const std::uint32_t fx = (static_cast<std::uint32_t>(u) >> 8) & 0xFF;
    const std::uint32_t fy = (static_cast<std::uint32_t>(v) >> 8) & 0xFF;
    const std::int32_t xa = std::clamp(x0, 0, umax), xb = std::clamp(x0 + 1, 0, umax);
    const std::int32_t ya = std::clamp(y0, 0, vmax), yb = std::clamp(y0 + 1, 0, vmax);
    const __m128i top = _mm_unpacklo_epi8(LoadPair(t.pixels + ya * t.pitch, xa, xb), zero);
    const __m128i bottom = _mm_unpacklo_epi8(LoadPair(t.pixels + yb * t.pitch, xa, xb), zero);
    const __m128i columns = LerpRows16(top, bottom, fy);  // [left, right]
    const __m128i w = _mm_mullo_epi16(columns, PairWeights(fx));
    const __m128i pixel = _mm_srli_epi16(_mm_add_epi16(w, _mm_srli_si128(w, 8)), 8);
    out[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(pixel, zero)));
  }
}

bool SampleBilinearRow(std::uint32_t* out, int n, std::int32_t u, std::int32_t v, std::int32_t du, const Texture& t) {
  u -= 0x8000;
  v -= 0x8000;
  const std::int32_t umax = t.w - 1, vmax = t.h - 1;
  const std::int32_t y0 = v >> 16;
  const std::uint32_t fy = (static_cast<std::uint32_t>(v) >> 8) & 0xFF;
  const std::uint32_t* ra = t.pixels + std::clamp(y0, 0, vmax) * t.pitch;
  const std::uint32_t* rb = t.pixels + std::clamp(y0 + 1, 0, vmax) * t.pitch;

  // The rows blended once for every texel the run touches (edges repeated).
  const std::int32_t uLast = u + (n - 1) * du;
  const std::int32_t first = std::min(u, uLast) >> 16;
  const std::int32_t count = (std::max(u, uLast) >> 16) - first + 2;
  // Room for eight entries past the pairs: the AVX2 weighing loads eight at a
  // time from the lowest texel a group of pixels takes.
  alignas(16) std::uint32_t row[kChunk + 16];
  const __m128i zero = _mm_setzero_si128();
  __m128i any = zero;
  std::int32_t k = 0;
  for (; k < count; k += 2) {
    const std::int32_t xa = std::clamp(first + k, 0, umax), xb = std::clamp(first + k + 1, 0, umax);
    const __m128i a = _mm_unpacklo_epi8(LoadPair(ra, xa, xb), zero);
    const __m128i b = _mm_unpacklo_epi8(LoadPair(rb, xa, xb), zero);
    const __m128i blended = _mm_packus_epi16(LerpRows16(a, b, fy), zero);
    any = _mm_or_si128(any, blended);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row + k), blended);
  }
  // Loaded with their neighbours but never weighed: set, so nothing reads
  // memory that was never written.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(row + k), zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(row + k + 4), zero);
  // Every pixel weighs texels of these blended rows: all zero, all pixels are.
  // (A dark stretch of the light map, drawn over the whole screen, is common.)
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) {
    std::fill(out, out + n, 0u);
    return false;
  }

  // Two pixels at a time: each pixel's pair of texels weighted, halves summed.
  auto weighted = [&](std::int32_t uu) {
    const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + ((uu >> 16) - first)));
    return _mm_mullo_epi16(_mm_unpacklo_epi8(pair, zero), PairWeights((static_cast<std::uint32_t>(uu) >> 8) & 0xFF));
  };
  if (UseAvx2()) {
    avx2::WeighRow(out, n, u, du, row, first);
    return true;
  }
  int i = 0;
  for (; i + 2 <= n; i += 2, u += 2 * du) {
    const __m128i a = weighted(u), b = weighted(u + du);
    const __m128i sum = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)), 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(sum, zero));
  }
  if (i < n) {
    const std::uint32_t fx = (static_cast<std::uint32_t>(u) >> 8) & 0xFF;
    const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + ((u >> 16) - first)));
    out[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(LerpPair16(pair, PairWeights(fx)), zero)));
  }
  return true;
}

void Modulate(std::uint32_t* p, int n, const px::Modulator& m) {
  if (UseAvx2()) {
    avx2::Modulate(p, n, m);
    return;
  }
  // Channel order in memory is b, g, r, a.
  const __m128i f = _mm_set_epi16(static_cast<short>(m.fa), static_cast<short>(m.fr), static_cast<short>(m.fg),
                                  static_cast<short>(m.fb), static_cast<short>(m.fa), static_cast<short>(m.fr),
                                  static_cast<short>(m.fg), static_cast<short>(m.fb));
  const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(128);
  auto mul255 = [&](__m128i x) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, f), round);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i lo = mul255(_mm_unpacklo_epi8(s, zero)), hi = mul255(_mm_unpackhi_epi8(s, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_packus_epi16(lo, hi));
  }
  ModulateScalar(p + i, n - i, m);
}

void CompositeAlpha(std::uint32_t* dst, const std::uint32_t* src, int n) {
  if (UseAvx2()) {
    avx2::CompositeAlpha(dst, src, n);
    return;
  }
  const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i k256 = _mm_set1_epi32(256);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i alphas = _mm_srli_epi32(s, 24);
    const int solid = _mm_movemask_epi8(_mm_cmpeq_epi32(alphas, _mm_set1_epi32(255)));
    if (solid == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, zero)) == 0xFFFF) continue;
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    // (256 - a) in both 16-bit halves of each pixel's 32-bit lane.
    __m128i inv = _mm_sub_epi32(k256, alphas);
    inv = _mm_or_si128(inv, _mm_slli_epi32(inv, 16));
    const __m128i wlo = _mm_unpacklo_epi32(inv, inv), whi = _mm_unpackhi_epi32(inv, inv);
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), wlo), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), whi), 8);
    const __m128i faded = _mm_packus_epi16(lo, hi);
    // Premultiplied colour plus faded destination never exceeds 255 per channel.
    const __m128i sum = _mm_add_epi8(_mm_andnot_si128(opaque, s), _mm_andnot_si128(opaque, faded));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(sum, opaque));
  }
  CompositeAlphaScalar(dst + i, src + i, n - i);
}

void CompositeAdd(std::uint32_t* dst, const std::uint32_t* src, int n) {
  if (UseAvx2()) {
    avx2::CompositeAdd(dst, src, n);
    return;
  }
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_adds_epu8(s, d), opaque));
  }
  CompositeAddScalar(dst + i, src + i, n - i);
}

#else  // no SSE2: the scalar reference

void SampleBilinear(std::uint32_t* out, int n, std::int32_t u, std::int32_t v, std::int32_t du, std::int32_t dv,
                    const Texture& t) {
  u -= 0x8000;
  v -= 0x8000;
  const std::int32_t umax = t.w - 1, vmax = t.h - 1;
  for (int i = 0; i < n; ++i, u += du, v += dv) {
    const std::int32_t x0 = u >> 16, y0 = v >> 16;
    const std::uint32_t fx = (static_cast<std::uint32_t>(u) >> 8) & 0xFF;
    const std::uint32_t fy = (static_cast<std::uint32_t>(v) >> 8) & 0xFF;
    const std::int32_t xa = std::clamp(x0, 0, umax), xb = std::clamp(x0 + 1, 0, umax);
    const std::uint32_t* ra = t.pixels + std::clamp(y0, 0, vmax) * t.pitch;
    const std::uint32_t* rb = t.pixels + std::clamp(y0 + 1, 0, vmax) * t.pitch;
    out[i] = px::Bilinear(ra[xa], ra[xb], rb[xa], rb[xb], fx, fy);
  }
}

bool SampleBilinearRow(std::uint32_t* out, int n, std::int32_t u, std::int32_t v, std::int32_t du, const Texture& t) {
  SampleBilinear(out, n, u, v, du, 0, t);
  return std::any_of(out, out + n, [](std::uint32_t p) { return p != 0; });
}

void Modulate(std::uint32_t* p, int n, const px::Modulator& m) { ModulateScalar(p, n, m); }
void CompositeAlpha(std::uint32_t* dst, const std::uint32_t* src, int n) { CompositeAlphaScalar(dst, src, n); }
void CompositeAdd(std::uint32_t* dst, const std::uint32_t* src, int n) { CompositeAddScalar(dst, src, n); }

#endif

bool UseWiderVectors(bool on) {
#if defined(__SSE2__)
  UseAvx2() = on && avx2::Available();
  return UseAvx2();
#else
  (void)on;
  return false;
#endif
}

void CompositeMultiply(std::uint32_t* dst, const std::uint32_t* src, int n) {
  for (int i = 0; i < n; ++i) dst[i] = px::BlendMultiply(src[i], dst[i]);
}

}  // namespace shade
