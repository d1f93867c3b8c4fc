#include "mixer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "module.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "mixer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "module.h"
#include "sinc_kernel.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace audio {
namespace {

constexpr int64_t kOne = int64_t{1} << kPositionFractionBits;
constexpr int64_t kFractionMask = kOne - 1;

inline float FractionOf(int64_t position) {
  return static_cast<float>(static_cast<uint32_t>(position & kFractionMask)) * (1.0f / 4294967296.0f);
}

// 4-point cubic Lagrange interpolation on x[-1], x[0], x[1], x[2], with the
// weights taken from a table of 1024 phases of the fraction: four
// multiply-adds per frame instead of the polynomial.
constexpr int kCubicPhaseBits = 10;
constexpr std::size_t kCubicPhases = std::size_t{1} << kCubicPhaseBits;

struct alignas(16) CubicWeights {
  float w[4];
};

constexpr std::array<CubicWeights, kCubicPhases> MakeCubicTable() {
  std::array<CubicWeights, kCubicPhases> table{};
  for (std::size_t i = 0; i < kCubicPhases; ++i) {
    const double t = static_cast<double>(i) / kCubicPhases;
    table[i].w[0] = static_cast<float>(-t * (t - 1.0) * (t - 2.0) / 6.0);
    table[i].w[1] = static_cast<float>((t + 1.0) * (t - 1.0) * (t - 2.0) / 2.0);
    table[i].w[2] = static_cast<float>(-(t + 1.0) * t * (t - 2.0) / 2.0);
    table[i].w[3] = static_cast<float>((t + 1.0) * t * (t - 1.0) / 6.0);
  }
  return table;
}

constexpr std::array<CubicWeights, kCubicPhases> kCubicTable = MakeCubicTable();

inline const CubicWeights& CubicWeightsAt(int64_t position) {
  return kCubicTable[static_cast<std::size_t>(position >> (kPositionFractionBits - kCubicPhaseBits)) &
                     (kCubicPhases - 1)];
}

// Weights (aligned) times four adjacent frames.
inline float CubicDot(const float* w, const float* x) {
#if defined(__SSE2__)
  __m128 m = _mm_mul_ps(_mm_load_ps(w), _mm_loadu_ps(x));
  m = _mm_add_ps(m, _mm_movehl_ps(m, m));
  m = _mm_add_ss(m, _mm_shuffle_ps(m, m, 1));
  return _mm_cvtss_f32(m);
#else
  return w[0] * x[0] + w[1] * x[1] + w[2] * x[2] + w[3] * x[3];
#endif
}

// End of the region a voice plays before it wraps or stops.
inline int64_t RegionEnd(const MixVoice& v) { return v.loopMode == LoopMode::kNone ? v.length : v.loopEnd; }

// A neighbour frame of `data` (one half of the voice's sample) for
// interpolation, following the active loop: wrapped for a forward loop,
// mirrored for ping-pong, the last frame held past a sample's end (so a
// sound that stops on a peak ends on that value, and its end tail starts
// there).
float Neighbour(const MixVoice& v, const float* data, int64_t index) {
  if (index < 0) index = 0;  // at position 0, x[-1] is x[0]
  if (v.loopMode == LoopMode::kForward && index >= v.loopEnd) {
    index = v.loopBegin + (index - v.loopEnd) % (v.loopEnd - v.loopBegin);
  } else if (v.loopMode == LoopMode::kPingPong && index >= v.loopEnd) {
    index = std::max<int64_t>(v.loopBegin, int64_t{v.loopEnd} - 1 - (index - v.loopEnd));
  } else if (index >= v.length) {
    index = v.length - 1;
  }
  return data[index];
}

// Brings the position back into the played region by IT's wrap rules.
// Returns false when the voice has ended.
bool WrapPosition(MixVoice& v) {
  if (v.loopMode == LoopMode::kNone) {
    if (v.backwards ? v.position < 0 : v.position >= PositionFromFrame(v.length)) {
      v.active = false;
      v.ended = true;
      return false;
    }
    return true;
  }
  const int64_t begin = v.loopBegin;
  const int64_t end = v.loopEnd;
  const int64_t span = end - begin;
  if (v.loopMode == LoopMode::kForward) {
    if (v.backwards) v.backwards = false;
    if (v.position >= end * kOne) {
      v.position = begin * kOne + (v.position - end * kOne) % (span * kOne);
    }
    return true;
  }
  // Ping-pong, as the reference renders play it (measured against them): the
  // forward pass turns back mirrored about the loop end, the backward pass
  // turns forward mirrored about half a frame past the loop begin, so one
  // round trip takes 2 x length - 1 frames. IT-PLAYBACK.md describes other
  // turn points; the reference wins. The virtual round trip takes any
  // overshoot, however many turns the step spans, in one go.
  const int64_t period = (2 * span - 1) * kOne;
  if (!v.backwards && v.position >= end * kOne) {
    const int64_t d = (v.position - end * kOne) % period;
    if (d <= span * kOne) {
      v.position = end * kOne - d;
      v.backwards = true;
    } else {
      v.position = (2 * begin + 1 - end) * kOne + d;
    }
  } else if (v.backwards && v.position < begin * kOne) {
    const int64_t d = (begin * kOne - v.position) % period;
    const int64_t forward = (begin + 1) * kOne + d;
    if (forward < end * kOne) {
      v.position = forward;
      v.backwards = false;
    } else {
      v.position = 2 * end * kOne - forward;
    }
  }
  return true;
}

// Output frames until the position, moving by `step` each frame, reaches
// `distance` further on (rounded up); `limit` when it never does.
inline std::size_t FramesUntil(int64_t distance, uint64_t step, std::size_t limit) {
  if (distance <= 0) return 0;
  if (step == 0) return limit;
  const uint64_t frames = (static_cast<uint64_t>(distance) + step - 1) / step;
  return frames < limit ? static_cast<std::size_t>(frames) : limit;
}

// Starts a gain ramp when the sequencer changed the targets since the last
// block. The gains then close the gap to the targets by a fixed share every
// frame and land on them when the ramp's frames are up.
void UpdateRamp(MixVoice& v, const GainRamp& ramp) {
  if (v.targetLeft == v.rampTargetLeft && v.targetRight == v.rampTargetRight) return;
  v.rampTargetLeft = v.targetLeft;
  v.rampTargetRight = v.targetRight;
  v.rampFramesLeft = ramp.frames;
}

// The run renderers, once with SSE2 (x86-64's baseline) and once for CPUs
// with AVX2, where the sinc kernel's eight taps are one vector.
namespace sse2 {
inline float SincDot(const float* w, const float* x) {
#if defined(__SSE2__)
  __m128 m = _mm_add_ps(_mm_mul_ps(_mm_load_ps(w), _mm_loadu_ps(x)), _mm_mul_ps(_mm_load_ps(w + 4), _mm_loadu_ps(x + 4)));
  m = _mm_add_ps(m, _mm_movehl_ps(m, m));
  m = _mm_add_ss(m, _mm_shuffle_ps(m, m, 1));
  return _mm_cvtss_f32(m);
#else
  float sum = 0.0f;
  for (int k = 0; k < kSincTaps; ++k) sum += w[k] * x[k];
  return sum;
#endif
}
// Two 8-tap dot products, s0 = w0.x0 and s1 = w1.x1, added to two stereo
// output frames as (s0 gl, s0 gr, s1 gl, s1 gr).
inline void SincDot2AddStereo(const float* w0, const float* x0, const float* w1, const float* x1, float gl, float gr,
                              float* out) {
#if defined(__SSE2__)
  const __m128 a = _mm_add_ps(_mm_mul_ps(_mm_load_ps(w0), _mm_loadu_ps(x0)),
                              _mm_mul_ps(_mm_load_ps(w0 + 4), _mm_loadu_ps(x0 + 4)));
  const __m128 b = _mm_add_ps(_mm_mul_ps(_mm_load_ps(w1), _mm_loadu_ps(x1)),
                              _mm_mul_ps(_mm_load_ps(w1 + 4), _mm_loadu_ps(x1 + 4)));
  // (a0+a2, b0+b2, a1+a3, b1+b3), then (s0, s1, s0, s1).
  const __m128 t = _mm_add_ps(_mm_unpacklo_ps(a, b), _mm_unpackhi_ps(a, b));
  const __m128 sums = _mm_add_ps(t, _mm_movehl_ps(t, t));
  const __m128 pair = _mm_unpacklo_ps(sums, sums);  // s0 s0 s1 s1
  const __m128 gains = _mm_setr_ps(gl, gr, gl, gr);
  _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_mul_ps(pair, gains)));
#else
  const float s0 = SincDot(w0, x0);
  const float s1 = SincDot(w1, x1);
  out[0] += s0 * gl;
  out[1] += s0 * gr;
  out[2] += s1 * gl;
  out[3] += s1 * gr;
#endif
}
#include "mixer_run.inc"
}  // namespace sse2

