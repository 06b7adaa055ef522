// The compositors, the modulation and the row sampler's weighing eight pixels
// at a time with AVX2, the bilinear sampler four at a time, for processors
// that have it (shade.cpp chooses at run time). The arithmetic is the SSE2
// paths' own, lane for lane, so the results are the same to the bit.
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

// The first k of eight 32-bit lanes (k from 1 to 7): a run's last pixels are
// read and written under this mask, so no run ends in a loop of single pixels
// whose length the branch predictor cannot guess.
__attribute__((target("avx2"))) inline __m256i FirstLanes(int k) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(k), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

__attribute__((target("avx2"))) inline __m256i Load(const std::uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) inline void Store(std::uint32_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
__attribute__((target("avx2"))) inline __m256i LoadFirst(const std::uint32_t* p, __m256i lanes) {
  return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), lanes);
}
__attribute__((target("avx2"))) inline void StoreFirst(std::uint32_t* p, __m256i lanes, __m256i v) {
  _mm256_maskstore_epi32(reinterpret_cast<int*>(p), lanes, v);
}

// Eight pixels modulated: each channel times its factor in f, over 255.
__attribute__((target("avx2"))) inline __m256i ModulateEight(__m256i s, __m256i f) {
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_packus_epi16(Mul255(_mm256_unpacklo_epi8(s, zero), f), Mul255(_mm256_unpackhi_epi8(s, zero), f));
}

// Eight premultiplied pixels over eight opaque ones. Exact for every alpha,
// the fully opaque and fully clear ones included (premultiplied colour never
// exceeds its alpha): the loops' short cuts only save work.
__attribute__((target("avx2"))) inline __m256i OverEight(__m256i s, __m256i d) {
  const __m256i zero = _mm256_setzero_si256(), opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  // (256 - a) in both 16-bit halves of each pixel's 32-bit lane; the unpacks
  // pair pixels within each 128-bit half, as they pair the colours below.
  __m256i inv = _mm256_sub_epi32(_mm256_set1_epi32(256), _mm256_srli_epi32(s, 24));
  inv = _mm256_or_si256(inv, _mm256_slli_epi32(inv, 16));
  const __m256i wlo = _mm256_unpacklo_epi32(inv, inv), whi = _mm256_unpackhi_epi32(inv, inv);
  const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), wlo), 8);
  const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), whi), 8);
  const __m256i faded = _mm256_packus_epi16(lo, hi);
  // Premultiplied colour plus faded destination never exceeds 255 per channel.
  const __m256i sum = _mm256_add_epi8(_mm256_andnot_si256(opaque, s), _mm256_andnot_si256(opaque, faded));
  return _mm256_or_si256(sum, opaque);
}

// Eight pixels added to eight opaque ones, each channel saturating.
__attribute__((target("avx2"))) inline __m256i AddEight(__m256i s, __m256i d) {
  return _mm256_or_si256(_mm256_adds_epu8(s, d), _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

}  // namespace

__attribute__((target("avx2"))) void Modulate(std::uint32_t* p, int n, const px::Modulator& m) {
  // Channel order in memory is b, g, r, a.
  const __m256i f = _mm256_set_epi16(
      static_cast<short>(m.fa), static_cast<short>(m.fr), static_cast<short>(m.fg), static_cast<short>(m.fb),
      static_cast<short>(m.fa), static_cast<short>(m.fr), static_cast<short>(m.fg), static_cast<short>(m.fb),
      static_cast<short>(m.fa), static_cast<short>(m.fr), static_cast<short>(m.fg), static_cast<short>(m.fb),
      static_cast<short>(m.fa), static_cast<short>(m.fr), static_cast<short>(m.fg), static_cast<short>(m.fb));
  int i = 0;
  for (; i + 8 <= n; i += 8) Store(p + i, ModulateEight(Load(p + i), f));
  if (i < n) {
    const __m256i lanes = FirstLanes(n - i);
    StoreFirst(p + i, lanes, ModulateEight(LoadFirst(p + i, lanes), f));
  }
}

__attribute__((target("avx2"))) void CompositeAlpha(std::uint32_t* dst, const std::uint32_t* src, int n) {
  const __m256i zero = _mm256_setzero_si256(), k255 = _mm256_set1_epi32(255);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = Load(src + i);
    const __m256i alphas = _mm256_srli_epi32(s, 24);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, k255)) == -1) {
      Store(dst + i, s);
      continue;
    }
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, zero)) == -1) continue;
    Store(dst + i, OverEight(s, Load(dst + i)));
  }
  if (i < n) {
    const __m256i lanes = FirstLanes(n - i);
    StoreFirst(dst + i, lanes, OverEight(LoadFirst(src + i, lanes), LoadFirst(dst + i, lanes)));
  }
}

