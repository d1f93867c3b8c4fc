// The mixer: interpolation, loop wrap rules, gain ramps, pan law and the
// resonant filter, on hand-built samples.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "mixer.h"
#include "module.h"
#include "resonant_filter.h"

namespace {

using audio::LoopMode;
using audio::Mixer;
using audio::MixVoice;

constexpr uint32_t kRate = 44100;
constexpr uint64_t kOneFrame = uint64_t{1} << 32;

uint64_t Step(double frames) { return static_cast<uint64_t>(frames * 4294967296.0); }

// A sample from float frames; the padding holds `pad` (NaN shows any read
// outside the frames).
audio::Sample MakeSample(const std::vector<float>& frames, LoopMode mode = LoopMode::kNone, uint32_t begin = 0,
                         uint32_t end = 0, float pad = 0.0f) {
  audio::Sample s;
  s.length = static_cast<uint32_t>(frames.size());
  s.data.assign(frames.size() + 2 * audio::kSamplePadFrames, pad);
  std::copy(frames.begin(), frames.end(), s.data.begin() + audio::kSamplePadFrames);
  if (mode != LoopMode::kNone) {
    s.flags |= audio::kSampleLoop;
    if (mode == LoopMode::kPingPong) s.flags |= audio::kSamplePingPong;
    s.loopBegin = begin;
    s.loopEnd = end;
  }
  return s;
}

// Starts the sample on voice 0 at full, unramped gain 1 on both sides.
MixVoice& StartUnramped(Mixer& mixer, const audio::Sample& sample, uint64_t step) {
  mixer.StartNote(0, sample);
  MixVoice& v = mixer.Voice(0);
  v.step = step;
  v.targetLeft = v.targetRight = 1.0f;
  v.gainLeft = v.gainRight = 1.0f;
  v.rampTargetLeft = v.rampTargetRight = 1.0f;
  return v;
}

std::vector<float> MixLeft(Mixer& mixer, std::size_t frames) {
  std::vector<float> out(2 * frames);
  mixer.Mix(out.data(), frames);
  std::vector<float> left(frames);
  for (std::size_t i = 0; i < frames; ++i) left[i] = out[2 * i];
  return left;
}

float MaxJump(const std::vector<float>& x) {
  float jump = 0.0f;
  for (std::size_t i = 1; i < x.size(); ++i) jump = std::max(jump, std::fabs(x[i] - x[i - 1]));
  return jump;
}

TEST(Mixer, CubicInterpolationReproducesACubic) {
  const auto f = [](double x) { return (x - 50.0) * (x - 50.0) * (x - 50.0) / 125000.0; };
  std::vector<float> frames;
  for (int i = 0; i < 200; ++i) frames.push_back(static_cast<float>(f(i)));
  const audio::Sample sample = MakeSample(frames);
  Mixer mixer(kRate, 1);
  MixVoice& v = StartUnramped(mixer, sample, Step(0.25));
  v.position = audio::PositionFromFrame(5);
  const std::vector<float> out = MixLeft(mixer, 400);
  for (std::size_t n = 0; n < out.size(); ++n) {
    ASSERT_NEAR(out[n], f(5.0 + 0.25 * n), 2e-5) << "frame " << n;
  }
}

// With a step of one frame and no fraction, the output is the sequence of
// frames the position visits.
TEST(Mixer, LoopWrapRulesAtOneFrameSteps) {
  struct Case {
    const char* name;
    LoopMode mode;
    std::vector<int> visits;
  };
  const Case cases[] = {
      {"no loop ends after the last frame", LoopMode::kNone, {0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0}},
      {"forward loop", LoopMode::kForward, {0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 2, 3}},
      {"ping-pong plays the end frame twice, the begin frame once",
       LoopMode::kPingPong, {0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 3, 4, 5, 5, 4, 3, 2, 3}},
  };
  std::vector<float> frames;
  for (int i = 0; i < 8; ++i) frames.push_back(static_cast<float>(i) / 100.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mixer mixer(kRate, 1);
    const audio::Sample sample = MakeSample(frames, c.mode, 2, 6);
    MixVoice& v = StartUnramped(mixer, sample, kOneFrame);
    const std::vector<float> out = MixLeft(mixer, c.visits.size());
    for (std::size_t n = 0; n < out.size(); ++n) {
      EXPECT_FLOAT_EQ(out[n], c.visits[n] / 100.0f) << "frame " << n;
    }
    EXPECT_EQ(v.active, c.mode != LoopMode::kNone);
    EXPECT_EQ(v.ended, c.mode == LoopMode::kNone);
  }
}

// Any step, even one longer than the loop, keeps every read inside the
// frames (the padding is NaN here) and the position inside the loop.
TEST(Mixer, LoopsNeverReadOutsideTheFrames) {
  std::vector<float> frames;
  for (int i = 0; i < 16; ++i) frames.push_back(std::sin(i * 0.7f));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const LoopMode mode : {LoopMode::kForward, LoopMode::kPingPong}) {
    for (const double step : {0.3, 1.0, 1.7, 3.9, 13.3, 40.01}) {
      SCOPED_TRACE(testing::Message() << (mode == LoopMode::kForward ? "forward" : "ping-pong") << " step " << step);
      Mixer mixer(kRate, 1);
      const audio::Sample sample = MakeSample(frames, mode, 3, 16, nan);
      MixVoice& v = StartUnramped(mixer, sample, Step(step));
      const std::vector<float> out = MixLeft(mixer, 2000);
      for (std::size_t n = 0; n < out.size(); ++n) ASSERT_TRUE(std::isfinite(out[n])) << "frame " << n;
      EXPECT_TRUE(v.active);
      EXPECT_GE(v.position, audio::PositionFromFrame(3));
      EXPECT_LT(v.position, audio::PositionFromFrame(16));
    }
  }
}

