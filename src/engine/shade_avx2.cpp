// The compositors and the modulation eight pixels at a time with AVX2, for
// processors that have it (shade.cpp chooses at run time). The arithmetic is
// the SSE2 paths' own, lane for lane, so the results are the same to the bit;
// the last pixels of a run (fewer than eight) go to the SSE2 paths.
#include "engine/shade_paths.h"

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

bool Available() { return __builtin_cpu_supports("avx2"); }

}  // namespace shade::avx2

#else

namespace shade::avx2 {

int Modulate(std::uint32_t*, int, const px::Modulator&) { return 0; }
int CompositeAlpha(std::uint32_t*, const std::uint32_t*, int) { return 0; }
int CompositeAdd(std::uint32_t*, const std::uint32_t*, int) { return 0; }
bool Available() { return false; }

}  // namespace shade::avx2

#endif