__attribute__((target("avx2"))) void CompositeAdd(std::uint32_t* dst, const std::uint32_t* src, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) Store(dst + i, AddEight(Load(src + i), Load(dst + i)));
  if (i < n) {
    const __m256i lanes = FirstLanes(n - i);
    StoreFirst(dst + i, lanes, AddEight(LoadFirst(src + i, lanes), LoadFirst(dst + i, lanes)));
  }
}

namespace {

// A 16.16 coordinate's blending weight is its fraction's high byte, byte 1 of
// its 32-bit lane. Weights(c, a, b) takes that byte of the coordinates in
// byte a of each 128-bit half of c for the low four 16-bit lanes of the half,
// and of those in byte b for the high four: one byte shuffle spreads each
// pixel's weight over the lanes of its four channels.
__attribute__((target("avx2"))) inline __m256i Weights(__m256i c, char a, char b) {
  const char z = static_cast<char>(0x80);  // a zero byte
  return _mm256_shuffle_epi8(c, _mm256_setr_epi8(a, z, a, z, a, z, a, z, b, z, b, z, b, z, b, z,  //
                                                 a, z, a, z, a, z, a, z, b, z, b, z, b, z, b, z));
}

// The same weights for pixels 0 and 2 of four (one per 128-bit half, as the
// byte unpacking lays them out), or 1 and 3: c holds the four coordinates in
// each half.
__attribute__((target("avx2"))) inline __m256i Weights02(__m256i c, char lo, char hi) {
  const char z = static_cast<char>(0x80);
  return _mm256_shuffle_epi8(c, _mm256_setr_epi8(lo, z, lo, z, lo, z, lo, z, lo, z, lo, z, lo, z, lo, z,  //
                                                 hi, z, hi, z, hi, z, hi, z, hi, z, hi, z, hi, z, hi, z));
}

// Two rows' channels blended lane by lane: (a * (256 - f) + b * f) >> 8, the
// SSE2 paths' arithmetic.
__attribute__((target("avx2"))) inline __m256i Lerp(__m256i a16, __m256i b16, __m256i f) {
  const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(256), f);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a16, inv), _mm256_mullo_epi16(b16, f)), 8);
}

// A pixel from its texel pair [left, right] in each 128-bit half (16-bit
// channels), weighed by f as Weights02 gives it: in the low four lanes.
__attribute__((target("avx2"))) inline __m256i WeighPair(__m256i pair16, __m256i f) {
  const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(256), f);
  const __m256i w = _mm256_mullo_epi16(pair16, _mm256_blend_epi16(inv, f, 0xF0));
  return _mm256_srli_epi16(_mm256_add_epi16(w, _mm256_srli_si256(w, 8)), 8);
}

// Four bilinear samples at the coordinates in uu and vv (u and v already less
// half a texel), all of whose 2 x 2 texels are readable: the pixels in order.
__attribute__((target("avx2"))) inline __m128i FourSamples(__m128i uu, __m128i vv, const Texture& t) {
  const __m256i zero = _mm256_setzero_si256();
  // Texel offsets as row * pitch + column in one multiply-add: the whole
  // texels of u and v (images are far narrower than 2^15) in the two 16-bit
  // halves of each lane.
  const __m128i step = _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(t.pitch) << 16) | 1));
  const __m128i at = _mm_madd_epi16(_mm_blend_epi16(_mm_srli_epi32(uu, 16), vv, 0xAA), step);
  // The 2 x 2 texels of each pixel as two gathered pairs, top and bottom.
  const __m256i up = _mm256_i32gather_epi64(reinterpret_cast<const long long*>(t.pixels), at, 4);
  const __m256i down = _mm256_i32gather_epi64(reinterpret_cast<const long long*>(t.pixels + t.pitch), at, 4);
  // Pixels 0 and 2 (one per half) in lo, 1 and 3 in hi: rows blended first.
  const __m256i u2 = _mm256_broadcastsi128_si256(uu), v2 = _mm256_broadcastsi128_si256(vv);
  const __m256i lo = Lerp(_mm256_unpacklo_epi8(up, zero), _mm256_unpacklo_epi8(down, zero), Weights02(v2, 1, 9));
  const __m256i hi = Lerp(_mm256_unpackhi_epi8(up, zero), _mm256_unpackhi_epi8(down, zero), Weights02(v2, 5, 13));
  const __m256i plo = WeighPair(lo, Weights02(u2, 1, 9)), phi = WeighPair(hi, Weights02(u2, 5, 13));
  // [p0 p1 | p2 p3] as bytes in the low 64 bits of each half, then joined.
  const __m256i packed = _mm256_packus_epi16(_mm256_unpacklo_epi64(plo, phi), zero);
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
}

