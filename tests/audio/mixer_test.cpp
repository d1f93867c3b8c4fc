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
#include "signal_measures.h"
#include "sinc_kernel.h"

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

// The sample's own loop: what the sequencer gives a voice of a sample
// without a sustain loop.
audio::LoopRegion SampleLoop(const audio::Sample& s) {
  if (!s.HasLoop()) return {};
  return {s.LoopIsPingPong() ? LoopMode::kPingPong : LoopMode::kForward, s.loopBegin, s.loopEnd};
}

// Starts the sample on voice 0 at full, unramped gain 1 on both sides.
MixVoice& StartUnramped(Mixer& mixer, const audio::Sample& sample, uint64_t step) {
  mixer.StartNote(0, sample, SampleLoop(sample));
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
  mixer.SetInterpolation(audio::Interpolation::kCubic);
  MixVoice& v = StartUnramped(mixer, sample, Step(0.25));
  v.position = audio::PositionFromFrame(5);
  const std::vector<float> out = MixLeft(mixer, 400);
  for (std::size_t n = 0; n < out.size(); ++n) {
    ASSERT_NEAR(out[n], f(5.0 + 0.25 * n), 2e-5) << "frame " << n;
  }
}

TEST(Interpolation, NamesReadBackAndStrangersAreRefused) {
  using audio::Interpolation;
  for (const Interpolation i : {Interpolation::kSinc8, Interpolation::kCubic, Interpolation::kLinear, Interpolation::kNone}) {
    Interpolation parsed = i == Interpolation::kNone ? Interpolation::kSinc8 : Interpolation::kNone;
    EXPECT_TRUE(audio::ParseInterpolation(audio::InterpolationName(i), &parsed)) << audio::InterpolationName(i);
    EXPECT_EQ(parsed, i);
  }
  for (const char* text : {"", "Sinc8", "sinc", "cubic ", "sinc8x"}) {
    Interpolation parsed = Interpolation::kLinear;
    EXPECT_FALSE(audio::ParseInterpolation(text, &parsed)) << '"' << text << '"';
    EXPECT_EQ(parsed, Interpolation::kLinear);
  }
  EXPECT_FALSE(audio::ParseInterpolation("cubic", nullptr));
  EXPECT_STREQ(audio::InterpolationName(Interpolation::kSinc8), "sinc8");
}

