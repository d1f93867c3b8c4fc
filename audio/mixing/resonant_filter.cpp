#include "resonant_filter.h"

#include <algorithm>
#include <cmath>

namespace audio {

float FilterCutoffHz(uint32_t cutoffK) {
  return 110.0f * std::pow(2.0f, 0.25f + static_cast<float>(cutoffK) / (24.0f * 256.0f));
}

FilterCoefficients ComputeFilterCoefficients(uint32_t cutoffK, uint8_t resonance, uint32_t sampleRate) {
  constexpr float kPi = 3.14159265358979f;
  // IT only ever mixed fast enough for its highest cutoff. Above rate / pi
  // the two poles leave the unit circle with strong resonance and the output
  // runs off to infinity, so slower output rates cap the cutoff there.
  const float fc = std::min(FilterCutoffHz(cutoffK), static_cast<float>(sampleRate) / kPi);
  const float r = static_cast<float>(sampleRate) / (2.0f * kPi * fc);
  const float p = std::pow(10.0f, -static_cast<float>(resonance) * 24.0f / (128.0f * 20.0f));
  const float d = p * r + p - 1.0f;
  const float e = r * r;
  FilterCoefficients k;
  k.a = 1.0f / (1.0f + d + e);
  k.b = (d + 2.0f * e) * k.a;
  k.c = -e * k.a;
  return k;
}

}  // namespace audio
