// The global volume ramp, checked without a sound device.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "output_volume_ramp.h"

namespace audio {
namespace {

using Clock = std::chrono::steady_clock;

// Runs `frames` frames of a constant full-scale signal through the ramp and
// returns the left channel.
std::vector<float> RampedOnes(VolumeRamp& ramp, std::size_t frames, uint32_t rate) {
  std::vector<float> buffer(frames * 2, 1.0f);
  ramp.Apply(buffer.data(), frames, rate);
  std::vector<float> left(frames);
  for (std::size_t i = 0; i < frames; ++i) left[i] = buffer[i * 2];
  return left;
}

TEST(VolumeRamp, MovesToANewTargetWithoutJumps) {
  constexpr uint32_t kRate = 44100;
  const float maxStep = 1.0f / (VolumeRamp::kFullSwingSeconds * kRate) + 1e-6f;
  struct Case {
    float from, to;
  };
  for (const Case c : {Case{1.0f, 0.0f}, Case{0.0f, 1.0f}, Case{0.3f, 0.8f}, Case{0.8f, 0.3f}}) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    VolumeRamp ramp;
    ramp.SetTarget(c.from);
    ramp.Settle();
    ramp.SetTarget(c.to);
    // Twice the full-swing time: long enough to arrive whatever the swing.
    const auto left = RampedOnes(ramp, 2 * static_cast<std::size_t>(VolumeRamp::kFullSwingSeconds * kRate), kRate);
    float previous = c.from;
    for (const float sample : left) {
      ASSERT_LE(std::fabs(sample - previous), maxStep);
      previous = sample;
    }
    EXPECT_FLOAT_EQ(left.back(), c.to);
    EXPECT_GT(std::fabs(left.front() - c.to), 0.0f) << "the change must not land at once";
  }
}

TEST(VolumeRamp, TargetsAreClampedAndNaNIgnored) {
  struct Case {
    float set;
    float expected;
  };
  for (const Case c : {Case{-0.5f, 0.0f}, Case{2.0f, 1.0f}, Case{0.25f, 0.25f}, Case{NAN, 0.7f}}) {
    VolumeRamp ramp;
    ramp.SetTarget(0.7f);
    ramp.SetTarget(c.set);
    EXPECT_FLOAT_EQ(ramp.Target(), c.expected) << c.set;
  }
}

TEST(VolumeRamp, ClipsTheMixToFullScale) {
  VolumeRamp ramp;  // unity gain
  std::vector<float> frames = {3.0f, -3.0f, 0.5f, -0.5f};
  ramp.Apply(frames.data(), 2, 44100);
  EXPECT_EQ(frames, (std::vector<float>{1.0f, -1.0f, 0.5f, -0.5f}));
}

}  // namespace
}  // namespace audio