// A sine well inside the band comes out of the 8-tap sinc nearly exact at
// any fraction, far closer than the cubic gets: the phases, the tap order
// and the normalisation are right.
TEST(Mixer, Sinc8ReproducesABandLimitedSine) {
  const double cycle = 9.3;  // frames per cycle: a fifth of the sample's Nyquist rate
  const auto f = [&](double x) { return 0.8 * std::sin(2.0 * 3.14159265358979 * x / cycle); };
  std::vector<float> frames;
  for (int i = 0; i < 600; ++i) frames.push_back(static_cast<float>(f(i)));
  const audio::Sample sample = MakeSample(frames);
  struct Case {
    audio::Interpolation interpolation;
    double worst;  // largest error allowed
  };
  const Case cases[] = {{audio::Interpolation::kSinc8, 2e-3}, {audio::Interpolation::kCubic, 2e-2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(audio::InterpolationName(c.interpolation));
    Mixer mixer(kRate, 1);
    mixer.SetInterpolation(c.interpolation);
    MixVoice& v = StartUnramped(mixer, sample, Step(0.3711));
    v.position = audio::PositionFromFrame(20);
    const std::vector<float> out = MixLeft(mixer, 1200);
    double worst = 0.0;
    for (std::size_t n = 0; n < out.size(); ++n) worst = std::max(worst, std::fabs(out[n] - f(20.0 + 0.3711 * n)));
    EXPECT_LT(worst, c.worst);
    if (c.interpolation == audio::Interpolation::kSinc8) {
      EXPECT_LT(worst, 2e-4) << "sinc8 should be near exact";
    }
  }
}

// The kernel is a windowed sinc: one at distance 0, zero at whole frames
// and from four frames on, symmetric.
TEST(Mixer, Sinc8KernelShape) {
  EXPECT_DOUBLE_EQ(audio::SincTap(0.0), 1.0);
  for (const double d : {1.0, 2.0, 3.0, -1.0, -3.0, 4.0, -4.0, 4.5}) EXPECT_EQ(audio::SincTap(d), 0.0) << d;
  for (const double d : {0.25, 0.5, 1.7, 3.2}) EXPECT_DOUBLE_EQ(audio::SincTap(d), audio::SincTap(-d)) << d;
  EXPECT_GT(audio::SincTap(0.5), 0.5);
  EXPECT_LT(audio::SincTap(1.5), 0.0);
}

// Every row of the phase table built with the program, applied to known
// signals: a constant passes unchanged, a slow sine and cosine come out at
// the phase's fraction (so the taps are in order and the phases run the
// right way), phase 0 is the frame itself, and the rows mirror about the
// half phase as a symmetric kernel must.
TEST(Mixer, Sinc8TableInterpolatesEveryPhase) {
  const audio::SincTable& table = audio::TheSincTable();
  constexpr std::size_t kPhases = audio::SincTable::kPhases;
  const double omega = 2.0 * 3.14159265358979 / 9.3;  // a fifth of the Nyquist rate
  const auto row = [&](std::size_t phase) { return table.weights + audio::kSincTaps * phase; };
  for (std::size_t phase = 0; phase < kPhases; ++phase) {
    const double t = static_cast<double>(phase) / kPhases;
    double constant = 0.0, sine = 0.0, cosine = 0.0;
    for (int k = 0; k < audio::kSincTaps; ++k) {
      const double at = k - audio::kSincTapsBefore;  // the tap's frame, from the position's
      constant += row(phase)[k];
      sine += row(phase)[k] * std::sin(omega * at);
      cosine += row(phase)[k] * std::cos(omega * at);
    }
    ASSERT_NEAR(constant, 1.0, 1e-6) << "phase " << phase;
    ASSERT_NEAR(sine, std::sin(omega * t), 2e-4) << "phase " << phase;
    ASSERT_NEAR(cosine, std::cos(omega * t), 2e-4) << "phase " << phase;
    if (phase > 0) {
      for (int k = 0; k < audio::kSincTaps; ++k) {
        ASSERT_NEAR(row(phase)[k], row(kPhases - phase)[audio::kSincTaps - 1 - k], 1e-6)
            << "phase " << phase << " tap " << k;
      }
    }
  }
  const float identity[audio::kSincTaps] = {0, 0, 0, 1, 0, 0, 0, 0};
  for (int k = 0; k < audio::kSincTaps; ++k) EXPECT_NEAR(row(0)[k], identity[k], 1e-7) << k;
  // The position's fraction picks the phase, whatever its whole frames.
  EXPECT_EQ(table.Weights((int64_t{7} << 32) + (int64_t{5} << 20)), table.weights + 5 * audio::kSincTaps);
  EXPECT_EQ(table.Weights(int64_t{-1}), table.weights + (audio::SincTable::kPhases - 1) * audio::kSincTaps);
}

// A stereo sample plays its left half through the left gain and its right
// half through the right gain; a mono one plays its one half through both.
TEST(Mixer, StereoSampleHalvesReachTheirSides) {
  audio::Sample stereo = MakeSample(std::vector<float>(64, 0.5f), LoopMode::kForward, 0, 64);
  stereo.dataRight.assign(stereo.data.size(), -0.25f);
  const audio::Sample mono = MakeSample(std::vector<float>(64, 0.5f), LoopMode::kForward, 0, 64);
  struct Case {
    const char* name;
    const audio::Sample* sample;
    float gainLeft, gainRight;
    float left, right;
  };
  const Case cases[] = {
      {"stereo, centred", &stereo, 1.0f, 1.0f, 0.5f, -0.25f},
      {"stereo, hard left", &stereo, 1.0f, 0.0f, 0.5f, 0.0f},
      {"stereo, hard right", &stereo, 0.0f, 2.0f, 0.0f, -0.5f},
      {"mono", &mono, 1.0f, 0.5f, 0.5f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto interpolation : {audio::Interpolation::kSinc8, audio::Interpolation::kCubic, audio::Interpolation::kNone}) {
      Mixer mixer(kRate, 1);
      mixer.SetInterpolation(interpolation);
      MixVoice& v = StartUnramped(mixer, *c.sample, Step(0.77));
      v.targetLeft = v.gainLeft = v.rampTargetLeft = c.gainLeft;
      v.targetRight = v.gainRight = v.rampTargetRight = c.gainRight;
      std::vector<float> out(2 * 300);
      mixer.Mix(out.data(), 300);
      // From frame 4 on: before, the sinc's taps read the silence before the
      // sample's start.
      for (std::size_t n = 4; n < 300; ++n) {
        ASSERT_NEAR(out[2 * n], c.left, 1e-5f) << "frame " << n;
        ASSERT_NEAR(out[2 * n + 1], c.right, 1e-5f) << "frame " << n;
      }
    }
  }
}

// A one-shot sound that runs out leaves its last output value, shrinking by
// 1/4096 per frame (94 dB a second at 44.1 kHz), across block boundaries and
// while a new note plays on the same voice; a looped or cut sound leaves none.
TEST(Mixer, OneShotEndLeavesADecayingTail) {
  const audio::Sample shot = MakeSample({0.1f, 0.3f, 0.6f, 0.8f});  // stops on its peak
  for (const uint32_t rate : {44100u, 22050u}) {
    SCOPED_TRACE(rate);
    Mixer mixer(rate, 1);
    StartUnramped(mixer, shot, kOneFrame);
    std::vector<float> out = MixLeft(mixer, 4);
    EXPECT_FLOAT_EQ(out[3], 0.8f);
    EXPECT_FALSE(mixer.Voice(0).active);
    // The slot is free: a silent note there does not disturb the tail.
    mixer.StartNote(0, shot, SampleLoop(shot));
    mixer.Voice(0).step = kOneFrame;
    mixer.Voice(0).targetLeft = mixer.Voice(0).targetRight = 0.0f;
    std::vector<float> tail = MixLeft(mixer, 1000);
    std::vector<float> more = MixLeft(mixer, 20000);
    tail.insert(tail.end(), more.begin(), more.end());
    for (std::size_t n = 0; n < tail.size(); n += 997) {
      ASSERT_NEAR(tail[n], 0.8 * std::pow(1.0 - 1.0 / 4096.0, n + 1.0), 1e-4) << "tail frame " << n;
    }
    // 4096 frames is its time constant, whatever the rate.
    EXPECT_NEAR(tail[4095] / 0.8f, std::exp(-1.0), 1e-3);
  }
  // A cut sound fades by the ramp and leaves no tail.
  Mixer mixer(kRate, 1);
  const audio::Sample held = MakeSample(std::vector<float>(64, 0.5f), LoopMode::kForward, 0, 64);
  StartUnramped(mixer, held, kOneFrame);  // the voice reads the sample's frames: keep it alive
  MixLeft(mixer, 10);
  mixer.CutVoice(0);
  const std::vector<float> after = MixLeft(mixer, mixer.RampFrames() + 5);
  EXPECT_EQ(after.back(), 0.0f);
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
      // (what follows the end is the end tail, tested on its own)
      {"no loop ends after the last frame", LoopMode::kNone, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"forward loop", LoopMode::kForward, {0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 2, 3}},
      // Turning back mirrors about the loop end (the position on the end
      // reads frame 6, stored after a loop no longer than the sinc's
      // look-ahead); a backward pass that lands on the begin frame plays it
      // once and turns, so a round trip is 2 x 4 frames.
      {"ping-pong turns about the loop end and on reaching the begin frame",
       LoopMode::kPingPong, {0, 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 3, 4, 5, 6, 5, 4, 3, 2, 3}},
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

// A step of several loop lengths: the overshoot is counted in whole frames
// modulo a round trip of 2 x length (here 8 frames over the loop 2..6),
// the end mirrors the whole position, the begin mirrors the fraction about
// half a frame past it, and an overshoot of a length or more goes on in
// the same direction from the other end. Notes far above a sample's pitch
// play exactly this sequence in the reference renders.
TEST(Mixer, PingPongStepOfSeveralRoundTrips) {
  // Linear interpolation over frames n / 100 shows the position read (past
  // the end of this four-frame loop the taps read the stored frame 6).
  const double read[] = {
      0.0,
      3.25,  // 11.25: 5 past the end, a length or more: forward from the begin
      5.5,   // 14.5: 0 past the end, mirrored about it (5.5, backward)
      2.75,  // -5.75: 8 before the begin, a whole round trip: fraction mirrored (forward)
      6.0,   // 14.0 on a whole frame: lands on the end itself (backward)
      2.25,  // -5.25 (forward)
      5.5,   // 13.5: 7 past the end: forward from the begin (5.5)
      3.25,  // 16.75: 10 past the end, 2 in the round trip (backward)
      4.0,   // -8.0 on a whole frame: 10 before the begin, 2 in the round trip (forward)
      4.75,  // 15.25: 9 past the end, 1 in the round trip (backward)
      3.5,   // -6.5: 9 before the begin, 1 in the round trip (forward)
  };
  std::vector<float> frames;
  for (int i = 0; i < 8; ++i) frames.push_back(static_cast<float>(i) / 100.0f);
  const audio::Sample sample = MakeSample(frames, LoopMode::kPingPong, 2, 6);
  {
    Mixer mixer(kRate, 1);
    mixer.SetInterpolation(audio::Interpolation::kLinear);
    StartUnramped(mixer, sample, Step(11.25));
    const std::vector<float> out = MixLeft(mixer, std::size(read));
    for (std::size_t n = 0; n < out.size(); ++n) EXPECT_NEAR(out[n], read[n] / 100.0, 1e-6) << "frame " << n;
  }
  // A backward overshoot of 2 x length - 1 frames lands on the begin frame
  // and turns there at once: 3.0 - 7.25 is 7 before the begin, a length or
  // more, so the pass goes on backward from the end to 2.75, which lies on
  // the begin frame and reads forward as 2.25.
  Mixer mixer(kRate, 1);
  mixer.SetInterpolation(audio::Interpolation::kLinear);
  StartUnramped(mixer, sample, Step(7.25));
  const double turned[] = {0.0, 4.75, 4.5, 4.25, 4.0, 3.75, 3.5, 3.25, 3.0, 2.25, 2.5, 2.75, 2.0};
  const std::vector<float> out = MixLeft(mixer, std::size(turned));
  for (std::size_t n = 0; n < out.size(); ++n) EXPECT_NEAR(out[n], turned[n] / 100.0, 1e-6) << "frame " << n;
}

// A loop no longer than the sinc's look-ahead (four frames), forward or
// ping-pong, is not followed by the taps: they read the frames stored past
// the loop end and silence past the sample, so on its first pass the voice
// sounds like the one-shot sample with silence appended. A longer loop
// wraps or mirrors its taps and does not.
TEST(Mixer, ShortLoopTapsReadPastTheLoopEnd) {
  struct Case {
    const char* name;
    LoopMode mode;
    uint32_t loopBegin;
    bool likeOneShot;
  };
  const Case cases[] = {
      {"two-frame loop at the sample's end", LoopMode::kForward, 6, true},
      {"three-frame loop", LoopMode::kForward, 5, true},
      {"loop as long as the look-ahead", LoopMode::kForward, 4, true},
      {"loop one frame longer", LoopMode::kForward, 3, false},
      {"two-frame ping-pong loop", LoopMode::kPingPong, 6, true},
      {"three-frame ping-pong loop", LoopMode::kPingPong, 5, true},
      {"ping-pong loop as long as the look-ahead", LoopMode::kPingPong, 4, true},
      {"ping-pong loop one frame longer", LoopMode::kPingPong, 3, false},
  };
  const std::vector<float> frames = {0.4f, 0.35f, 0.05f, -0.45f, 0.2f, -0.3f, 0.9f, 0.05f};
  std::vector<float> extended = frames;
  extended.resize(frames.size() + audio::kSincTapsAfter + 1, 0.0f);
  const std::size_t firstPass = 2 * frames.size();  // half-frame steps up to the loop end
  Mixer plain(kRate, 1);
  const audio::Sample plainSample = MakeSample(extended);  // read by the mixer: must outlive it
  StartUnramped(plain, plainSample, Step(0.5));
  const std::vector<float> expected = MixLeft(plain, firstPass);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mixer mixer(kRate, 1);
    const audio::Sample sample =
        MakeSample(frames, c.mode, c.loopBegin, static_cast<uint32_t>(frames.size()), nan);
    StartUnramped(mixer, sample, Step(0.5));
    const std::vector<float> out = MixLeft(mixer, firstPass + 200);
    float largest = 0.0f;
    for (std::size_t n = 0; n < firstPass; ++n) largest = std::max(largest, std::fabs(out[n] - expected[n]));
    if (c.likeOneShot) {
      EXPECT_LT(largest, 1e-6f);
    } else {
      EXPECT_GT(largest, 1e-3f);
    }
    for (std::size_t n = 0; n < out.size(); ++n) ASSERT_TRUE(std::isfinite(out[n])) << "frame " << n;
  }
}

// Once a forward loop has wrapped, the sinc's taps before the loop begin
// read the frames before the loop end: the looped voice plays exactly what
// the loop unrolled into a long one-shot sample plays.
TEST(Mixer, WrappedLoopTapsBeforeTheBeginReadTheLoopEnd) {
  struct Case {
    const char* name;
    uint32_t begin;
  };
  for (const Case& c : {Case{"loop at the sample's start", 0}, Case{"loop after a lead-in", 5}}) {
    SCOPED_TRACE(c.name);
    constexpr uint32_t kSpan = 16;
    std::vector<float> frames;
    for (uint32_t i = 0; i < c.begin + kSpan; ++i) frames.push_back(std::sin(static_cast<float>(i * i) * 0.37f));
    std::vector<float> unrolled(frames.begin(), frames.begin() + c.begin);
    for (int pass = 0; pass < 8; ++pass) unrolled.insert(unrolled.end(), frames.begin() + c.begin, frames.end());
    const audio::Sample looped = MakeSample(frames, LoopMode::kForward, c.begin, c.begin + kSpan);
    const audio::Sample straight = MakeSample(unrolled);
    Mixer a(kRate, 1);
    Mixer b(kRate, 1);
    StartUnramped(a, looped, Step(0.37));
    StartUnramped(b, straight, Step(0.37));
    const std::vector<float> outA = MixLeft(a, 250);
    const std::vector<float> outB = MixLeft(b, 250);
    for (std::size_t n = 0; n < outA.size(); ++n) ASSERT_NEAR(outA[n], outB[n], 1e-5f) << "frame " << n;
  }
}

// The sinc's taps before a ping-pong loop's begin read the stored lead-in
// on the first pass, and the loop mirrored about its begin (begin frame
// first) once the loop has turned: the forward pass after a turn at the
// begin reads begin, begin + 1, begin + 2 where the lead-in lies.
TEST(Mixer, PingPongTapsBeforeTheBeginMirrorOnceTurned) {
  constexpr uint32_t kBegin = 4;
  constexpr uint32_t kEnd = 14;
  std::vector<float> frames;
  for (uint32_t i = 0; i < kEnd; ++i) {
    frames.push_back(i < kBegin ? 5.0f + static_cast<float>(i) : std::sin(static_cast<float>(i * i) * 0.37f));
  }
  const audio::Sample sample = MakeSample(frames, LoopMode::kPingPong, kBegin, kEnd);
  const int64_t fraction = int64_t{3} << 30;  // 0.75
  struct Case {
    const char* name;
    bool turned;  // the voice comes backwards to the begin and turns there
  };
  for (const Case& c : {Case{"first forward pass", false}, Case{"forward pass after a turn", true}}) {
    SCOPED_TRACE(c.name);
    Mixer mixer(kRate, 1);
    MixVoice& v = StartUnramped(mixer, sample, Step(1e-6));
    if (c.turned) {
      // Backwards inside the begin frame: the voice turns there, mirrored
      // about half a frame past the begin, to begin + 0.75.
      v.wrapped = true;
      v.backwards = true;
      v.position = audio::PositionFromFrame(kBegin) + (int64_t{1} << 30);
    } else {
      v.position = audio::PositionFromFrame(kBegin) + fraction;
    }
    const float* w = audio::TheSincTable().Weights(fraction);
    float expected = 0.0f;
    for (int k = 0; k < audio::kSincTaps; ++k) {
      int64_t frame = int64_t{kBegin} - audio::kSincTapsBefore + k;
      if (c.turned && frame < kBegin) frame = 2 * int64_t{kBegin} - 1 - frame;
      expected += w[k] * frames[static_cast<std::size_t>(frame)];
    }
    const std::vector<float> out = MixLeft(mixer, 1);
    EXPECT_NEAR(out[0], expected, 1e-5f);
    EXPECT_FALSE(v.backwards);
  }
}

// Any step, even one longer than the loop, keeps every read inside the
// frames (the padding is NaN here) and the position within one step of the
// loop (a position that reached the loop's end is wrapped by the next
// block).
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
      EXPECT_GE(v.position, audio::PositionFromFrame(3) - static_cast<int64_t>(Step(step)));
      EXPECT_LT(v.position, audio::PositionFromFrame(16) + static_cast<int64_t>(Step(step)));
    }
  }
}

