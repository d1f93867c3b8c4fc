#include "mixer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "module.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace audio {
namespace {

constexpr int64_t kOne = int64_t{1} << kPositionFractionBits;
constexpr int64_t kFractionMask = kOne - 1;

// 4-point cubic Lagrange interpolation on x[-1], x[0], x[1], x[2], with the
// weights taken from a table of 1024 phases of the fraction: four
// multiply-adds per frame instead of the polynomial.
constexpr int kPhaseBits = 10;
constexpr std::size_t kPhases = std::size_t{1} << kPhaseBits;

struct alignas(16) CubicWeights {
  float w[4];
};

constexpr std::array<CubicWeights, kPhases> MakeCubicTable() {
  std::array<CubicWeights, kPhases> table{};
  for (std::size_t i = 0; i < kPhases; ++i) {
    const double t = static_cast<double>(i) / kPhases;
    table[i].w[0] = static_cast<float>(-t * (t - 1.0) * (t - 2.0) / 6.0);
    table[i].w[1] = static_cast<float>((t + 1.0) * (t - 1.0) * (t - 2.0) / 2.0);
    table[i].w[2] = static_cast<float>(-(t + 1.0) * t * (t - 2.0) / 2.0);
    table[i].w[3] = static_cast<float>((t + 1.0) * t * (t - 1.0) / 6.0);
  }
  return table;
}

constexpr std::array<CubicWeights, kPhases> kCubicTable = MakeCubicTable();

inline const CubicWeights& WeightsAt(int64_t position) {
  return kCubicTable[static_cast<std::size_t>(position >> (kPositionFractionBits - kPhaseBits)) & (kPhases - 1)];
}

inline float Cubic(const CubicWeights& k, float xm1, float x0, float x1, float x2) {
  return k.w[0] * xm1 + k.w[1] * x0 + k.w[2] * x1 + k.w[3] * x2;
}

// End of the region a voice plays before it wraps or stops.
inline int64_t RegionEnd(const MixVoice& v) { return v.loopMode == LoopMode::kNone ? v.length : v.loopEnd; }

// A neighbour frame for interpolation, following the active loop: wrapped
// for a forward loop, mirrored for ping-pong, silence past a sample's end.
float Neighbour(const MixVoice& v, int64_t index) {
  if (index < 0) index = 0;  // at position 0, x[-1] is x[0]
  if (v.loopMode == LoopMode::kForward && index >= v.loopEnd) {
    index = v.loopBegin + (index - v.loopEnd) % (v.loopEnd - v.loopBegin);
  } else if (v.loopMode == LoopMode::kPingPong && index >= v.loopEnd) {
    index = std::max<int64_t>(v.loopBegin, int64_t{v.loopEnd} - 1 - (index - v.loopEnd));
  } else if (index >= v.length) {
    return 0.0f;
  }
  return v.frames[index];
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
  // Ping-pong. Each turn leaves the position inside the loop, but a turn
  // can land exactly on the begin frame moving back, which turns once more.
  for (int turns = 0; turns < 3; ++turns) {
    const int64_t whole = v.position >> kPositionFractionBits;
    const int64_t fraction = v.position & kFractionMask;
    const int64_t mirrored = (kOne - fraction) & kFractionMask;
    if (!v.backwards && v.position >= end * kOne) {
      const int64_t m = (whole - end) % (2 * span);
      if (m >= span) {
        v.position = (begin + m - span) * kOne + fraction;
      } else {
        v.position = (end - 1 - m) * kOne + mirrored;
        v.backwards = true;
      }
    } else if (v.backwards && v.position <= begin * kOne) {
      // Mirrored exactly about the begin frame, so the turn is seamless
      // whatever the fraction.
      const int64_t over = (begin * kOne - v.position) % (2 * span * kOne);
      if (over >= span * kOne) {
        v.position = end * kOne - (over - span * kOne);
      } else {
        v.position = begin * kOne + over;
        v.backwards = false;
      }
    } else {
      return true;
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

// Sets up a ramp when the sequencer changed the targets since the last block.
void UpdateRamp(MixVoice& v, uint32_t rampFrames) {
  if (v.targetLeft == v.rampTargetLeft && v.targetRight == v.rampTargetRight) return;
  v.rampTargetLeft = v.targetLeft;
  v.rampTargetRight = v.targetRight;
  v.rampFramesLeft = rampFrames;
  v.rampLeft = (v.targetLeft - v.gainLeft) / static_cast<float>(rampFrames);
  v.rampRight = (v.targetRight - v.gainRight) / static_cast<float>(rampFrames);
}

// Renders `n` frames where every neighbour is read straight from the data
// (`direct`) or through the loop rules.
template <bool kDirect, bool kRamp, bool kFilter>
void RenderRun(MixVoice& v, float* out, std::size_t n) {
  const float* data = v.frames;
  const int64_t delta = v.backwards ? -static_cast<int64_t>(v.step) : static_cast<int64_t>(v.step);
  int64_t pos = v.position;
  float gl = v.gainLeft;
  float gr = v.gainRight;
  const float dl = v.rampLeft;
  const float dr = v.rampRight;
  const FilterCoefficients k = v.filter;
  FilterHistory h = v.history;
  for (std::size_t i = 0; i < n; ++i) {
    const int64_t whole = pos >> kPositionFractionBits;
    const CubicWeights& weights = WeightsAt(pos);
    float s;
    if constexpr (kDirect) {
      const float* p = data + whole;
#if defined(__SSE2__)
      // The four neighbours are adjacent: one multiply of four lanes and a
      // horizontal sum.
      __m128 m = _mm_mul_ps(_mm_load_ps(weights.w), _mm_loadu_ps(p - 1));
      m = _mm_add_ps(m, _mm_movehl_ps(m, m));
      m = _mm_add_ss(m, _mm_shuffle_ps(m, m, 1));
      s = _mm_cvtss_f32(m);
#else
      s = Cubic(weights, p[-1], p[0], p[1], p[2]);
#endif
    } else {
      s = Cubic(weights, Neighbour(v, whole - 1), Neighbour(v, whole), Neighbour(v, whole + 1),
                Neighbour(v, whole + 2));
    }
    if constexpr (kFilter) s = ApplyFilter(k, h, s);
    out[2 * i] += s * gl;
    out[2 * i + 1] += s * gr;
    if constexpr (kRamp) {
      gl += dl;
      gr += dr;
    }
    pos += delta;
  }
  v.position = pos;
  v.history = h;
  if constexpr (kRamp) {
    v.rampFramesLeft -= static_cast<uint32_t>(n);
    if (v.rampFramesLeft == 0) {
      gl = v.rampTargetLeft;
      gr = v.rampTargetRight;
    }
    v.gainLeft = gl;
    v.gainRight = gr;
  }
}

template <bool kDirect>
void RenderRunAny(MixVoice& v, float* out, std::size_t n) {
  const bool ramp = v.rampFramesLeft > 0;
  if (ramp) {
    if (v.filterOn) RenderRun<kDirect, true, true>(v, out, n);
    else RenderRun<kDirect, true, false>(v, out, n);
  } else {
    if (v.filterOn) RenderRun<kDirect, false, true>(v, out, n);
    else RenderRun<kDirect, false, false>(v, out, n);
  }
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

void MixVoiceInto(MixVoice& v, float* out, std::size_t frames, uint32_t rampFrames) {
  if (!v.active || v.frames == nullptr) {
    v.active = false;
    return;
  }
  // A loop with no length is neither mixed nor advanced (as in IT); a loop
  // past the data would read outside it.
  if (v.loopMode != LoopMode::kNone && (v.loopEnd <= v.loopBegin || v.loopEnd > v.length)) return;
  UpdateRamp(v, rampFrames);
  if (v.rampFramesLeft == 0 && v.gainLeft == 0.0f && v.gainRight == 0.0f) {
    if (v.fadingOut) {
      v.active = false;
      return;
    }
    AdvanceSilently(v, frames);
    return;
  }
  std::size_t done = 0;
  while (done < frames) {
    if (!WrapPosition(v)) return;
    const int64_t whole = v.position >> kPositionFractionBits;
    const std::size_t left = frames - done;
    std::size_t n;
    bool direct;
    if (!v.backwards) {
      const int64_t end = RegionEnd(v);
      n = FramesUntil(end * kOne - v.position, v.step, left);
      // Direct reads need x[-1] .. x[2] inside the data and, with a loop,
      // before the loop end; past a sample's end the padding is silence.
      const int64_t safeEnd = v.loopMode == LoopMode::kNone ? end : end - 2;
      direct = whole >= 1 && whole < safeEnd;
      if (direct) n = std::min(n, FramesUntil(safeEnd * kOne - v.position, v.step, left));
    } else {
      n = FramesUntil(v.position - int64_t{v.loopBegin} * kOne, v.step, left);
      const int64_t safeBegin = int64_t{v.loopBegin} + 1;
      const int64_t safeEnd = int64_t{v.loopEnd} - 2;
      direct = whole >= safeBegin && whole < safeEnd;
      if (direct) {
        // The position only falls: the run ends before it drops under safeBegin.
        n = std::min(n, FramesUntil(v.position - safeBegin * kOne + 1, v.step, left));
      }
    }
    if (n == 0) n = 1;  // a wrapped position always renders at least one frame
    if (v.rampFramesLeft > 0) n = std::min<std::size_t>(n, v.rampFramesLeft);
    if (!direct) n = 1;
    if (direct) RenderRunAny<true>(v, out + 2 * done, n);
    else RenderRunAny<false>(v, out + 2 * done, n);
    done += n;
    if (v.fadingOut && v.rampFramesLeft == 0 && v.gainLeft == 0.0f && v.gainRight == 0.0f) {
      v.active = false;
      return;
    }
  }
  // Leave the position inside the region (a sound that just ran out ends here).
  WrapPosition(v);
}

}  // namespace

uint64_t StepFromFrequency(uint32_t frequency, uint32_t sampleRate) {
  if (sampleRate == 0) return 0;
  const uint64_t whole = frequency / sampleRate;
  const uint64_t fraction = (static_cast<uint64_t>(frequency % sampleRate) << 16) / sampleRate;
  return ((whole << 16) | fraction) << 16;
}

void MixBlock(MixVoice* voices, std::size_t count, float* out, std::size_t frames, uint32_t rampFrames) {
  if (rampFrames == 0) rampFrames = 1;
  for (std::size_t i = 0; i < count; ++i) MixVoiceInto(voices[i], out, frames, rampFrames);
}

Mixer::Mixer(uint32_t sampleRate, std::size_t voiceCount)
    : sampleRate_(sampleRate),
      rampFrames_(std::max<uint32_t>(1, sampleRate * 3 / 1000)),
      voices_(voiceCount),
      fades_(kFadeVoices) {}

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
  v.length = sample.length;
  v.active = true;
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
}

void Mixer::Mix(float* out, std::size_t frames) {
  std::fill(out, out + 2 * frames, 0.0f);
  MixBlock(voices_.data(), voices_.size(), out, frames, rampFrames_);
  MixBlock(fades_.data(), fades_.size(), out, frames, rampFrames_);
}

}  // namespace audio
