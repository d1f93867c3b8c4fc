#include "pcm_block.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace audio {
namespace {

int32_t Limit(int bits) { return (int32_t{1} << (bits - 1)) - 1; }

#if defined(__SSE2__)
// Two samples already widened to double: scaled, clamped, rounded half away
// from zero, as two int32 in the low half. The products are exact in
// double (24-bit mantissa times a 23-bit limit), and so are the truncation
// and the remainder, which makes the result equal to std::lround's.
__m128i RoundTwo(__m128d value, __m128d limit, __m128d negLimit) {
  const __m128d half = _mm_set1_pd(0.5);
  const __m128d negHalf = _mm_set1_pd(-0.5);
  __m128d scaled = _mm_mul_pd(value, limit);
  scaled = _mm_min_pd(_mm_max_pd(scaled, negLimit), limit);  // max returns negLimit for NaN
  const __m128i whole = _mm_cvttpd_epi32(scaled);
  const __m128d rest = _mm_sub_pd(scaled, _mm_cvtepi32_pd(whole));
  // The comparisons give 64-bit masks; keep one 32-bit half of each.
  const __m128i up = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpge_pd(rest, half)), 0x08);
  const __m128i down = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmple_pd(rest, negHalf)), 0x08);
  return _mm_add_epi32(_mm_sub_epi32(whole, up), down);  // masks are -1 where true
}
#endif

}  // namespace

int32_t FloatToPcm(float value, int bits) {
  const int32_t limit = Limit(bits);
  if (!(value > -1.0f)) return -limit;  // also catches NaN
  if (value >= 1.0f) return limit;
  return static_cast<int32_t>(std::lround(static_cast<double>(value) * limit));
}

float ClipLevel(int bits) {
  const double limit = Limit(bits);
  return static_cast<float>((limit - 0.5) / limit);
}

namespace {

// The converter's body, shared by both output layouts: `storeFour(i, v)`
// stores four int32 PCM values (not shifted) at sample i; `storeOne(i, v)`
// one value, for the samples after the last group of four.
template <typename StoreFour, typename StoreOne>
uint64_t ConvertBlock(const float* in, std::size_t count, int bits, StoreFour storeFour,
                      StoreOne storeOne) {
  const float clipLevel = ClipLevel(bits);
  uint64_t clipped = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128d limit = _mm_set1_pd(Limit(bits));
  const __m128d negLimit = _mm_set1_pd(-Limit(bits));
  const __m128 magnitudeMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 level = _mm_set1_ps(clipLevel);
  // Clipped samples counted per lane (a true comparison is -1) and summed
  // per chunk: x86-64's baseline has no popcount instruction, and a library
  // call per four samples cost more than the conversion itself. A lane
  // counts at most once per four samples, so a chunk of 2^30 cannot
  // overflow it.
  while (i + 4 <= count) {
    const std::size_t chunkEnd = i + std::min<std::size_t>((count - i) & ~std::size_t{3}, std::size_t{1} << 30);
    __m128i lanesClipped = _mm_setzero_si128();
    for (; i < chunkEnd; i += 4) {
      const __m128 x = _mm_loadu_ps(in + i);
      // "not below" also counts NaN, as the scalar test does.
      const __m128 loud = _mm_cmpnlt_ps(_mm_and_ps(x, magnitudeMask), level);
      lanesClipped = _mm_sub_epi32(lanesClipped, _mm_castps_si128(loud));
      const __m128i low = RoundTwo(_mm_cvtps_pd(x), limit, negLimit);
      const __m128i high = RoundTwo(_mm_cvtps_pd(_mm_movehl_ps(x, x)), limit, negLimit);
      storeFour(i, _mm_unpacklo_epi64(low, high));
    }
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), lanesClipped);
    clipped += uint64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
  }
#else
  (void)storeFour;
#endif
  for (; i < count; ++i) {
    if (!(std::fabs(in[i]) < clipLevel)) ++clipped;
    storeOne(i, FloatToPcm(in[i], bits));
  }
  return clipped;
}

}  // namespace

uint64_t FloatBlockToPcm(const float* in, std::size_t count, int bits, int32_t* out) {
  const int shift = 32 - bits;
  return ConvertBlock(
      in, count, bits,
      [&](std::size_t i, auto values) {
#if defined(__SSE2__)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_sll_epi32(values, _mm_cvtsi32_si128(shift)));
#endif
      },
      [&](std::size_t i, int32_t value) {
        out[i] = static_cast<int32_t>(static_cast<uint32_t>(value) << shift);
      });
}

uint64_t FloatBlockToPcm16(const float* in, std::size_t count, int16_t* out) {
  return ConvertBlock(
      in, count, 16,
      [&](std::size_t i, auto values) {
#if defined(__SSE2__)
        // The values lie within 16 bits already: the saturating pack only narrows.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(values, values));
#endif
      },
      [&](std::size_t i, int32_t value) { out[i] = static_cast<int16_t>(value); });
}

}  // namespace audio
