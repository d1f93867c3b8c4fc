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
#include "mix_kernels.h"
#include "mix_level.h"
#include "mix_voice.h"
#include "resonant_filter.h"

namespace audio {

struct Sample;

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
  // The kernel set that mixes from the next Mix on (DefaultMixKernel() at
  // first). False, changing nothing, when the kernel is not available.
  bool SetKernel(MixKernel kernel);
  MixKernel Kernel() const { return kernel_; }
  // Voice slots from this one on have not sounded since the last reset
  // (nor been started); they are inactive.
  std::size_t VoicesInUse() const { return voicesInUse_; }
  MixVoice& Voice(std::size_t index) { return voices_[index]; }
  const MixVoice& Voice(std::size_t index) const { return voices_[index]; }

  // Starts `sample` on a voice from frame 0, forward, looping in `loop`
  // (the sequencer chooses it). An audible sound still on the voice fades
  // out on a spare voice. Gains start at 0 and ramp to the targets the
  // sequencer sets; the filter is cleared to pass-through. A sample without
  // frames leaves the voice off.
  void StartNote(std::size_t index, const Sample& sample, const LoopRegion& loop);
  // Puts `sample` on a sounding voice from frame 0, forward, keeping its
  // gains and filter state: a portamento's sample change, which IT plays
  // without a new note's ramp-in or filter reset.
  void SwitchSample(std::size_t index, const Sample& sample, const LoopRegion& loop);
  // The loop the sequencer chose for the voice, after a note off or a
  // sample change; the position and direction are kept, and the mix wraps
  // the position when it lies past the new end.
  void SetLoop(std::size_t index, const LoopRegion& loop) { voices_[index].SetLoop(loop); }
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
  MixKernel kernel_;
  const KernelRuns* runs_;
  EndTail tail_;  // end tails of every voice that ran out, carried into the next block
};

}  // namespace audio
