/*
 * Maps a cutoff value and a resonance to three filter coefficients for a given sample rate, by way
 * of the cutoff's frequency in hertz.
 */
#include "resonant_filter.h"

#include <cmath>

namespace audio {

float FilterCutoffHz(uint32_t cutoffK) {
  // Each 6144 steps of cutoffK double the frequency; cutoffK 0 gives 110 × 2^0.25 ≈ 130.8 Hz.
  return 110.0f * std::pow(2.0f, 0.25f + static_cast<float>(cutoffK) / (24.0f * 256.0f));
}

FilterCoefficients ComputeFilterCoefficients(uint32_t cutoffK, uint8_t resonance, uint32_t sampleRate) {
  constexpr float kPi = 3.14159265358979f;
  const float fc = FilterCutoffHz(cutoffK);
  const float r = static_cast<float>(sampleRate) / (2.0f * kPi * fc);
  const float p = std::pow(10.0f, -static_cast<float>(resonance) * 24.0f / (128.0f * 20.0f));
  const float d = p * r + p - 1.0f;
  const float e = r * r;
  FilterCoefficients k;
  // All three coefficients share the scale 1 / (1 + d + e).
  k.a = 1.0f / (1.0f + d + e);
  k.b = (d + 2.0f * e) * k.a;
  k.c = -e * k.a;
  return k;
}

}  // namespace audio
