#include "pcm_block.h"

#include "cpu_features.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <immintrin.h>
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

#if defined(ORVANE_HAVE_AVX2)
// Eight samples per step, four doubles per operation, the same arithmetic
// as RoundTwo.
ORVANE_AVX2_BEGIN
namespace avx2 {

// Four samples widened to double: scaled, clamped, rounded half away from
// zero, as four int32.
inline __m128i RoundFour(__m256d value, __m256d limit, __m256d negLimit) {
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256d negHalf = _mm256_set1_pd(-0.5);
  const __m256d one = _mm256_set1_pd(1.0);
  __m256d scaled = _mm256_mul_pd(value, limit);
  scaled = _mm256_min_pd(_mm256_max_pd(scaled, negLimit), limit);  // max returns negLimit for NaN
  const __m256d whole = _mm256_round_pd(scaled, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256d rest = _mm256_sub_pd(scaled, whole);
  const __m256d up = _mm256_and_pd(_mm256_cmp_pd(rest, half, _CMP_GE_OQ), one);
  const __m256d down = _mm256_and_pd(_mm256_cmp_pd(rest, negHalf, _CMP_LE_OQ), one);
  return _mm256_cvttpd_epi32(_mm256_add_pd(whole, _mm256_sub_pd(up, down)));
}

// Converts the whole groups of eight of `count` samples, to 16-bit values
// (kSixteen) or to 32-bit values shifted to the top. Returns the samples
// done and adds the clipped ones to `clipped`.
template <bool kSixteen>
std::size_t ConvertEights(const float* in, std::size_t count, int bits, void* out, uint64_t& clipped) {
  const __m256d limit = _mm256_set1_pd(Limit(bits));
  const __m256d negLimit = _mm256_set1_pd(-Limit(bits));
  const __m256 magnitudeMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  const __m256 level = _mm256_set1_ps(ClipLevel(bits));
  const __m128i shift = _mm_cvtsi32_si128(32 - bits);
  std::size_t i = 0;
  // As in the SSE2 body: counts per lane, summed per chunk.
  while (i + 8 <= count) {
    const std::size_t chunkEnd = i + std::min<std::size_t>((count - i) & ~std::size_t{7}, std::size_t{1} << 30);
    __m256i lanesClipped = _mm256_setzero_si256();
    for (; i < chunkEnd; i += 8) {
      const __m256 x = _mm256_loadu_ps(in + i);
      // "not below" (unordered: true) also counts NaN, as the scalar test does.
      const __m256 loud = _mm256_cmp_ps(_mm256_and_ps(x, magnitudeMask), level, _CMP_NLT_UQ);
      lanesClipped = _mm256_sub_epi32(lanesClipped, _mm256_castps_si256(loud));
      const __m128i low = RoundFour(_mm256_cvtps_pd(_mm256_castps256_ps128(x)), limit, negLimit);
      const __m128i high = RoundFour(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)), limit, negLimit);
      if constexpr (kSixteen) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(static_cast<int16_t*>(out) + i), _mm_packs_epi32(low, high));
      } else {
        const __m256i values = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(static_cast<int32_t*>(out) + i), _mm256_sll_epi32(values, shift));
      }
    }
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), lanesClipped);
    for (const uint32_t n : lanes) clipped += n;
  }
  return i;
}

}  // namespace avx2
ORVANE_AVX2_END
#endif

}  // namespace

uint64_t FloatBlockToPcm(const float* in, std::size_t count, int bits, int32_t* out) {
  const int shift = 32 - bits;
  uint64_t clipped = 0;
#if defined(ORVANE_HAVE_AVX2)
  if (CpuHasAvx2()) {
    const std::size_t done = avx2::ConvertEights<false>(in, count, bits, out, clipped);
    in += done;
    out += done;
    count -= done;
  }
#endif
  return clipped + ConvertBlock(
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
  uint64_t clipped = 0;
#if defined(ORVANE_HAVE_AVX2)
  if (CpuHasAvx2()) {
    const std::size_t done = avx2::ConvertEights<true>(in, count, 16, out, clipped);
    in += done;
    out += done;
    count -= done;
  }
#endif
  return clipped + ConvertBlock(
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
