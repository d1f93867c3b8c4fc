#pragma once

// One voice of the mixer: the state the sequencer drives through the Mixer
// (sample, loop, step, gains, filter) and the state the mix keeps, and how a
// block of one voice is mixed.

#include <cstddef>
#include <cstdint>

#include "interpolation.h"
#include "loop_rules.h"
#include "resonant_filter.h"

namespace audio {

// The step for a frequency (Hz) at an output rate (Hz), frequency / rate in
// 32.32, computed as the frequency times a reciprocal of the rate with 47
// fraction bits.
uint64_t StepFromFrequency(uint32_t frequency, uint32_t sampleRate);

struct MixVoice {
  // --- Set by the sequencer (through the Mixer where a method exists) ---
  const float* frames = nullptr;  // Sample::Frames(); the padded buffer is read around it
  const float* framesRight = nullptr;  // Sample::FramesRight() of a stereo sample, else null
  uint32_t length = 0;            // frames
  LoopRegion loop;                // active loop (sample loop or sustain loop)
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
  void SetLoop(const LoopRegion& region) {
    if (region != loop) wrapped = false;
    loop = region;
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
// 1/64 of the gap per frame at 44.1 kHz, the same time constant (1.45 ms)
// at any rate.
GainRamp GainRampFor(uint32_t sampleRate);

struct KernelRuns;

// Mixes `count` voices and adds them into `out` (`frames` interleaved stereo
// frames) with gain ramp `ramp`, resampled by `interpolation` with the
// kernels `runs`. Voices past their end become inactive; what they leave of
// their end tail after the block is added to `tail` (null: no tail); a
// fading-out voice becomes inactive when silent. Returns the number of
// voices that became inactive.
std::size_t MixBlock(MixVoice* voices, std::size_t count, float* out, std::size_t frames, const GainRamp& ramp,
                     Interpolation interpolation, const KernelRuns& runs, EndTail* tail);

}  // namespace audio