TEST(Mixer, LoopedSoundsHaveNoDiscontinuity) {
  struct Case {
    const char* name;
    LoopMode mode;
    std::vector<float> frames;
    float slope;  // largest change per frame of the source
  };
  std::vector<float> sine, ramp;
  for (int i = 0; i < 64; ++i) sine.push_back(std::sin(2.0f * 3.14159265f * i / 64.0f));
  for (int i = 0; i < 32; ++i) ramp.push_back(i / 31.0f);
  const Case cases[] = {
      {"forward loop over one sine cycle", LoopMode::kForward, sine, 2.0f * 3.14159265f / 64.0f},
      {"ping-pong over a ramp", LoopMode::kPingPong, ramp, 1.0f / 31.0f},
  };
  for (const Case& c : cases) {
    for (const double step : {0.37, 1.0, 2.3}) {
      SCOPED_TRACE(testing::Message() << c.name << " step " << step);
      Mixer mixer(kRate, 1);
      const audio::Sample sample = MakeSample(c.frames, c.mode, 0, static_cast<uint32_t>(c.frames.size()));
      StartUnramped(mixer, sample, Step(step));
      const std::vector<float> out = MixLeft(mixer, 3000);
      EXPECT_LE(MaxJump(out), c.slope * static_cast<float>(step) * 1.25f + 1e-4f);
    }
  }
}

TEST(Mixer, RampsNoteStartVolumeJumpCutAndReplacement) {
  const audio::Sample ones = MakeSample(std::vector<float>(100, 1.0f), LoopMode::kForward, 0, 100);
  Mixer mixer(kRate, 1);
  const float bound = 1.0f / static_cast<float>(mixer.RampFrames()) * 1.01f;
  std::vector<float> all;
  const auto run = [&](std::size_t frames) {
    const std::vector<float> out = MixLeft(mixer, frames);
    all.insert(all.end(), out.begin(), out.end());
    return out;
  };
  // Note start from silence.
  mixer.StartNote(0, ones);
  mixer.Voice(0).step = kOneFrame;
  mixer.Voice(0).targetLeft = mixer.Voice(0).targetRight = 1.0f;
  std::vector<float> out = run(500);
  EXPECT_LE(out.front(), bound);
  EXPECT_FLOAT_EQ(out.back(), 1.0f);
  // Volume jump down.
  mixer.Voice(0).targetLeft = mixer.Voice(0).targetRight = 0.25f;
  out = run(500);
  EXPECT_FLOAT_EQ(out.back(), 0.25f);
  // A new note on the sounding voice: the old sound fades on a spare voice.
  mixer.StartNote(0, ones);
  mixer.Voice(0).step = kOneFrame;
  out = run(500);
  EXPECT_FLOAT_EQ(out.back(), 0.25f);
  // Cut: the slot is free at once, the sound dies away.
  mixer.CutVoice(0);
  EXPECT_FALSE(mixer.Voice(0).active);
  out = run(500);
  EXPECT_EQ(out.back(), 0.0f);
  EXPECT_LE(MaxJump(all), bound);
}