#if defined(__x86_64__) || defined(__i386__)
#define ORVANE_HAVE_AVX2_RUNS 1
// Everything defined in this region is compiled for AVX2 and only called
// when the CPU has it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
inline float SincDot(const float* w, const float* x) {
  const __m256 m = _mm256_mul_ps(_mm256_load_ps(w), _mm256_loadu_ps(x));
  __m128 s = _mm_add_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1));
  s = _mm_add_ps(s, _mm_movehl_ps(s, s));
  s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
  return _mm_cvtss_f32(s);
}
inline void SincDot2AddStereo(const float* w0, const float* x0, const float* w1, const float* x1, float gl, float gr,
                              float* out) {
  const __m256 a = _mm256_mul_ps(_mm256_load_ps(w0), _mm256_loadu_ps(x0));
  const __m256 b = _mm256_mul_ps(_mm256_load_ps(w1), _mm256_loadu_ps(x1));
  // Per 128-bit half: (a0+a1, a2+a3, b0+b1, b2+b3); then both halves added.
  const __m256 h = _mm256_hadd_ps(a, b);
  const __m128 q = _mm_add_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1));
  // (s0, s1, s0, s1) -> (s0, s0, s1, s1)
  const __m128 sums = _mm_hadd_ps(q, q);
  const __m128 pair = _mm_unpacklo_ps(sums, sums);
  const __m128 gains = _mm_setr_ps(gl, gr, gl, gr);
  _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_mul_ps(pair, gains)));
}
#include "mixer_run.inc"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

