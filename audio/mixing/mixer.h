#pragma once

// The mixer: turns voice states into 32-bit float stereo frames. The
// sequencer drives the voices once per tick (start, cut, position, step,
// gains, loop, filter); the render layer calls Mix per block. Resampling is
// 8-tap windowed sinc by default (cubic, linear or none on request), loops
// and ping-pong loops follow IT's wrap rules, gain changes are ramped so
// notes and volume or pan jumps do not click, a cut or replaced sound fades
// out on a spare voice, and a one-shot sound that runs out leaves a short
// decaying tail of its last value. Stereo samples play their left half
// through the left gain and their right half through the right gain.
// Nothing here allocates after construction.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "interpolation.h"
#include "mix_level.h"
#include "resonant_filter.h"

namespace audio {

struct Sample;

enum class LoopMode : uint8_t { kNone, kForward, kPingPong };

// Positions and steps are 32.32 fixed point frames.
constexpr int kPositionFractionBits = 32;
constexpr int64_t PositionFromFrame(uint32_t frame) { return static_cast<int64_t>(frame) << kPositionFractionBits; }
constexpr uint32_t FrameOfPosition(int64_t position) {
  return static_cast<uint32_t>(position >> kPositionFractionBits);
}

// The step for a frequency (Hz) at an output rate (Hz), frequency / rate in
// 32.32, as the reference renders compute it: the frequency times a
// reciprocal of the rate with 47 fraction bits (within 2e-10 of the exact
// ratio). IT2 keeps only 16 fraction bits, which plays a 8363 Hz sample up
// to 80 ppm flat.
uint64_t StepFromFrequency(uint32_t frequency, uint32_t sampleRate);



struct MixVoice {
  // --- Set by the sequencer (through the Mixer where a method exists) ---
  const float* frames = nullptr;  // Sample::Frames(); the padded buffer is read around it
  const float* framesRight = nullptr;  // Sample::FramesRight() of a stereo sample, else null
  uint32_t length = 0;            // frames
  LoopMode loopMode = LoopMode::kNone;
  uint32_t loopBegin = 0;         // active loop (sample loop or sustain loop), frames
  uint32_t loopEnd = 0;           // frame after the last loop frame
  int64_t position = 0;           // 32.32 frames
  uint64_t step = 0;              // 32.32 frames per output frame
  bool backwards = false;         // ping-pong direction
  bool wrapped = false;           // a forward loop has wrapped, or a ping-pong loop turned, since the loop was set
  float targetLeft = 0.0f;        // gains to reach, from PanGains (0 for a muted voice)
  float targetRight = 0.0f;
  bool surround = false;          // right side = left side inverted (targetRight is -targetLeft)
  FilterCoefficients filter;      // set through Mixer::SetFilter
  bool filterOn = false;

  // --- Kept by the mixer ---
  bool active = false;  // false once cut or ended; the sequencer may reuse the slot
  bool ended = false;   // set when a sound without loop ran past its end
  float gainLeft = 0.0f;   // current gains, ramping toward the targets
  float gainRight = 0.0f;
  uint32_t rampFramesLeft = 0;
  float rampTargetLeft = 0.0f;  // the targets the running ramp heads for
  float rampTargetRight = 0.0f;
  bool rampSurround = false;    // the surround state the gains follow
  float heldRight = 0.0f;       // the right gain from before surround, resumed after it
  bool fadingOut = false;       // a spare voice that dies when its ramp ends
  float lastLeft = 0.0f;        // the latest output frame, for the end tail
  float lastRight = 0.0f;
  FilterHistory history;
  FilterHistory historyRight;  // a stereo sample's right half

