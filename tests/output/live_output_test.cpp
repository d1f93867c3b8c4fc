// The live output as the sound card sees it: SDL's disk driver writes every
// frame handed to the "device" into a file, in real time, so the tests read
// exactly what would have been heard.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "live_output.h"

namespace audio {
namespace {

constexpr uint32_t kRate = 44100;

using testsupport::Eventually;

// Renders a counter: frame n of the song is n * kStep left and its negative
// right (exact in a float up to full scale, 95 s), so a gap, a repeat or a
// reordering shows in the recorded file. Optional out-of-range values
// replace it to check the clamp.
class CountingSource final : public LiveSource {
 public:
  static constexpr float kStep = 1.0f / (1 << 22);

  std::size_t RenderBlock(float* out, std::size_t frames, BlockInfo& info) override {
    info.sources[0].tag = 1;
    info.sources[0].frames = next_;
    for (std::size_t i = 0; i < frames; ++i) {
      const float value = wild_.empty() ? static_cast<float>(next_ + i) * kStep
                                        : wild_[(next_ + i) % wild_.size()];
      out[i * 2] = value;
      out[i * 2 + 1] = -value;
    }
    next_ += frames;
    rendered_.store(next_);
    return frames;
  }

  void Wild(std::vector<float> values) { wild_ = std::move(values); }
  uint64_t Rendered() const { return rendered_.load(); }
  uint64_t next_ = 0;  // under the output's source lock

 private:
  std::vector<float> wild_;
  std::atomic<uint64_t> rendered_{0};
};

class LiveOutputTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("orvane-live-" + std::to_string(::getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
  }
  void TearDown() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::filesystem::remove(path_);
  }

  // Every sample the device received so far.
  std::vector<float> Heard() const {
    std::vector<float> samples;
    FILE* file = std::fopen(path_.c_str(), "rb");
    if (file == nullptr) return samples;
    float buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, sizeof(float), 4096, file)) > 0) {
      samples.insert(samples.end(), buffer, buffer + got);
    }
    std::fclose(file);
    return samples;
  }

  std::filesystem::path path_;
};

TEST_F(LiveOutputTest, TheDeviceGetsEveryFrameOnceAndInOrderAcrossAPause) {
  CountingSource source;
  LiveOutput output(source, kRate);
  ASSERT_TRUE(output.Start());
  ASSERT_EQ(output.State(), OutputState::kPlaying);
  EXPECT_EQ(output.Name(), "SDL2 (disk)");
  ASSERT_TRUE(Eventually([&] { return output.Heard().sources[0].frames > kRate / 4; }));

  output.SetPaused(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const uint64_t heardWhilePaused = output.Heard().sources[0].frames;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(output.Heard().sources[0].frames, heardWhilePaused) << "a paused output takes nothing";
  // The render thread stops too, once the queue is full.
  const uint64_t rendered = source.Rendered();
  EXPECT_LE(rendered - heardWhilePaused, static_cast<uint64_t>(LiveOutput::kAheadSeconds * kRate) + 2 * kQueueBlockFrames);

  output.SetPaused(false);
  ASSERT_TRUE(Eventually([&] { return output.Heard().sources[0].frames > heardWhilePaused + kRate / 4; }));
  output.SetPaused(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // Apart from the fades, the counter runs on without a gap or a repeat.
  const std::vector<float> heard = Heard();
  uint64_t expected = 1;  // frame 0 is silent anyway
  for (std::size_t i = 0; i + 1 < heard.size(); i += 2) {
    const float left = heard[i];
    ASSERT_EQ(heard[i + 1], -left);
    if (left == 0.0f) continue;  // before the start, or paused
    if (left == static_cast<float>(expected) * CountingSource::kStep) {
      ++expected;
      continue;
    }
    // Otherwise a frame of a fade: the next frame scaled down, never another.
    ASSERT_LT(left, static_cast<float>(expected) * CountingSource::kStep) << "at sample " << i;
    ++expected;
  }
  EXPECT_GT(expected, kRate / 2);
}

TEST_F(LiveOutputTest, NothingBeyondFullScaleOrNaNReachesTheDevice) {
  CountingSource source;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  source.Wild({5.0f, -7.0f, nan, inf, -inf, 0.5f, 35600.0f, -1.0f});
  LiveOutput output(source, kRate);
  ASSERT_TRUE(output.Start());
  ASSERT_TRUE(Eventually([&] { return output.Heard().sources[0].frames > kRate / 4; }));
  const std::vector<float> heard = Heard();
  ASSERT_GT(heard.size(), kRate / 4);
  bool sawHalf = false;
  for (float sample : heard) {
    ASSERT_FALSE(std::isnan(sample));
    ASSERT_LE(std::fabs(sample), 1.0f);
    sawHalf = sawHalf || sample == 0.5f;
  }
  EXPECT_TRUE(sawHalf) << "values in range pass unchanged";
}

TEST_F(LiveOutputTest, AFlushDropsTheQueueAndTheVolumeIsRamped) {
  CountingSource source;
  LiveOutput output(source, kRate);
  ASSERT_TRUE(output.Start());
  ASSERT_TRUE(Eventually([&] { return output.Heard().sources[0].frames > kRate / 10; }));
  uint64_t heardAtFlush = 0;
  {
    LiveOutput::SourceGuard guard(output);
    heardAtFlush = output.Heard().sources[0].frames;
    source.next_ = 50 * kRate;  // a seek
    output.Flush();
  }
  constexpr float kSeekValue = 50 * kRate * CountingSource::kStep;
  ASSERT_TRUE(Eventually([&] {
    const std::vector<float> heard = Heard();
    return !heard.empty() && heard[heard.size() - 2] >= kSeekValue;
  }));
  // The queue's second is dropped, not played out: after the flush the
  // device plays on only what it had already taken (the pull it was in,
  // and what SDL and the server hold), counted in the recording.
  uint64_t lastBefore = 0;
  const std::vector<float> heard = Heard();
  for (std::size_t i = 0; i < heard.size(); i += 2) {
    if (heard[i] > 0.0f && heard[i] < kSeekValue) {
      lastBefore = std::max(lastBefore, static_cast<uint64_t>(heard[i] / CountingSource::kStep));
    }
  }
  EXPECT_LE(lastBefore, heardAtFlush + 2 * kOutputBlockFrames + kQueueBlockFrames)
      << "frames of the old state played after the flush";

  output.SetVolume(0.0f);
  std::vector<float> quiet;
  ASSERT_TRUE(Eventually([&] {
    quiet = Heard();
    return quiet[quiet.size() - 2] == 0.0f;
  })) << "silent at volume 0";
  // The step down was a ramp: no sample jumps from full level to nothing.
  float largestStep = 0.0f;
  for (std::size_t i = 2; i < quiet.size(); i += 2) {
    if (quiet[i - 2] > 0.0f && quiet[i] > 0.0f) largestStep = std::max(largestStep, quiet[i - 2] - quiet[i]);
  }
  EXPECT_LT(largestStep, 0.01f);
}

}  // namespace
}  // namespace audio
