// Deviations from IT-PLAYBACK.md (the reference renders play these so):
// - Steps are 32.32, the frequency times a 47-bit reciprocal of the rate, not IT2's 16.16.
// - Gains ramp by 1/64 of the gap per frame at 44.1 kHz (the same time at any rate), not by IT2's shifts.
// - Surround switches the right side at once, without a ramp.
// - A position that reaches a loop's end as a block ends wraps in the next block, after a note off between them.

// Mixing one voice: ramps, runs up to the next boundary (direct or through
// an edge window), wraps, the end and the silent advance.

#include "mix_voice.h"

#include <algorithm>
#include <cmath>

#include "mix_kernels.h"
#include "voice_edges.h"

namespace audio {
namespace {

// Output frames until the position, moving by `step` each frame, reaches
// `distance` further on (rounded up); `limit` when it never does.
inline std::size_t FramesUntil(int64_t distance, uint64_t step, std::size_t limit) {
  if (distance <= 0) return 0;
  if (step == 0) return limit;
  // Most runs end with the block, not at the boundary: a product settles
  // that without a division.
  uint64_t reach = 0;
  if (!__builtin_mul_overflow(step, static_cast<uint64_t>(limit), &reach) && static_cast<uint64_t>(distance) >= reach) {
    return limit;
  }
  const uint64_t frames = (static_cast<uint64_t>(distance) + step - 1) / step;
  return frames < limit ? static_cast<std::size_t>(frames) : limit;
}

// Starts a gain ramp when the sequencer changed the targets since the last
// block. The gains then close the gap to the targets by a fixed share every
// frame and land on them when the ramp's frames are up.
void UpdateRamp(MixVoice& v, const GainRamp& ramp) {
  if (v.surround != v.rampSurround) {
    // Surround plays the left side inverted on the right from the first
    // frame, without a ramp of its own; the right gain waits where it
    // stood and ramps on from there when surround ends. Both gains ramp
    // alike, so the right one stays the left one's negative through the
    // ramp.
    if (v.surround) {
      v.heldRight = v.gainRight;
      v.gainRight = -v.gainLeft;
    } else {
      v.gainRight = v.heldRight;
    }
    v.rampSurround = v.surround;
  }
  if (v.targetLeft == v.rampTargetLeft && v.targetRight == v.rampTargetRight) return;
  v.rampTargetLeft = v.targetLeft;
  v.rampTargetRight = v.targetRight;
  v.rampFramesLeft = ramp.frames;
}

// Taps each interpolator reads before and after x[0].
constexpr int TapsBefore(Interpolation i) {
  return i == Interpolation::kSinc8 ? kSincTapsBefore : i == Interpolation::kCubic ? 1 : 0;
}
constexpr int TapsAfter(Interpolation i) {
  return i == Interpolation::kSinc8 ? kSincTapsAfter : i == Interpolation::kCubic ? 2 : i == Interpolation::kLinear ? 1 : 0;
}

// Applies IT's wrap rules to the voice's position. Returns false when the
// voice has ended.
inline bool WrapVoice(MixVoice& v) {
  const WrapResult r = WrapPosition(v.loop, v.length, v.position, v.backwards);
  if (r.ended) {
    v.active = false;
    v.ended = true;
    return false;
  }
  v.position = r.position;
  v.backwards = r.backwards;
  v.wrapped = v.wrapped || r.wrapped;
  return true;
}

// Silent voices are not mixed, but they advance and wrap like audible ones.
void AdvanceSilently(MixVoice& v, std::size_t frames) {
  std::size_t done = 0;
  while (done < frames && v.active) {
    if (!WrapVoice(v)) return;
    const int64_t boundary = v.backwards ? PositionFromFrame(v.loop.begin + 1) - 1 : PositionFromFrame(static_cast<uint32_t>(RegionEnd(v.loop, v.length)));
    const int64_t distance = v.backwards ? v.position - boundary : boundary - v.position;
    std::size_t n = FramesUntil(distance, v.step, frames - done);
    if (n == 0) n = 1;
    const int64_t delta = static_cast<int64_t>(v.step) * static_cast<int64_t>(n);
    v.position += v.backwards ? -delta : delta;
    done += n;
  }
}

// The next run of a voice: how many frames it may render before it meets a
// boundary, and whether its taps all lie in the stored data (direct) or go
// through an edge window until they do or the position wraps.
struct RunPlan {
  bool direct;
  int64_t distance;  // 32.32, to the run's nearest boundary
};

// Direct reads need every tap inside the data and, with a loop, before the
// loop end.
RunPlan PlanForwardRun(const MixVoice& v, int before, int after) {
  const int64_t whole = v.position >> kPositionFractionBits;
  const int64_t end = RegionEnd(v.loop, v.length);
  const int64_t safeEnd = end - after;
  const int64_t safeBegin = PlainFramesBegin(v.loop, v.wrapped) + before;
  if (whole >= safeBegin && whole < safeEnd) return {true, safeEnd * kPositionOne - v.position};
  int64_t distance = end * kPositionOne - v.position;
  if (whole < safeBegin) distance = std::min(distance, safeBegin * kPositionOne - v.position);
  return {false, distance};
}

// The position only falls: a direct run ends before it drops under the taps
// before, an edge run when it drops under the safe end.
RunPlan PlanBackwardRun(const MixVoice& v, int before, int after) {
  const int64_t whole = v.position >> kPositionFractionBits;
  const int64_t safeEnd = int64_t{v.loop.end} - after;
  const int64_t safeBegin = PlainFramesBegin(v.loop, v.wrapped) + before;
  const bool direct = whole >= safeBegin && whole < safeEnd;
  int64_t distance = v.position - (int64_t{v.loop.begin} + 1) * kPositionOne + 1;
  if (direct) {
    distance = std::min(distance, v.position - safeBegin * kPositionOne + 1);
  } else if (whole >= safeEnd) {
    distance = std::min(distance, v.position - safeEnd * kPositionOne + 1);
  }
  return {direct, distance};
}

// A loop with no length is neither mixed nor advanced (as in IT); a loop
// past the data would read outside it. Nor is a voice at frequency 0: IT
// skips it rather than hold the sample's value at a standstill, and it
// resumes where it stopped when its pitch comes back.
inline bool Stands(const MixVoice& v) {
  const bool badLoop = v.loop.mode != LoopMode::kNone && (v.loop.end <= v.loop.begin || v.loop.end > v.length);
  return badLoop || v.step == 0;
}

inline bool Silent(const MixVoice& v) {
  return v.rampFramesLeft == 0 && v.gainLeft == 0.0f && v.gainRight == 0.0f;
}

void MixVoiceInto(MixVoice& v, float* out, std::size_t frames, const GainRamp& ramp, Interpolation interpolation,
                  const KernelRuns& runs, EndTail* tail) {
  if (!v.active || v.frames == nullptr) {
    v.active = false;
    return;
  }
  if (Stands(v)) return;
  UpdateRamp(v, ramp);
  if (Silent(v)) {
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
  const SincTable& sinc = TheSincTable();
  const bool stereo = v.framesRight != nullptr;
  std::size_t done = 0;
  while (done < frames) {
    if (!WrapVoice(v)) {
      AddEndTail(v, out, done, frames, tail);
      return;
    }
    const RunPlan plan = v.backwards ? PlanBackwardRun(v, before, after) : PlanForwardRun(v, before, after);
    std::size_t n = FramesUntil(plan.distance, v.step, frames - done);
    if (n == 0) n = 1;  // a wrapped position always renders at least one frame
    if (v.rampFramesLeft > 0) n = std::min<std::size_t>(n, v.rampFramesLeft);
    const RunFn run = runs.For(interpolation, v.filterOn, stereo, v.rampFramesLeft > 0);
    if (plan.direct) {
      run(v, out + 2 * done, n, sinc, ramp.coefficient);
    } else {
      n = RenderEdgeRun(v, out + 2 * done, n, run, sinc, ramp.coefficient);
    }
    done += n;
    if (v.fadingOut && Silent(v)) {
      v.active = false;
      return;
    }
  }
  // A sound that just ran out ends here. A looped position that reached
  // the loop's end is wrapped by the next block, not now: a note off
  // between the two leaves the sustain loop from where it stood, before
  // the wrap.
  if (v.loop.mode == LoopMode::kNone && !WrapVoice(v)) AddEndTail(v, out, frames, frames, tail);
}

}  // namespace

uint64_t StepFromFrequency(uint32_t frequency, uint32_t sampleRate) {
  if (sampleRate == 0) return 0;
  // frequency x (2^47 / rate, rounded down) >> 15: at 44.1 kHz the
  // reciprocal is the largest that fits 32 bits. The step's last bits
  // matter where a note's step spans thousands of frames of a short loop.
  // The product takes up to 79 bits: its high and low words are shifted
  // apart.
  const uint64_t reciprocal = (uint64_t{1} << 47) / sampleRate;
  const uint64_t low = uint64_t{frequency} * (reciprocal & 0xFFFFFFFFu);
  const uint64_t high = uint64_t{frequency} * (reciprocal >> 32);  // below 2^47
  return (high << 17) + (low >> 15);
}

GainRamp GainRampFor(uint32_t sampleRate) {
  // 1/64 of the gap per frame at 44.1 kHz (a time constant of 1.45 ms),
  // the same time at any rate; after the ramp's frames less than 1e-5 of
  // the gap is left, and the gains land on the targets.
  const double share = std::min(1.0, 44100.0 / (64.0 * std::max<uint32_t>(sampleRate, 1)));
  const double frames = share >= 1.0 ? 1.0 : std::ceil(std::log(1e-5) / std::log(1.0 - share));
  return GainRamp{static_cast<float>(share), static_cast<uint32_t>(frames)};
}

std::size_t MixBlock(MixVoice* voices, std::size_t count, float* out, std::size_t frames, const GainRamp& ramp,
                     Interpolation interpolation, const KernelRuns& runs, EndTail* tail) {
  const GainRamp safe{ramp.coefficient, std::max<uint32_t>(ramp.frames, 1)};
  std::size_t stopped = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!voices[i].active) continue;
    MixVoiceInto(voices[i], out, frames, safe, interpolation, runs, tail);
    if (!voices[i].active) ++stopped;
  }
  return stopped;
}

}  // namespace audio