  // Sets the region the voice loops in; a region that changes has not
  // wrapped yet (the taps before its begin read the stored frames again).
  void SetLoopRegion(LoopMode mode, uint32_t begin, uint32_t end) {
    if (mode != loopMode || begin != loopBegin || end != loopEnd) wrapped = false;
    loopMode = mode;
    loopBegin = begin;
    loopEnd = end;
  }
};

// The decaying value a one-shot sound leaves when it runs out: IT2's disk
// writer keeps adding a voice's last output value and shrinks it by 1/4096
// per output frame, so short notes do not click off.
struct EndTail {
  float left = 0.0f;
  float right = 0.0f;
};
constexpr float kEndTailDecay = 1.0f - 1.0f / 4096.0f;

// How gains move to new targets: every frame they close `coefficient` of
// the gap, and after `frames` frames they land on the targets.
struct GainRamp {
  float coefficient = 1.0f;
  uint32_t frames = 1;
};
// The ramp the reference renders use: 1/64 of the gap per frame at 44.1 kHz,
// the same time constant (1.45 ms) at any rate.
GainRamp GainRampFor(uint32_t sampleRate);

// Mixes `count` voices and adds them into `out` (`frames` interleaved stereo
// frames) with gain ramp `ramp`. Voices past their end
// become inactive; what they leave of their end tail after the block is
// added to `tail` (null: no tail); a fading-out voice becomes inactive when
// silent. Returns the number of voices that became inactive.
std::size_t MixBlock(MixVoice* voices, std::size_t count, float* out, std::size_t frames, const GainRamp& ramp,
              Interpolation interpolation = Interpolation::kSinc8, EndTail* tail = nullptr);

class Mixer {
 public:
  // Spare voices that carry the tails of cut and replaced sounds.
  static constexpr std::size_t kFadeVoices = 64;

  Mixer(uint32_t sampleRate, std::size_t voiceCount);

  uint32_t SampleRate() const { return sampleRate_; }
  std::size_t VoiceCount() const { return voices_.size(); }
  // Frames until a gain ramp lands on its target (about 17 ms; the gain
  // is within 1 % of it after 6.7 ms).
  uint32_t RampFrames() const { return ramp_.frames; }
  // How voices are resampled from the next Mix on (sinc8 by default).
  void SetInterpolation(Interpolation interpolation) { interpolation_ = interpolation; }
  Interpolation GetInterpolation() const { return interpolation_; }
  // Voice slots from this one on have not sounded since the last reset
  // (nor been started); they are inactive.
  std::size_t VoicesInUse() const { return voicesInUse_; }
  MixVoice& Voice(std::size_t index) { return voices_[index]; }
  const MixVoice& Voice(std::size_t index) const { return voices_[index]; }

  // Starts `sample` on a voice from frame 0, forward, with its loop chosen
  // as IT does (sustain loop while not released, else the sample loop).
  // An audible sound still on the voice fades out on a spare voice. Gains
  // start at 0 and ramp to the targets the sequencer sets; the filter is
  // cleared to pass-through. A sample without frames leaves the voice off.
  void StartNote(std::size_t index, const Sample& sample, bool released = false);
  // Puts `sample` on a sounding voice from frame 0, forward, keeping its
  // gains and filter state: a portamento's sample change, which IT plays
  // without a new note's ramp-in or filter reset.
  void SwitchSample(std::size_t index, const Sample& sample, bool released);
  // Re-chooses the loop after a note off (released) or a sample change; the
  // position is kept and wrapped by the mix when it lies past the new end.
  void SetLoop(std::size_t index, const Sample& sample, bool released);
  // Puts a voice's gains where they are to be from now on, without a ramp:
  // a sound about to be cut or replaced fades out from there.
  void JumpGains(std::size_t index, float left, float right, bool surround);
  // Stops a voice now (the slot is free at once); its sound fades out.
  void CutVoice(std::size_t index);
  // Sets the voice's filter from cutoff K (cutoff x filter envelope) and
  // resonance. "No filter" values keep the previous coefficients, as IT does.
  void SetFilter(std::size_t index, uint32_t cutoffK, uint8_t resonance);
  // All voices and tails off.
  void Reset();

  // Writes `frames` interleaved stereo frames (overwrites `out`).
  void Mix(float* out, std::size_t frames);

  // True when a voice slot may have gone silent since the last call (a
  // sound ran out, a voice was cut, a note had nothing to play, a reset),
  // so the caller need not look at every slot after every block.
  bool TakeVoicesStopped() {
    const bool stopped = voicesStopped_;
    voicesStopped_ = false;
    return stopped;
  }

 private:
  void MoveToFade(MixVoice& voice);

  uint32_t sampleRate_;
  GainRamp ramp_;
  std::vector<MixVoice> voices_;
  std::vector<MixVoice> fades_;
  std::size_t nextFade_ = 0;
  // Slots at and past these have not sounded since the last reset, so Mix
  // need not look at them: songs use few of the voice slots, and the slots
  // are large.
  std::size_t voicesInUse_ = 0;
  std::size_t fadesInUse_ = 0;
  bool voicesStopped_ = false;  // see TakeVoicesStopped
  Interpolation interpolation_ = Interpolation::kSinc8;
  EndTail tail_;  // end tails of every voice that ran out, carried into the next block
};

}  // namespace audio
