// Delta decoding, word-at-a-time, against the plain running sum.

#include <gtest/gtest.h>

#include <vector>

#include "psm_delta.h"

namespace {

TEST(DeltaDecodingTest, MatchesTheRunningSumAtEveryLength) {
  // The 300 deltas come from a fixed-seed multiply-add step that keeps bits 16 to 23 of each
  // state, so every run checks the same bytes.
  std::vector<uint8_t> deltas(300);
  uint32_t state = 7;
  for (uint8_t& d : deltas) {
    state = state * 1103515245u + 12345u;
    d = static_cast<uint8_t>(state >> 16);
  }
  for (std::size_t count : {0u, 1u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 255u, 300u}) {
    // got has one extra 0xEE byte after count, and that byte must still hold 0xEE after the
    // decode.
    std::vector<uint8_t> expected(count), got(count + 1, 0xEE);
    uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) expected[i] = sum = static_cast<uint8_t>(sum + deltas[i]);
    psm::DecodeDeltas(deltas.data(), count, got.data());
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + long(count)), expected) << count;
    EXPECT_EQ(got[count], 0xEE) << "wrote past " << count;
  }
  const uint8_t spec[] = {10, 5, 250};
  uint8_t out[3] = {};
  // The running sum is 10, then 10 + 5 = 15, then 15 + 250 = 265, which wraps to 9 in 8 bits.
  psm::DecodeDeltas(spec, 3, out);
  EXPECT_EQ(out[2], 9);
}

}  // namespace
