// Every kernel set the machine runs renders the same samples as the scalar
// kernels, up to float rounding: the vector sets only sum in another order.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "mix_kernels.h"
#include "mixer.h"
#include "module.h"

namespace {

using audio::Interpolation;
using audio::LoopMode;
using audio::MixKernel;

audio::Sample Noise(bool stereo, uint32_t frames, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  audio::Sample s;
  s.length = frames;
  for (std::vector<float>* half : {&s.data, &s.dataRight}) {
    if (half == &s.dataRight && !stereo) break;
    half->assign(frames + 2 * audio::kSamplePadFrames, 0.0f);
    for (uint32_t i = 0; i < frames; ++i) (*half)[audio::kSamplePadFrames + i] = value(random);
  }
  if (stereo) s.flags |= audio::kSampleStereo;
  return s;
}

// Three voices (a one-shot, a forward loop, a ping-pong loop) ramping in,
// changing volume and pan, filtered or not, mixed by `kernel`.
std::vector<float> Render(MixKernel kernel, Interpolation interpolation, const audio::Sample& sample, double step,
                          bool filter) {
  audio::Mixer mixer(44100, 3);
  EXPECT_TRUE(mixer.SetKernel(kernel));
  mixer.SetInterpolation(interpolation);
  const audio::LoopRegion loops[] = {{}, {LoopMode::kForward, 100, 900}, {LoopMode::kPingPong, 300, 311}};
  for (std::size_t i = 0; i < 3; ++i) {
    mixer.StartNote(i, sample, loops[i]);
    audio::MixVoice& v = mixer.Voice(i);
    v.step = static_cast<uint64_t>(step * (1.0 + 0.3 * static_cast<double>(i)) * 4294967296.0);
    v.targetLeft = 0.7f;
    v.targetRight = 0.2f + 0.1f * static_cast<float>(i);
    if (filter) mixer.SetFilter(i, 60 * 255, 40);
  }
  std::vector<float> out;
  std::vector<float> block(2 * 700);
  for (int b = 0; b < 6; ++b) {
    if (b == 3) {
      for (std::size_t i = 0; i < 3; ++i) mixer.Voice(i).targetLeft = 0.3f;  // a ramp on running voices
    }
    mixer.Mix(block.data(), 700);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

TEST(MixKernels, EveryKernelRendersTheScalarSamples) {
  EXPECT_TRUE(audio::MixKernelAvailable(MixKernel::kScalar));
  EXPECT_TRUE(audio::MixKernelAvailable(audio::DefaultMixKernel()));
  int compared = 0;
  for (const MixKernel kernel : {MixKernel::kSse2, MixKernel::kAvx2}) {
    if (!audio::MixKernelAvailable(kernel)) {
      audio::Mixer mixer(44100, 1);
      EXPECT_FALSE(mixer.SetKernel(kernel));
      EXPECT_NE(mixer.Kernel(), kernel);
      continue;
    }
    for (const Interpolation interpolation :
         {Interpolation::kSinc8, Interpolation::kCubic, Interpolation::kLinear, Interpolation::kNone}) {
      for (const bool stereo : {false, true}) {
        const audio::Sample sample = Noise(stereo, 1000, 7);
        for (const double step : {0.013, 0.37, 1.0, 2.71, 13.3}) {
          for (const bool filter : {false, true}) {
            SCOPED_TRACE(std::string(audio::MixKernelName(kernel)) + " " + audio::InterpolationName(interpolation) +
                         (stereo ? " stereo" : " mono") + " step " + std::to_string(step) +
                         (filter ? " filtered" : ""));
            const std::vector<float> want = Render(MixKernel::kScalar, interpolation, sample, step, filter);
            const std::vector<float> got = Render(kernel, interpolation, sample, step, filter);
            ASSERT_EQ(got.size(), want.size());
            float worst = 0.0f;
            float peak = 0.0f;
            for (std::size_t i = 0; i < got.size(); ++i) {
              worst = std::max(worst, std::fabs(got[i] - want[i]));
              peak = std::max(peak, std::fabs(want[i]));
            }
            // Rounding of sums in another order, which the resonant filter's
            // recursion carries on: 100 dB under the loudest sample. A wrong
            // tap, weight or gain shows from -30 dB up.
            EXPECT_LE(worst, 1e-5f * std::max(peak, 1.0f)) << "peak " << peak;
            ++compared;
          }
        }
      }
    }
  }
  RecordProperty("compared", compared);
}

}  // namespace
