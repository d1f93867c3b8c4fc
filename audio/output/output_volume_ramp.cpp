/*
 * Each Apply call moves the applied gain toward the atomic target by one fixed step per frame,
 * then scales and clips both samples of that frame, so a volume change spreads over up to
 * kFullSwingSeconds.
 */
#include "output_volume_ramp.h"

#include <algorithm>
#include <cmath>

namespace audio {

void VolumeRamp::SetTarget(float volume) {
  // std::clamp hands NaN back unchanged, so it is dropped here instead.
  if (std::isnan(volume)) return;
  target_.store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed);
}

void VolumeRamp::Apply(float* frames, std::size_t count, uint32_t sampleRate) {
  const float target = Target();
  // At 44100 Hz the step is 1/882, so a swing from 0 to 1 takes 882 frames; a zero rate makes the
  // step 1, a jump.
  const float step = sampleRate == 0 ? 1.0f : 1.0f / (kFullSwingSeconds * static_cast<float>(sampleRate));
  for (std::size_t frame = 0; frame < count; ++frame) {
    if (gain_ < target) {
      gain_ = std::min(gain_ + step, target);
    } else if (gain_ > target) {
      gain_ = std::max(gain_ - step, target);
    }
    for (std::size_t side = 0; side < 2; ++side) {
      float& sample = frames[frame * 2 + side];
      sample = std::clamp(sample * gain_, -1.0f, 1.0f);
    }
  }
}

}  // namespace audio
