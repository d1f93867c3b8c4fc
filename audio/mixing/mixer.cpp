// The Mixer: voice slots, the spare voices that carry cut sounds out, and
// the end tails carried from block to block.

#include "mixer.h"

#include <algorithm>
#include <cmath>

#include "module.h"
#include "voice_edges.h"

namespace audio {

// Builds voiceCount voice slots and kFadeVoices spare voices up front, so later calls only
// overwrite existing slots; runs_ points at the tables of the default kernel.
Mixer::Mixer(uint32_t sampleRate, std::size_t voiceCount)
    : sampleRate_(sampleRate),
      ramp_(GainRampFor(sampleRate)),
      voices_(voiceCount),
      fades_(kFadeVoices),
      kernel_(DefaultMixKernel()),
      runs_(&RunsOf(kernel_)) {}

bool Mixer::SetKernel(MixKernel kernel) {
  // An unavailable kernel leaves kernel_ and runs_ as they were, so Mix keeps using the previous
  // tables.
  if (!MixKernelAvailable(kernel)) return false;
  kernel_ = kernel;
  runs_ = &RunsOf(kernel);
  return true;
}

void Mixer::MoveToFade(MixVoice& voice) {
  if (!voice.active) return;
  // A voice with both gains at zero and no ramp running would fade out silently, so it takes no
  // spare voice.
  if (voice.gainLeft == 0.0f && voice.gainRight == 0.0f && voice.rampFramesLeft == 0) return;
  // The oldest tail gives way when all spare voices are busy.
  MixVoice& fade = fades_[nextFade_];
  // fadesInUse_ only grows until Reset, so Mix keeps scanning every spare voice used so far.
  fadesInUse_ = std::max(fadesInUse_, nextFade_ + 1);
  // The spare voices form a ring: with 64 spares, the 65th fade overwrites the first.
  nextFade_ = (nextFade_ + 1) % fades_.size();
  fade = voice;
  fade.fadingOut = true;
  // Zero targets make the ramp carry the copy down, and fadingOut lets MixBlock drop it once it is
  // silent.
  fade.targetLeft = 0.0f;
  fade.targetRight = 0.0f;
}

void Mixer::StartNote(std::size_t index, const Sample& sample, const LoopRegion& loop) {
  MixVoice& v = voices_[index];
  MoveToFade(v);
  // The targets the sequencer has already set survive the reset, so the new note ramps from 0
  // toward them.
  const float targetLeft = v.targetLeft;
  const float targetRight = v.targetRight;
  v = MixVoice{};
  v.targetLeft = targetLeft;
  v.targetRight = targetRight;
  if (!sample.HasFrames()) {
    voicesStopped_ = true;
    return;
  }
  voicesInUse_ = std::max(voicesInUse_, index + 1);
  v.frames = sample.Frames();
  v.framesRight = sample.FramesRight();
  v.length = sample.length;
  v.active = true;
  v.loop = loop;
}

void Mixer::SwitchSample(std::size_t index, const Sample& sample, const LoopRegion& loop) {
  MixVoice& v = voices_[index];
  // An inactive voice or an empty sample falls back to a full start, which also clears the gains
  // and filter.
  if (!v.active || !sample.HasFrames()) {
    StartNote(index, sample, loop);
    return;
  }
  v.frames = sample.Frames();
  v.framesRight = sample.FramesRight();
  v.length = sample.length;
  v.position = 0;
  v.backwards = false;
  v.wrapped = false;
  v.ended = false;
  v.loop = loop;
}

void Mixer::JumpGains(std::size_t index, float left, float right, bool surround) {
  MixVoice& v = voices_[index];
  // Setting target, ramp target and current gain to one value with no frames left means no ramp
  // runs.
  v.targetLeft = v.rampTargetLeft = v.gainLeft = left;
  v.targetRight = v.rampTargetRight = v.gainRight = right;
  v.surround = v.rampSurround = surround;
  v.rampFramesLeft = 0;
}

void Mixer::CutVoice(std::size_t index) {
  MixVoice& v = voices_[index];
  MoveToFade(v);
  v.active = false;
  voicesStopped_ = true;
}

void Mixer::SetFilter(std::size_t index, uint32_t cutoffK, uint8_t resonance) {
  // Returning early keeps filterOn and the previous coefficients.
  if (FilterIsOff(cutoffK, resonance)) return;
  MixVoice& v = voices_[index];
  v.filter = ComputeFilterCoefficients(cutoffK, resonance, sampleRate_);
  v.filterOn = true;
}

void Mixer::Reset() {
  for (MixVoice& v : voices_) v = MixVoice{};
  for (MixVoice& v : fades_) v = MixVoice{};
  nextFade_ = 0;
  voicesInUse_ = 0;
  fadesInUse_ = 0;
  voicesStopped_ = true;
  tail_ = EndTail{};
}

void Mixer::Mix(float* out, std::size_t frames) {
  std::fill(out, out + 2 * frames, 0.0f);
  // The tails of sounds that ran out in earlier blocks, all decaying alike.
  if (tail_.left != 0.0f || tail_.right != 0.0f) {
    AddDecay(out, frames, tail_.left, tail_.right);
    // Far below a 16-bit step: let it go before it turns denormal.
    constexpr float kInaudible = 1e-7f;
    if (std::fabs(tail_.left) < kInaudible && std::fabs(tail_.right) < kInaudible) tail_ = EndTail{};
  }
  // Only endings in voice slots set voicesStopped_; fades ending are not slots the sequencer
  // reuses.
  if (MixBlock(voices_.data(), voicesInUse_, out, frames, ramp_, interpolation_, *runs_, &tail_) > 0) voicesStopped_ = true;
  MixBlock(fades_.data(), fadesInUse_, out, frames, ramp_, interpolation_, *runs_, &tail_);
}

}  // namespace audio