using RunFn = void (*)(MixVoice&, float*, std::size_t, const SincTable&, float);

// Index: [interpolation][direct][filter][stereo][ramp].
using RunTable = std::array<std::array<std::array<std::array<std::array<RunFn, 2>, 2>, 2>, 2>, 4>;

template <Interpolation I, bool kDirect, bool kAvx2>
void FillRunsOf(RunTable& table) {
  auto& t = table[static_cast<std::size_t>(I)][kDirect];
#if defined(ORVANE_HAVE_AVX2_RUNS)
  // Only the direct sinc runs gain from the wider vector.
  if constexpr (kAvx2 && kDirect) {
    t[0][0][0] = &avx2::RenderRun<I, kDirect, false, false, false>;
    t[0][0][1] = &avx2::RenderRun<I, kDirect, false, false, true>;
    t[0][1][0] = &avx2::RenderRun<I, kDirect, false, true, false>;
    t[0][1][1] = &avx2::RenderRun<I, kDirect, false, true, true>;
    t[1][0][0] = &avx2::RenderRun<I, kDirect, true, false, false>;
    t[1][0][1] = &avx2::RenderRun<I, kDirect, true, false, true>;
    t[1][1][0] = &avx2::RenderRun<I, kDirect, true, true, false>;
    t[1][1][1] = &avx2::RenderRun<I, kDirect, true, true, true>;
    return;
  }
#endif
  t[0][0][0] = &sse2::RenderRun<I, kDirect, false, false, false>;
  t[0][0][1] = &sse2::RenderRun<I, kDirect, false, false, true>;
  t[0][1][0] = &sse2::RenderRun<I, kDirect, false, true, false>;
  t[0][1][1] = &sse2::RenderRun<I, kDirect, false, true, true>;
  t[1][0][0] = &sse2::RenderRun<I, kDirect, true, false, false>;
  t[1][0][1] = &sse2::RenderRun<I, kDirect, true, false, true>;
  t[1][1][0] = &sse2::RenderRun<I, kDirect, true, true, false>;
  t[1][1][1] = &sse2::RenderRun<I, kDirect, true, true, true>;
}

