#pragma once

// The global output volume as the output thread applies it: a target set
// from any thread, approached a little every frame so that a change never
// jumps (a jump in gain is an audible click).

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace audio {

class VolumeRamp {
 public:
  // A full swing from 0 to 1 takes this long.
  static constexpr float kFullSwingSeconds = 0.02f;

  // Sets the target; NaN is ignored, the rest clamped to 0..1. Any thread.
  void SetTarget(float volume);
  float Target() const { return target_.load(std::memory_order_relaxed); }

  // Jumps straight to the target: for when nothing is sounding yet.
  void Settle() { gain_ = Target(); }

  // Scales interleaved stereo frames by the ramped gain and clips them to
  // -1..1. Output thread only.
  void Apply(float* frames, std::size_t count, uint32_t sampleRate);

  float Gain() const { return gain_; }  // output thread only

 private:
  std::atomic<float> target_{1.0f};
  float gain_ = 1.0f;
};

}  // namespace audio
