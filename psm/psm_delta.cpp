#include "psm_delta.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace psm {
namespace {

#if defined(__SSE2__)

// A running sum is a serial chain byte by byte. Sixteen bytes at a time it
// becomes a prefix sum inside one register (four shifted adds) plus the sum
// carried in from the bytes before; the carry is the last byte of the result
// spread over all sixteen lanes.
std::size_t DecodeBlocks(const uint8_t* deltas, std::size_t count, uint8_t* out, uint8_t* sum) {
  __m128i carry = _mm_set1_epi8(static_cast<char>(*sum));
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(deltas + i));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 1));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
    x = _mm_add_epi8(x, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), x);
    const __m128i high = _mm_unpackhi_epi8(x, x);  // byte 15 now in bytes 14 and 15
    carry = _mm_shuffle_epi32(_mm_unpackhi_epi16(high, high), 0xFF);
  }
  *sum = static_cast<uint8_t>(_mm_cvtsi128_si32(carry));
  return i;
}

#else

// Elsewhere the running sum below does all the work.
std::size_t DecodeBlocks(const uint8_t*, std::size_t, uint8_t*, uint8_t*) { return 0; }

#endif

}  // namespace

void DecodeDeltas(const uint8_t* deltas, std::size_t count, uint8_t* out) {
  uint8_t sum = 0;
  std::size_t i = DecodeBlocks(deltas, count, out, &sum);
  for (; i < count; ++i) {
    sum = static_cast<uint8_t>(sum + deltas[i]);
    out[i] = sum;
  }
}

}  // namespace psm