template <Interpolation I, bool kAvx2>
void FillRuns(RunTable& table) {
  FillRunsOf<I, false, kAvx2>(table);
  FillRunsOf<I, true, kAvx2>(table);
}

bool CpuHasAvx2() {
#if defined(ORVANE_HAVE_AVX2_RUNS)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

RunTable MakeRuns() {
  RunTable table{};
  if (CpuHasAvx2()) FillRuns<Interpolation::kSinc8, true>(table);
  else FillRuns<Interpolation::kSinc8, false>(table);
  FillRuns<Interpolation::kCubic, false>(table);
  FillRuns<Interpolation::kLinear, false>(table);
  FillRuns<Interpolation::kNone, false>(table);
  return table;
}

const RunTable& Runs() {
  static const RunTable table = MakeRuns();
  return table;
}

// Taps each interpolator reads before and after x[0].
constexpr int TapsBefore(Interpolation i) {
  return i == Interpolation::kSinc8 ? kSincTapsBefore : i == Interpolation::kCubic ? 1 : 0;
}
constexpr int TapsAfter(Interpolation i) {
  return i == Interpolation::kSinc8 ? kSincTapsAfter : i == Interpolation::kCubic ? 2 : i == Interpolation::kLinear ? 1 : 0;
}

// Silent voices are not mixed, but they advance and wrap like audible ones.
void AdvanceSilently(MixVoice& v, std::size_t frames) {
  std::size_t done = 0;
  while (done < frames && v.active) {
    if (!WrapPosition(v)) return;
    const int64_t boundary = v.backwards ? PositionFromFrame(v.loopBegin) : PositionFromFrame(static_cast<uint32_t>(RegionEnd(v)));
    const int64_t distance = v.backwards ? v.position - boundary : boundary - v.position;
    std::size_t n = FramesUntil(distance, v.step, frames - done);
    if (n == 0) n = 1;
    const int64_t delta = static_cast<int64_t>(v.step) * static_cast<int64_t>(n);
    v.position += v.backwards ? -delta : delta;
    done += n;
  }
}

// Adds the end tail of a voice that ran out after output frame `from`:
// its last output value, shrinking every frame, up to the block's end, and
// what is left of it to `tail` for the next block.
void AddEndTail(const MixVoice& v, float* out, std::size_t from, std::size_t frames, EndTail* tail) {
  if (tail == nullptr) return;
  float l = v.lastLeft;
  float r = v.lastRight;
  if (l == 0.0f && r == 0.0f) return;
  for (std::size_t i = from; i < frames; ++i) {
    l *= kEndTailDecay;
    r *= kEndTailDecay;
    out[2 * i] += l;
    out[2 * i + 1] += r;
  }
  tail->left += l;
  tail->right += r;
}

void MixVoiceInto(MixVoice& v, float* out, std::size_t frames, const GainRamp& ramp, Interpolation interpolation,
                  EndTail* tail) {
  if (!v.active || v.frames == nullptr) {
    v.active = false;
    return;
  }
  // A loop with no length is neither mixed nor advanced (as in IT); a loop
  // past the data would read outside it.
  if (v.loopMode != LoopMode::kNone && (v.loopEnd <= v.loopBegin || v.loopEnd > v.length)) return;
  UpdateRamp(v, ramp);
  if (v.rampFramesLeft == 0 && v.gainLeft == 0.0f && v.gainRight == 0.0f) {
    if (v.fadingOut) {
      v.active = false;
      return;
    }
    v.lastLeft = v.lastRight = 0.0f;
    AdvanceSilently(v, frames);
    return;
  }
  const int before = TapsBefore(interpolation);
  const int after = TapsAfter(interpolation);
  const auto& runs = Runs()[static_cast<std::size_t>(interpolation)];
  const SincTable& sinc = TheSincTable();
  const bool stereo = v.framesRight != nullptr;
  std::size_t done = 0;
  while (done < frames) {
    if (!WrapPosition(v)) {
      AddEndTail(v, out, done, frames, tail);
      return;
    }
    const int64_t whole = v.position >> kPositionFractionBits;
    const std::size_t left = frames - done;
    std::size_t n;
    bool direct;
    if (!v.backwards) {
      const int64_t end = RegionEnd(v);
      n = FramesUntil(end * kOne - v.position, v.step, left);
      // Direct reads need every tap inside the data and, with a loop, before
      // the loop end; past a sample's end the padding is silence.
      const int64_t safeEnd = end - after;
      direct = whole >= before && whole < safeEnd;
      if (direct) n = std::min(n, FramesUntil(safeEnd * kOne - v.position, v.step, left));
    } else {
      n = FramesUntil(v.position - int64_t{v.loopBegin} * kOne, v.step, left);
      const int64_t safeBegin = before;
      const int64_t safeEnd = int64_t{v.loopEnd} - after;
      direct = whole >= safeBegin && whole < safeEnd;
      if (direct) {
        // The position only falls: the run ends before it drops under safeBegin.
        n = std::min(n, FramesUntil(v.position - safeBegin * kOne + 1, v.step, left));
      }
    }
    if (n == 0) n = 1;  // a wrapped position always renders at least one frame
    if (v.rampFramesLeft > 0) n = std::min<std::size_t>(n, v.rampFramesLeft);
    if (!direct) n = 1;
    runs[direct][v.filterOn][stereo][v.rampFramesLeft > 0](v, out + 2 * done, n, sinc, ramp.coefficient);
    done += n;
    if (v.fadingOut && v.rampFramesLeft == 0 && v.gainLeft == 0.0f && v.gainRight == 0.0f) {
      v.active = false;
      return;
    }
  }
  // Leave the position inside the region (a sound that just ran out ends here).
  if (!WrapPosition(v)) AddEndTail(v, out, frames, frames, tail);
}

}  // namespace