// The mixer renders long runs several frames at a time (eight, then four,
// then one by one) and short ones frame by frame, and reads near a loop's
// edges through a gathered window: mixed one frame per block (every run one
// frame long), in 12-frame blocks (an eight-frame step, a four-frame step)
// or in 512-frame blocks, a voice gives the same output up to float
// rounding, whatever its layout, loop, step, ramp or filter.
TEST(Mixer, BlockSizeDoesNotChangeTheOutput) {
  struct Case {
    const char* name;
    bool stereo;
    bool filter;
    LoopMode mode;
    uint32_t loopBegin;
    uint32_t loopEnd;
    double step;
  };
  const Case cases[] = {
      {"mono forward loop from 0", false, false, LoopMode::kForward, 0, 300, 1.37},
      {"stereo forward loop, slow", true, false, LoopMode::kForward, 40, 300, 0.23},
      {"mono ping-pong, filtered", false, true, LoopMode::kPingPong, 2, 200, 2.71},
      {"stereo ping-pong, filtered", true, true, LoopMode::kPingPong, 100, 107, 0.61},
      {"mono loop shorter than the taps", false, false, LoopMode::kForward, 10, 13, 0.9},
      {"stereo one-shot running out", true, false, LoopMode::kNone, 0, 0, 0.83},
      {"mono one-shot, fast", false, true, LoopMode::kNone, 0, 0, 5.3},
  };
  std::vector<float> frames;
  for (int i = 0; i < 300; ++i) frames.push_back(std::sin(i * 0.21f) * 0.8f + std::sin(i * 1.9f) * 0.2f);
  for (const audio::Interpolation interpolation : {audio::Interpolation::kSinc8, audio::Interpolation::kCubic}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << audio::InterpolationName(interpolation));
      audio::Sample sample = MakeSample(frames, c.mode, c.loopBegin, c.loopEnd);
      if (c.stereo) {
        sample.dataRight = sample.data;
        for (float& x : sample.dataRight) x *= -0.5f;
      }
      constexpr std::size_t kFrames = 4096;
      // Gain changes (ramps) at frames that are block boundaries either way.
      const auto render = [&](std::size_t block) {
        Mixer mixer(kRate, 1);
        mixer.SetInterpolation(interpolation);
        mixer.StartNote(0, sample, SampleLoop(sample));
        MixVoice& v = mixer.Voice(0);
        v.step = Step(c.step);
        v.targetLeft = 0.9f;
        v.targetRight = 0.4f;
        if (c.filter) mixer.SetFilter(0, 40 * 255, 60);
        std::vector<float> out(2 * kFrames);
        for (std::size_t at = 0; at < kFrames; at += block) {
          if (at == 1536) v.targetLeft = 0.1f;
          if (at == 3072) v.targetRight = 1.0f;
          mixer.Mix(out.data() + 2 * at, std::min(block, kFrames - at));
        }
        return out;
      };
      const std::vector<float> single = render(1);
      for (const std::size_t block : {std::size_t{512}, std::size_t{12}}) {
        const std::vector<float> blocked = render(block);
        float worst = 0.0f;
        for (std::size_t n = 0; n < blocked.size(); ++n) worst = std::max(worst, std::fabs(blocked[n] - single[n]));
        EXPECT_LT(worst, 1e-5f) << block << "-frame blocks";
      }
    }
  }
}

