// The silent output's pace and the global volume ramp, checked without a
// sound device.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "output_volume_ramp.h"
#include "silent_output.h"

namespace audio {
namespace {

using Clock = std::chrono::steady_clock;

class CountingSource final : public FrameSource {
 public:
  void PullFrames(float* out, std::size_t frames) override {
    for (std::size_t i = 0; i < frames * 2; ++i) out[i] = 0.5f;
    frames_.fetch_add(frames);
  }
  uint64_t Frames() const { return frames_.load(); }

 private:
  std::atomic<uint64_t> frames_{0};
};

TEST(SilentOutput, PullsAtNoMoreThanTheRealRateAndStopsWhenDestroyed) {
  CountingSource source;
  const auto start = Clock::now();
  auto output = OpenSilentOutput(44100, source);
  ASSERT_NE(output, nullptr);
  EXPECT_STREQ(output->Name(), "silent");
  // It must move (allowing a slow machine up to two seconds)...
  for (int i = 0; i < 200 && source.Frames() < 4 * kOutputBlockFrames; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  output.reset();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const uint64_t pulled = source.Frames();
  EXPECT_GE(pulled, 4 * kOutputBlockFrames);
  // ...but never run ahead of real time by more than the block it starts with.
  EXPECT_LE(pulled, static_cast<uint64_t>(seconds * 44100) + kOutputBlockFrames);
  // Destroyed means stopped: nothing more is pulled.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(source.Frames(), pulled);
}

TEST(SilentOutput, RefusesARateOfZero) {
  CountingSource source;
  EXPECT_EQ(OpenSilentOutput(0, source), nullptr);
}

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