uint64_t StepFromFrequency(uint32_t frequency, uint32_t sampleRate) {
  if (sampleRate == 0) return 0;
  return (static_cast<uint64_t>(frequency) << 32) / sampleRate;
}

GainRamp GainRampFor(uint32_t sampleRate) {
  // 1/64 of the gap per frame at 44.1 kHz (a time constant of 1.45 ms),
  // the same time at any rate; after the ramp's frames less than 1e-5 of
  // the gap is left, and the gains land on the targets.
  const double share = std::min(1.0, 44100.0 / (64.0 * std::max<uint32_t>(sampleRate, 1)));
  const double frames = share >= 1.0 ? 1.0 : std::ceil(std::log(1e-5) / std::log(1.0 - share));
  return GainRamp{static_cast<float>(share), static_cast<uint32_t>(frames)};
}

void MixBlock(MixVoice* voices, std::size_t count, float* out, std::size_t frames, const GainRamp& ramp,
              Interpolation interpolation, EndTail* tail) {
  const GainRamp safe{ramp.coefficient, std::max<uint32_t>(ramp.frames, 1)};
  for (std::size_t i = 0; i < count; ++i) MixVoiceInto(voices[i], out, frames, safe, interpolation, tail);
}

Mixer::Mixer(uint32_t sampleRate, std::size_t voiceCount)
    : sampleRate_(sampleRate),
      ramp_(GainRampFor(sampleRate)),
      voices_(voiceCount),
      fades_(kFadeVoices) {
  // The shared tables are built here, on the caller's thread, so the first
  // Mix (perhaps on the audio thread) neither allocates nor computes them.
  TheSincTable();
  Runs();
}