// Eight pixels weighed from the blended texels of row (see WeighRow): uu holds
// their coordinates, lowest the whole texel of the lowest of them.
__attribute__((target("avx2"))) inline __m256i EightWeighed(__m256i uu, std::int32_t lowest, const std::uint32_t* row,
                                                            std::int32_t first) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i at = _mm256_sub_epi32(_mm256_srai_epi32(uu, 16), _mm256_set1_epi32(lowest));
  const std::uint32_t* from = row + (lowest - first);
  const __m256i left = _mm256_permutevar8x32_epi32(Load(from), at);
  const __m256i right = _mm256_permutevar8x32_epi32(Load(from + 1), at);
  // The byte unpacking takes pixels 0, 1 (and 4, 5) to lo, 2, 3 (6, 7) to hi.
  const __m256i lo = Lerp(_mm256_unpacklo_epi8(left, zero), _mm256_unpacklo_epi8(right, zero), Weights(uu, 1, 5));
  const __m256i hi = Lerp(_mm256_unpackhi_epi8(left, zero), _mm256_unpackhi_epi8(right, zero), Weights(uu, 9, 13));
  return _mm256_packus_epi16(lo, hi);
}

}  // namespace

__attribute__((target("avx2"))) void SampleBilinearInside(std::uint32_t* out, int n, std::int32_t u, std::int32_t v,
                                                          std::int32_t du, std::int32_t dv, const Texture& t) {
  // Coordinates of four pixels at a time, stepped in 32 bits as the SSE2 path
  // steps them (the caller keeps them in range).
  const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
  __m128i uu = _mm_add_epi32(_mm_set1_epi32(u), _mm_mullo_epi32(lanes, _mm_set1_epi32(du)));
  __m128i vv = _mm_add_epi32(_mm_set1_epi32(v), _mm_mullo_epi32(lanes, _mm_set1_epi32(dv)));
  const __m128i u4 = _mm_slli_epi32(_mm_set1_epi32(du), 2), v4 = _mm_slli_epi32(_mm_set1_epi32(dv), 2);
  int i = 0;
  for (; i + 4 <= n; i += 4, uu = _mm_add_epi32(uu, u4), vv = _mm_add_epi32(vv, v4)) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), FourSamples(uu, vv, t));
  }
  if (i < n) {
    // The last pixels: lanes past the run repeat its last pixel (so every
    // texel read is one the run reads) and are not stored.
    const __m128i last = _mm_min_epi32(lanes, _mm_set1_epi32(n - i - 1));
    uu = _mm_castps_si128(_mm_permutevar_ps(_mm_castsi128_ps(uu), last));
    vv = _mm_castps_si128(_mm_permutevar_ps(_mm_castsi128_ps(vv), last));
    _mm_maskstore_epi32(reinterpret_cast<int*>(out + i), _mm_cmpgt_epi32(_mm_set1_epi32(n - i), lanes),
                        FourSamples(uu, vv, t));
  }
}

__attribute__((target("avx2"))) void WeighRow(std::uint32_t* out, int n, std::int32_t u, std::int32_t du,
                                              const std::uint32_t* row, std::int32_t first) {
  // Eight pixels at a time. At most a texel per pixel, their left texels lie
  // within eight from the lowest: two loads of eight, each permuted into place,
  // give every pixel its left and right texel.
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i uu = _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(du)));
  const __m256i u8 = _mm256_slli_epi32(_mm256_set1_epi32(du), 3);
  int i = 0;
  for (; i + 8 <= n; i += 8, u += 8 * du, uu = _mm256_add_epi32(uu, u8)) {
    Store(out + i, EightWeighed(uu, (du < 0 ? u + 7 * du : u) >> 16, row, first));
  }
  if (i < n) {
    // As in the sampler above: lanes past the run repeat its last pixel.
    const int left = n - i;
    uu = _mm256_permutevar8x32_epi32(uu, _mm256_min_epi32(lanes, _mm256_set1_epi32(left - 1)));
    StoreFirst(out + i, FirstLanes(left), EightWeighed(uu, (du < 0 ? u + (left - 1) * du : u) >> 16, row, first));
  }
}

bool Available() { return __builtin_cpu_supports("avx2"); }

}  // namespace shade::avx2

#else

namespace shade::avx2 {

void Modulate(std::uint32_t*, int, const px::Modulator&) {}
void CompositeAlpha(std::uint32_t*, const std::uint32_t*, int) {}
void CompositeAdd(std::uint32_t*, const std::uint32_t*, int) {}
void SampleBilinearInside(std::uint32_t*, int, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const Texture&) {}
void WeighRow(std::uint32_t*, int, std::int32_t, std::int32_t, const std::uint32_t*, std::int32_t) {}
bool Available() { return false; }

}  // namespace shade::avx2

#endif
