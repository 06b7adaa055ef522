// The compositors and the modulation eight pixels at a time with AVX2, the
// bilinear samplers four at a time, for processors that have it (shade.cpp
// chooses at run time). The arithmetic is the SSE2 paths' own, lane for lane,
// so the results are the same to the bit; the last pixels of a run go to the
// SSE2 paths.
#include "engine/shade_paths.h"

#include "engine/shade.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace shade::avx2 {

namespace {

// x * f / 255 rounded, in each 16-bit lane.
__attribute__((target("avx2"))) inline __m256i Mul255(__m256i x, __m256i f) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x, f), _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

}  // namespace

__attribute__((target("avx2"))) int Modulate(std::uint32_t* p, int n, const px::Modulator& m) {
  // Channel order in memory is b, g, r, a.
  const __m256i f = _mm256_set_epi16(
      static_cast<short>(m.fa), static_cast<short>(m.fr), static_cast<short>(m.fg), static_cast<short>(m.fb),
      static_cast<short>(m.fa), static_cast<short>(m.fr), static_cast<short>(m.fg), static_cast<short>(m.fb),
      static_cast<short>(m.fa), static_cast<short>(m.fr), static_cast<short>(m.fg), static_cast<short>(m.fb),
      static_cast<short>(m.fa), static_cast<short>(m.fr), static_cast<short>(m.fg), static_cast<short>(m.fb));
  const __m256i zero = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i lo = Mul255(_mm256_unpacklo_epi8(s, zero), f), hi = Mul255(_mm256_unpackhi_epi8(s, zero), f);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), _mm256_packus_epi16(lo, hi));
  }
  return i;
}

__attribute__((target("avx2"))) int CompositeAlpha(std::uint32_t* dst, const std::uint32_t* src, int n) {
  const __m256i zero = _mm256_setzero_si256(), opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i k256 = _mm256_set1_epi32(256), k255 = _mm256_set1_epi32(255);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i alphas = _mm256_srli_epi32(s, 24);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, k255)) == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
      continue;
    }
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, zero)) == -1) continue;
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    // (256 - a) in both 16-bit halves of each pixel's 32-bit lane; the unpacks
    // pair pixels within each 128-bit half, as they pair the colours below.
    __m256i inv = _mm256_sub_epi32(k256, alphas);
    inv = _mm256_or_si256(inv, _mm256_slli_epi32(inv, 16));
    const __m256i wlo = _mm256_unpacklo_epi32(inv, inv), whi = _mm256_unpackhi_epi32(inv, inv);
    const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), wlo), 8);
    const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), whi), 8);
    const __m256i faded = _mm256_packus_epi16(lo, hi);
    // Premultiplied colour plus faded destination never exceeds 255 per channel.
    const __m256i sum = _mm256_add_epi8(_mm256_andnot_si256(opaque, s), _mm256_andnot_si256(opaque, faded));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(sum, opaque));
  }
  return i;
}

__attribute__((target("avx2"))) int CompositeAdd(std::uint32_t* dst, const std::uint32_t* src, int n) {
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(_mm256_adds_epu8(s, d), opaque));
  }
  return i;
}

namespace {

// Two 128-bit halves as one: lo in the low half.
__attribute__((target("avx2"))) inline __m256i Join(__m128i lo, __m128i hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Two bilinear samples, pixel a in the low 128-bit half and b in the high one,
// each as the SSE2 path forms it: its channels in the low four 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i BilinearPair16(const Texture& t, std::int32_t ua, std::int32_t va,
                                                               std::int32_t ub, std::int32_t vb) {
  const __m256i zero = _mm256_setzero_si256();
  const std::uint32_t* pa = t.pixels + (va >> 16) * t.pitch + (ua >> 16);
  const std::uint32_t* pb = t.pixels + (vb >> 16) * t.pitch + (ub >> 16);
  auto load = [](const std::uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
  const __m256i top = _mm256_unpacklo_epi8(Join(load(pa), load(pb)), zero);
  const __m256i bottom = _mm256_unpacklo_epi8(Join(load(pa + t.pitch), load(pb + t.pitch)), zero);
  const std::uint32_t fya = (static_cast<std::uint32_t>(va) >> 8) & 0xFF, fyb = (static_cast<std::uint32_t>(vb) >> 8) & 0xFF;
  const std::uint32_t fxa = (static_cast<std::uint32_t>(ua) >> 8) & 0xFF, fxb = (static_cast<std::uint32_t>(ub) >> 8) & 0xFF;
  const auto& w = weights::kTables;
  const __m256i columns = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(top, Join(w.splat[256 - fya], w.splat[256 - fyb])),
                       _mm256_mullo_epi16(bottom, Join(w.splat[fya], w.splat[fyb]))),
      8);
  const __m256i weighted = _mm256_mullo_epi16(columns, Join(w.pair[fxa], w.pair[fxb]));
  return _mm256_srli_epi16(_mm256_add_epi16(weighted, _mm256_srli_si256(weighted, 8)), 8);
}