TEST(Mixer, LoopedSoundsHaveNoDiscontinuity) {
  struct Case {
    const char* name;
    LoopMode mode;
    std::vector<float> frames;
    float slope;  // largest change per frame of the source
    float turnJump;  // frames the position skips at a turn
  };
  std::vector<float> sine, ramp;
  for (int i = 0; i < 64; ++i) sine.push_back(std::sin(2.0f * 3.14159265f * i / 64.0f));
  for (int i = 0; i < 32; ++i) ramp.push_back(i / 31.0f);
  const Case cases[] = {
      {"forward loop over one sine cycle", LoopMode::kForward, sine, 2.0f * 3.14159265f / 64.0f, 0.0f},
      // The forward turn at the loop begin skips one frame (see above).
      {"ping-pong over a ramp", LoopMode::kPingPong, ramp, 1.0f / 31.0f, 1.0f},
  };
  for (const Case& c : cases) {
    for (const double step : {0.37, 1.0, 2.3}) {
      SCOPED_TRACE(testing::Message() << c.name << " step " << step);
      Mixer mixer(kRate, 1);
      const audio::Sample sample = MakeSample(c.frames, c.mode, 0, static_cast<uint32_t>(c.frames.size()));
      StartUnramped(mixer, sample, Step(step));
      const std::vector<float> out = MixLeft(mixer, 3000);
      EXPECT_LE(MaxJump(out), c.slope * (static_cast<float>(step) + c.turnJump) * 1.25f + 1e-4f);
    }
  }
}