TEST(Mixer, SilentVoicesStillAdvanceAndEnd) {
  const audio::Sample sample = MakeSample(std::vector<float>(100, 0.5f));
  Mixer mixer(kRate, 1);
  mixer.StartNote(0, sample);
  MixVoice& v = mixer.Voice(0);
  v.step = kOneFrame;
  MixLeft(mixer, 60);
  EXPECT_TRUE(v.active);
  EXPECT_EQ(audio::FrameOfPosition(v.position), 60u);
  const std::vector<float> out = MixLeft(mixer, 60);
  EXPECT_FALSE(v.active);
  EXPECT_TRUE(v.ended);
  EXPECT_EQ(MaxJump(out), 0.0f);
}

TEST(Mixer, SustainLoopUntilReleaseThenSampleLoop) {
  audio::Sample s = MakeSample(std::vector<float>(40, 0.1f), LoopMode::kForward, 20, 40);
  s.flags |= audio::kSampleSustainLoop | audio::kSampleSustainPingPong;
  s.susLoopBegin = 5;
  s.susLoopEnd = 10;
  Mixer mixer(kRate, 1);
  mixer.StartNote(0, s);
  EXPECT_EQ(mixer.Voice(0).loopMode, LoopMode::kPingPong);
  EXPECT_EQ(mixer.Voice(0).loopEnd, 10u);
  mixer.SetLoop(0, s, /*released=*/true);
  EXPECT_EQ(mixer.Voice(0).loopMode, LoopMode::kForward);
  EXPECT_EQ(mixer.Voice(0).loopBegin, 20u);
}

