// The block float-to-PCM converters against the one-sample reference: the
// same values (rounding, clipping, NaN), the same clip count, on every
// length so that the vector body and the tail are both exercised.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "pcm_block.h"

namespace {

using audio::ClipLevel;
using audio::FloatBlockToPcm;
using audio::FloatBlockToPcm16;
using audio::FloatToPcm;

// Output samples are left-justified in 32 bits, so shifting right by 32 - bits brings one back to
// the integer scale FloatToPcm returns; at 16 bits the shift is 16 and the sign is kept.
int32_t Unshift(int32_t value, int bits) { return value >> (32 - bits); }

uint64_t ReferenceClips(const std::vector<float>& in, int bits) {
  uint64_t clips = 0;
  // A sample counts as a clip unless its magnitude is strictly below the clip level, so the level
  // itself and NaN, whose comparison is always false, both count.
  for (float x : in) clips += !(std::fabs(x) < ClipLevel(bits));
  return clips;
}

void ExpectBlockMatchesReference(const std::vector<float>& in, int bits) {
  // One extra slot, filled with a marker pattern, catches any write past the end of the block.
  std::vector<int32_t> out(in.size() + 1, 0x5A5A5A5A);
  const uint64_t clips = FloatBlockToPcm(in.data(), in.size(), bits, out.data());
  EXPECT_EQ(clips, ReferenceClips(in, bits));
  for (std::size_t i = 0; i < in.size(); ++i) {
    ASSERT_EQ(Unshift(out[i], bits), FloatToPcm(in[i], bits))
        << "sample " << i << " = " << in[i] << " at " << bits << " bits";
    // Nothing below the sample's bits may be set: the mask is 0xFF at 24 bits and 0xFFFF at 16
    // bits.
    ASSERT_EQ(out[i] & ((1 << (32 - bits)) - 1), 0) << "low bits stay clear";
  }
  EXPECT_EQ(out[in.size()], 0x5A5A5A5A) << "nothing written past the block";
  // The 16-bit converter is checked only at 16 bits, against the same clip count the 32-bit block
  // returned.
  if (bits != 16) return;
  std::vector<int16_t> out16(in.size() + 1, 0x5A5A);
  EXPECT_EQ(FloatBlockToPcm16(in.data(), in.size(), out16.data()), clips);
  for (std::size_t i = 0; i < in.size(); ++i) {
    ASSERT_EQ(out16[i], FloatToPcm(in[i], 16)) << "16-bit sample " << i << " = " << in[i];
  }
  EXPECT_EQ(out16[in.size()], 0x5A5A) << "nothing written past the block";
}

TEST(FloatToPcm, RoundsHalvesAwayAndClipsAtFullScale) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float in;
    int32_t at16;
    int32_t at24;
  };
  // 1.0f / 32767.0f scales to exactly 1 at 16 bits and to 8388607 / 32767, about 256.008, at 24
  // bits, hence 256; NaN lands on negative full scale, and anything beyond ±1 lands on ±full
  // scale.
  const Case cases[] = {
      {0.0f, 0, 0},
      {-0.0f, 0, 0},
      {0.5f, 16384, 4194304},  // 16383.5 and 4194303.5: halves round away from zero
      {-0.5f, -16384, -4194304},
      {1.0f, 32767, 8388607},
      {-1.0f, -32767, -8388607},
      {std::nextafter(1.0f, 0.0f), 32767, 8388607},
      {2.0f, 32767, 8388607},
      {-3.5f, -32767, -8388607},
      {inf, 32767, 8388607},
      {-inf, -32767, -8388607},
      {nan, -32767, -8388607},
      {1e-30f, 0, 0},
      {1.0f / 32767.0f, 1, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(FloatToPcm(c.in, 16), c.at16);
    EXPECT_EQ(FloatToPcm(c.in, 24), c.at24);
  }
}

TEST(FloatBlockToPcm, MatchesTheReferenceOnEveryLengthAndSpecialValue) {
  const float specials[] = {0.0f,  -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -1.5f,
                            std::nextafter(1.0f, 0.0f), std::nextafter(-1.0f, 0.0f),
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::denorm_min(), 1e-20f};
  for (int bits : {16, 24}) {
    SCOPED_TRACE(bits);
    const float level = ClipLevel(bits);
    // With 18 values, every prefix from length 0 to 18 is converted, so the empty block and every
    // remainder the vector body can leave are met.
    std::vector<float> values(std::begin(specials), std::end(specials));
    // The clip level itself must count as a clip and the float just below it must not, which pins
    // the strict comparison.
    values.push_back(level);
    values.push_back(std::nextafter(level, 0.0f));
    values.push_back(-level);
    // Every length up to a few vectors, so each tail length is met.
    for (std::size_t length = 0; length <= values.size(); ++length) {
      ExpectBlockMatchesReference(std::vector<float>(values.begin(), values.begin() + length),
                                  bits);
    }
  }
}

TEST(FloatBlockToPcm, MatchesTheReferenceOverManyValues) {
  // Values just off the rounding halves are where a converter that rounds
  // in float, or ties to even, would differ.
  std::vector<float> values;
  // A fixed seed keeps the 200000 random values the same on every run.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> loud(-1.2f, 1.2f);
  for (int i = 0; i < 200000; ++i) values.push_back(loud(random));
  for (int bits : {16, 24}) {
    const double limit = (1 << (bits - 1)) - 1;
    for (int k = -300; k <= 300; ++k) {
      // (k + 0.5) / limit scales back to k + 0.5, a rounding half; this float and its two
      // neighbours sit on, above and below that half. With k from -300 to 300, this adds 1803
      // values per depth.
      const float half = static_cast<float>((k + 0.5) / limit);
      values.push_back(half);
      values.push_back(std::nextafter(half, 2.0f));
      values.push_back(std::nextafter(half, -2.0f));
    }
  }
  // Halves made for both depths are checked at both depths, 203606 values each time.
  for (int bits : {16, 24}) {
    SCOPED_TRACE(bits);
    ExpectBlockMatchesReference(values, bits);
  }
}

}  // namespace