void Mixer::MoveToFade(MixVoice& voice) {
  if (!voice.active) return;
  if (voice.gainLeft == 0.0f && voice.gainRight == 0.0f && voice.rampFramesLeft == 0) return;
  // The oldest tail gives way when all spare voices are busy.
  MixVoice& fade = fades_[nextFade_];
  nextFade_ = (nextFade_ + 1) % fades_.size();
  fade = voice;
  fade.fadingOut = true;
  fade.targetLeft = 0.0f;
  fade.targetRight = 0.0f;
}

void Mixer::StartNote(std::size_t index, const Sample& sample, bool released) {
  MixVoice& v = voices_[index];
  MoveToFade(v);
  const float targetLeft = v.targetLeft;
  const float targetRight = v.targetRight;
  v = MixVoice{};
  v.targetLeft = targetLeft;
  v.targetRight = targetRight;
  if (!sample.HasFrames()) return;
  v.frames = sample.Frames();
  v.framesRight = sample.FramesRight();
  v.length = sample.length;
  v.active = true;
  SetLoop(index, sample, released);
}

void Mixer::SwitchSample(std::size_t index, const Sample& sample, bool released) {
  MixVoice& v = voices_[index];
  if (!v.active || !sample.HasFrames()) {
    StartNote(index, sample, released);
    return;
  }
  v.frames = sample.Frames();
  v.framesRight = sample.FramesRight();
  v.length = sample.length;
  v.position = 0;
  v.backwards = false;
  v.ended = false;
  SetLoop(index, sample, released);
}

void Mixer::SetLoop(std::size_t index, const Sample& sample, bool released) {
  MixVoice& v = voices_[index];
  if (sample.HasSustainLoop() && !released) {
    v.loopMode = sample.SustainLoopIsPingPong() ? LoopMode::kPingPong : LoopMode::kForward;
    v.loopBegin = sample.susLoopBegin;
    v.loopEnd = sample.susLoopEnd;
  } else if (sample.HasLoop()) {
    v.loopMode = sample.LoopIsPingPong() ? LoopMode::kPingPong : LoopMode::kForward;
    v.loopBegin = sample.loopBegin;
    v.loopEnd = sample.loopEnd;
  } else {
    v.loopMode = LoopMode::kNone;
    v.loopBegin = 0;
    v.loopEnd = 0;
  }
  // Only a ping-pong loop plays backwards; leaving one resumes forward play.
  if (v.loopMode != LoopMode::kPingPong) v.backwards = false;
}

void Mixer::CutVoice(std::size_t index) {
  MixVoice& v = voices_[index];
  MoveToFade(v);
  v.active = false;
}

void Mixer::SetFilter(std::size_t index, uint32_t cutoffK, uint8_t resonance) {
  if (FilterIsOff(cutoffK, resonance)) return;
  MixVoice& v = voices_[index];
  v.filter = ComputeFilterCoefficients(cutoffK, resonance, sampleRate_);
  v.filterOn = true;
}

void Mixer::Reset() {
  for (MixVoice& v : voices_) v = MixVoice{};
  for (MixVoice& v : fades_) v = MixVoice{};
  nextFade_ = 0;
  tail_ = EndTail{};
}

void Mixer::Mix(float* out, std::size_t frames) {
  std::fill(out, out + 2 * frames, 0.0f);
  // The tails of sounds that ran out in earlier blocks, all decaying alike.
  if (tail_.left != 0.0f || tail_.right != 0.0f) {
    for (std::size_t i = 0; i < frames; ++i) {
      tail_.left *= kEndTailDecay;
      tail_.right *= kEndTailDecay;
      out[2 * i] += tail_.left;
      out[2 * i + 1] += tail_.right;
    }
    // Far below a 16-bit step: let it go before it turns denormal.
    constexpr float kInaudible = 1e-7f;
    if (std::fabs(tail_.left) < kInaudible && std::fabs(tail_.right) < kInaudible) tail_ = EndTail{};
  }
  MixBlock(voices_.data(), voices_.size(), out, frames, ramp_, interpolation_, &tail_);
  MixBlock(fades_.data(), fades_.size(), out, frames, ramp_, interpolation_, &tail_);
}

}  // namespace audio