// Gains move by 1/64 of their gap per frame at 44.1 kHz (a time constant
// of 64 frames) and land on the target when the ramp is over: no jump is
// larger than 1/64 of the change, and a new note over a sounding one
// crossfades at constant level.
TEST(Mixer, RampsNoteStartVolumeJumpCutAndReplacement) {
  const audio::Sample ones = MakeSample(std::vector<float>(100, 1.0f), LoopMode::kForward, 0, 100);
  Mixer mixer(kRate, 1);
  const std::size_t rampFrames = mixer.RampFrames();
  const float bound = 1.0f / 64.0f * 1.001f;
  std::vector<float> all;
  const auto run = [&](std::size_t frames) {
    const std::vector<float> out = MixLeft(mixer, frames);
    all.insert(all.end(), out.begin(), out.end());
    return out;
  };
  // Note start from silence.
  mixer.StartNote(0, ones, SampleLoop(ones));
  mixer.Voice(0).step = kOneFrame;
  mixer.Voice(0).targetLeft = mixer.Voice(0).targetRight = 1.0f;
  std::vector<float> out = run(rampFrames + 10);
  EXPECT_LE(out.front(), bound);
  EXPECT_NEAR(out[63], 1.0 - std::exp(-1.0), 0.005) << "one time constant in";
  EXPECT_FLOAT_EQ(out.back(), 1.0f);
  // Volume jump down.
  mixer.Voice(0).targetLeft = mixer.Voice(0).targetRight = 0.25f;
  out = run(rampFrames + 10);
  EXPECT_FLOAT_EQ(out.back(), 0.25f);
  // A new note on the sounding voice: the old sound fades on a spare voice
  // while the new one rises, and the two always add up to the same level.
  mixer.StartNote(0, ones, SampleLoop(ones));
  mixer.Voice(0).step = kOneFrame;
  out = run(rampFrames + 10);
  for (std::size_t n = 0; n < out.size(); ++n) ASSERT_NEAR(out[n], 0.25f, 1e-5f) << "frame " << n;
  // Cut: the slot is free at once, the sound dies away.
  mixer.CutVoice(0);
  EXPECT_FALSE(mixer.Voice(0).active);
  out = run(rampFrames + 10);
  EXPECT_EQ(out.back(), 0.0f);
  EXPECT_LE(MaxJump(all), bound);
}