TEST(Mixer, PanLawSurroundAndMono) {
  struct Case {
    const char* name;
    uint32_t volume;
    uint8_t pan;
    float songGain;
    bool stereo;
    float left, right;
  };
  const Case cases[] = {
      {"centre is half scale per side", 32768, 32, 1.0f, true, 0.5f, 0.5f},
      {"hard left", 32768, 0, 1.0f, true, 1.0f, 0.0f},
      {"hard right", 32768, 64, 1.0f, true, 0.0f, 1.0f},
      {"quarter", 32768, 16, 1.0f, true, 0.75f, 0.25f},
      {"surround is half scale, right inverted", 32768, audio::kPanSurround, 1.0f, true, 0.5f, -0.5f},
      {"mono ignores pan", 32768, 0, 1.0f, false, 1.0f, 1.0f},
      {"mono ignores surround", 32768, audio::kPanSurround, 1.0f, false, 1.0f, 1.0f},
      {"song gain 48/128 and half volume", 16384, 32, 0.375f, true, 0.09375f, 0.09375f},
      {"silent", 0, 10, 1.0f, true, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const audio::StereoGains g = audio::PanGains(c.volume, c.pan, c.songGain, c.stereo);
    EXPECT_FLOAT_EQ(g.left, c.left);
    EXPECT_FLOAT_EQ(g.right, c.right);
  }
}

// The song-wide gain: mix volume / 128, times the pre-amp of ModPlug-saved
// modules, chosen by the highest channel that any pattern uses.
TEST(Mixer, SongMixGainAndModPlugPreamp) {
  struct Case {
    const char* name;
    uint16_t createdWith, compatibleWith;
    uint8_t mixVolume;
    std::size_t channelCount;
    float gain;
  };
  const Case cases[] = {
      {"IT2 module: mix volume only", 0x0214, 0x0200, 128, 4, 1.0f},
      {"IT2 module at MV 48", 0x0214, 0x0214, 48, 16, 0.375f},
      {"ModPlug 0217/0200, 4 channels", 0x0217, 0x0200, 128, 4, 64.0f / 0x60},
      {"ModPlug 0214/0202, highest channel 6", 0x0214, 0x0202, 128, 7, 64.0f / 0x70},
      {"ModPlug, highest channel 15", 0x0217, 0x0200, 128, 16, 64.0f / 0x98},
      {"ModPlug, highest channel 31", 0x0217, 0x0200, 64, 32, 0.5f * 64.0f / 0xBC},
      {"ModPlug, channels past 31 use the last entry", 0x0217, 0x0200, 128, 64, 64.0f / 0xBC},
      {"signature halves must match", 0x0217, 0x0202, 128, 4, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    audio::Module song;
    song.createdWith = c.createdWith;
    song.compatibleWith = c.compatibleWith;
    song.mixVolume = c.mixVolume;
    song.channelCount = c.channelCount;
    EXPECT_FLOAT_EQ(audio::SongMixGain(song), c.gain);
  }
}

TEST(Mixer, StepFromFrequencyIsItsSixteenSixteenStep) {
  EXPECT_EQ(audio::StepFromFrequency(44100, 44100), kOneFrame);
  EXPECT_EQ(audio::StepFromFrequency(22050, 44100), kOneFrame / 2);
  EXPECT_EQ(audio::StepFromFrequency(8363, 44100), uint64_t{12428} << 16);  // (8363 << 16) / 44100
  EXPECT_EQ(audio::StepFromFrequency(100000, 44100), ((uint64_t{2} << 16) | 17535) << 16);
}

TEST(ResonantFilter, CutoffAndResonanceReferencePoints) {
  const struct {
    uint32_t cutoff;
    float hz;
  } points[] = {{0, 130.8f}, {16, 207.3f}, {64, 824.6f}, {112, 3280.7f}, {127, 5051.0f}};
  for (const auto& p : points) EXPECT_NEAR(audio::FilterCutoffHz(p.cutoff * 255), p.hz, 0.1f) << p.cutoff;
  for (const uint8_t q : {0, 64, 127}) {
    const audio::FilterCoefficients k = audio::ComputeFilterCoefficients(64 * 255, q, kRate);
    EXPECT_NEAR(k.a + k.b + k.c, 1.0f, 1e-5f);  // unit gain at DC
  }
  EXPECT_TRUE(audio::FilterIsOff(127 * 255, 0));
  EXPECT_FALSE(audio::FilterIsOff(127 * 255, 1));
  EXPECT_FALSE(audio::FilterIsOff(127 * 254, 0));
}

// Energy of the first difference against the energy of the signal: about 2
// for white noise, small once the high band is gone.
float HighBandShare(const std::vector<float>& x) {
  double total = 0.0, diff = 0.0;
  for (std::size_t i = 1; i < x.size(); ++i) {
    total += x[i] * x[i];
    diff += (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
  }
  return static_cast<float>(diff / total);
}

TEST(ResonantFilter, FilteredNoiseLosesItsHighBand) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> noise(8192);
  for (float& x : noise) x = uniform(random);
  const audio::Sample sample = MakeSample(noise, LoopMode::kForward, 0, 8192);

  Mixer plain(kRate, 1);
  StartUnramped(plain, sample, kOneFrame);
  EXPECT_GT(HighBandShare(MixLeft(plain, 8000)), 1.5f);

  Mixer filtered(kRate, 1);
  StartUnramped(filtered, sample, kOneFrame);
  filtered.SetFilter(0, 32 * 255, 0);  // about 330 Hz
  EXPECT_LT(HighBandShare(MixLeft(filtered, 8000)), 0.01f);

  // Back to "no filter" keeps the last coefficients until the next note.
  filtered.SetFilter(0, audio::kFilterCutoffOpen, 0);
  EXPECT_LT(HighBandShare(MixLeft(filtered, 8000)), 0.01f);
  filtered.StartNote(0, sample);
  EXPECT_FALSE(filtered.Voice(0).filterOn);
}

}  // namespace