// Four pixels from two pairs ([p0 | p1] and [p2 | p3], each in the low four
// 16-bit lanes of its half) packed to bytes and stored in order.
__attribute__((target("avx2"))) inline void StoreFour(std::uint32_t* out, __m256i first, __m256i second) {
  const __m256i packed = _mm256_packus_epi16(_mm256_unpacklo_epi64(first, second), _mm256_setzero_si256());
  // Now p0, p2 in the low half and p1, p3 in the high one.
  const __m256i ordered = _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 3, 6, 7));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(ordered));
}

}  // namespace

__attribute__((target("avx2"))) int SampleBilinearInside(std::uint32_t* out, int n, std::int32_t u, std::int32_t v,
                                                         std::int32_t du, std::int32_t dv, const Texture& t) {
  int i = 0;
  for (; i + 4 <= n; i += 4, u += 4 * du, v += 4 * dv) {
    const __m256i a = BilinearPair16(t, u, v, u + du, v + dv);
    const __m256i b = BilinearPair16(t, u + 2 * du, v + 2 * dv, u + 3 * du, v + 3 * dv);
    StoreFour(out + i, a, b);
  }
  return i;
}

// Pixels a and b of a row run weighed from their texel pairs, a in the low
// half: each pixel in the low four 16-bit lanes of its half.
static __attribute__((target("avx2"))) inline __m256i WeighedPair16(const std::uint32_t* row, std::int32_t first,
                                                              std::int32_t ua, std::int32_t ub) {
  auto pair = [&](std::int32_t uu) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + ((uu >> 16) - first)));
  };
  const std::uint32_t fa = (static_cast<std::uint32_t>(ua) >> 8) & 0xFF, fb = (static_cast<std::uint32_t>(ub) >> 8) & 0xFF;
  const __m256i texels = _mm256_unpacklo_epi8(Join(pair(ua), pair(ub)), _mm256_setzero_si256());
  const __m256i weighted = _mm256_mullo_epi16(texels, Join(weights::kTables.pair[fa], weights::kTables.pair[fb]));
  return _mm256_srli_epi16(_mm256_add_epi16(weighted, _mm256_srli_si256(weighted, 8)), 8);
}

__attribute__((target("avx2"))) int WeighRow(std::uint32_t* out, int n, std::int32_t u, std::int32_t du,
                                             const std::uint32_t* row, std::int32_t first) {
  int i = 0;
  for (; i + 4 <= n; i += 4, u += 4 * du) {
    StoreFour(out + i, WeighedPair16(row, first, u, u + du), WeighedPair16(row, first, u + 2 * du, u + 3 * du));
  }
  return i;
}

bool Available() { return __builtin_cpu_supports("avx2"); }

}  // namespace shade::avx2

#else

namespace shade::avx2 {

int Modulate(std::uint32_t*, int, const px::Modulator&) { return 0; }
int CompositeAlpha(std::uint32_t*, const std::uint32_t*, int) { return 0; }
int CompositeAdd(std::uint32_t*, const std::uint32_t*, int) { return 0; }
int SampleBilinearInside(std::uint32_t*, int, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const Texture&) {
  return 0;
}
int WeighRow(std::uint32_t*, int, std::int32_t, std::int32_t, const std::uint32_t*, std::int32_t) { return 0; }
bool Available() { return false; }

}  // namespace shade::avx2

#endif