TEST(Mixer, SilentVoicesStillAdvanceAndEnd) {
  const audio::Sample sample = MakeSample(std::vector<float>(100, 0.5f));
  Mixer mixer(kRate, 1);
  mixer.StartNote(0, sample, SampleLoop(sample));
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

// A voice whose pitch drops to 0 (a C-5 speed of 0, a slide down to
// nothing) is skipped, not held on one value: it sounds nothing, stays where
// it was, and plays on from there when its pitch returns.
TEST(Mixer, ZeroStepVoiceIsSilentAndResumesInPlace) {
  std::vector<float> frames(64);
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = 0.25f + 0.01f * static_cast<float>(i);
  const audio::Sample sample = MakeSample(frames, LoopMode::kForward, 0, static_cast<uint32_t>(frames.size()));
  Mixer reference(kRate, 1);
  StartUnramped(reference, sample, kOneFrame);
  const std::vector<float> first = MixLeft(reference, 10);
  const std::vector<float> then = MixLeft(reference, 10);

  Mixer mixer(kRate, 1);
  MixVoice& v = StartUnramped(mixer, sample, kOneFrame);
  EXPECT_EQ(MixLeft(mixer, 10), first);
  v.step = 0;
  const std::vector<float> still = MixLeft(mixer, 50);
  EXPECT_EQ(still, std::vector<float>(50, 0.0f));
  EXPECT_TRUE(v.active);
  EXPECT_EQ(audio::FrameOfPosition(v.position), 10u);
  v.step = kOneFrame;
  EXPECT_EQ(MixLeft(mixer, 10), then);
}

// A note off between two blocks leaves the sustain loop from where the
// position stood: a position that reached the loop end as a block ended
// is wrapped only when the next block plays on in the same loop.
TEST(Mixer, SustainLoopEndWrapsOnlyWhenPlayedOn) {
  std::vector<float> ramp(10);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 10.0f;
  const audio::Sample s = MakeSample(ramp);
  const audio::LoopRegion sustain{LoopMode::kForward, 0, 4};
  struct Case {
    const char* name;
    bool release;
    float next;  // the frame played after the block that reached the loop end
  };
  for (const Case& c : {Case{"held: back to the loop begin", false, 0.0f},
                        Case{"released: on past the loop end", true, 0.4f}}) {
    SCOPED_TRACE(c.name);
    Mixer mixer(kRate, 1);
    mixer.SetInterpolation(audio::Interpolation::kNone);
    StartUnramped(mixer, s, kOneFrame);
    mixer.SetLoop(0, sustain);
    MixLeft(mixer, 4);
    // The renderer hands over the loop the sequencer chose on every tick:
    // none, once this sample is released.
    if (c.release) mixer.SetLoop(0, audio::LoopRegion{});
    EXPECT_FLOAT_EQ(MixLeft(mixer, 1)[0], c.next);
  }
}

// Surround plays the left side inverted on the right from its first frame;
// the right gain waits meanwhile and ramps on from where it stood when
// surround ends.
TEST(Mixer, SurroundSwitchesTheRightSideAtOnce) {
  const audio::Sample ones = MakeSample(std::vector<float>(100, 1.0f), LoopMode::kForward, 0, 100);
  Mixer mixer(kRate, 1);
  MixVoice& v = StartUnramped(mixer, ones, kOneFrame);
  v.targetLeft = v.gainLeft = v.rampTargetLeft = 0.0f;  // hard right
  MixLeft(mixer, 8);
  const auto mix = [&](std::size_t frames) {
    std::vector<float> out(2 * frames);
    mixer.Mix(out.data(), frames);
    return out;
  };
  v.surround = true;
  v.targetLeft = 0.5f;
  v.targetRight = -0.5f;
  std::vector<float> out = mix(mixer.RampFrames() + 4);
  EXPECT_GT(out[2], 0.0f);
  for (std::size_t i = 0; i < out.size() / 2; ++i) ASSERT_FLOAT_EQ(out[2 * i + 1], -out[2 * i]) << "frame " << i;
  EXPECT_FLOAT_EQ(out[out.size() - 2], 0.5f);
  // Back to a pan: the left side ramps on from 0.5, the right from 1.
  v.surround = false;
  v.targetLeft = 0.25f;
  v.targetRight = 0.75f;
  out = mix(mixer.RampFrames() + 4);
  EXPECT_NEAR(out[0], 0.5f, 0.01f);
  EXPECT_NEAR(out[1], 1.0f, 0.01f);
  EXPECT_FLOAT_EQ(out[out.size() - 2], 0.25f);
  EXPECT_FLOAT_EQ(out[out.size() - 1], 0.75f);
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

// The step is the exact ratio of frequency to rate in 32.32, not IT2's
// 16.16 (which would play these notes up to 80 ppm flat).
// The step is the frequency times a reciprocal of the rate with 47
// fraction bits: never above the exact ratio, and below it by no more than
// the reciprocal's own error (under 1e-9 of the step at any rate up to
// 192 kHz, 1.76e-10 at 44.1 kHz).
TEST(Mixer, StepFromFrequencyIsTheRatioThroughAReciprocal) {
  struct Case {
    uint32_t frequency, rate;
  };
  const Case cases[] = {{44100, 44100}, {22050, 44100}, {8363, 44100}, {100000, 44100}, {21072, 48000},
                        {1, 192000}, {0xFFFFFFFFu, 8000}, {0xFFFFFFFFu, 192000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequency << " Hz at " << c.rate);
    const uint64_t step = audio::StepFromFrequency(c.frequency, c.rate);
    const uint64_t exact = (static_cast<uint64_t>(c.frequency) << 32) / c.rate;
    EXPECT_LE(step, exact);
    EXPECT_LE(static_cast<double>(exact - step), static_cast<double>(exact) * c.rate / 140737488355328.0 + 2.0);
  }
  // The reference renders' steps at 44.1 kHz: a sample at the output rate
  // plays one unit of the 32.32 grid slow, and a note at 920325984 Hz (a
  // step of 20869.07 frames) 3.7e-6 of a frame per output frame slow.
  EXPECT_EQ(audio::StepFromFrequency(44100, 44100), 4294967295u);
  EXPECT_EQ(audio::StepFromFrequency(920325984, 44100), 89631972840011u);
  EXPECT_EQ(audio::StepFromFrequency(8363, 0), 0u);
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

double HighBandShare(const std::vector<float>& x) {
  return testsupport::HighBandShare(x.data(), x.size());
}

TEST(ResonantFilter, FilteredNoiseLosesItsHighBand) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> noise(8192);
  for (float& x : noise) x = uniform(random);
  const audio::Sample sample = MakeSample(noise, LoopMode::kForward, 0, 8192);

  Mixer plain(kRate, 1);
  StartUnramped(plain, sample, kOneFrame);
  EXPECT_GT(HighBandShare(MixLeft(plain, 8000)), 1.5);

  Mixer filtered(kRate, 1);
  StartUnramped(filtered, sample, kOneFrame);
  filtered.SetFilter(0, 32 * 255, 0);  // about 330 Hz
  EXPECT_LT(HighBandShare(MixLeft(filtered, 8000)), 0.01);

  // Back to "no filter" keeps the last coefficients until the next note.
  filtered.SetFilter(0, audio::kFilterCutoffOpen, 0);
  EXPECT_LT(HighBandShare(MixLeft(filtered, 8000)), 0.01);
  filtered.StartNote(0, sample, SampleLoop(sample));
  EXPECT_FALSE(filtered.Voice(0).filterOn);
}

}  // namespace

// A portamento's sample change puts the new sample on the sounding voice
// from frame 0 at full gain: no ramp-in and no fading copy of the old one.
TEST(Mixer, SampleSwitchKeepsTheVoiceSounding) {
  const audio::Sample low = MakeSample(std::vector<float>(256, 0.25f), LoopMode::kForward, 0, 256, 0.25f);
  const audio::Sample high = MakeSample(std::vector<float>(256, 0.5f), LoopMode::kForward, 0, 256, 0.5f);
  Mixer mixer(kRate, 1);
  mixer.SetInterpolation(audio::Interpolation::kNone);
  MixVoice& v = StartUnramped(mixer, low, kOneFrame);
  MixLeft(mixer, 100);
  mixer.SwitchSample(0, high, SampleLoop(high));
  EXPECT_EQ(v.position, 0);
  const std::vector<float> after = MixLeft(mixer, 10);
  for (const float x : after) EXPECT_FLOAT_EQ(x, 0.5f);
  // On a voice that is not sounding it is an ordinary note start.
  Mixer idle(kRate, 1);
  idle.SwitchSample(0, high, SampleLoop(high));
  EXPECT_TRUE(idle.Voice(0).active);
  EXPECT_EQ(idle.Voice(0).gainLeft, 0.0f);
}
