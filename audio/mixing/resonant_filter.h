#pragma once

// IT's two-pole resonant low-pass filter: coefficients from the channel's
// cutoff and resonance exactly as IT computes them (single precision), and
// the per-sample step y[n] = a*x[n] + b*y[n-1] + c*y[n-2].

#include <cstdint>

namespace audio {

struct FilterCoefficients {
  float a = 1.0f;  // pass-through by default
  float b = 0.0f;
  float c = 0.0f;
};

// Cutoff parameter K = cutoff (0..127) x filter envelope value (0..255).
constexpr uint32_t kFilterCutoffOpen = 127u * 255u;

// Cutoff 127 with no filter envelope and resonance 0 means "no filter":
// IT computes no coefficients then (the previous ones stay in force).
constexpr bool FilterIsOff(uint32_t cutoffK, uint8_t resonance) {
  return cutoffK >= kFilterCutoffOpen && resonance == 0;
}

// Cutoff frequency in Hz for a cutoff parameter K (0..32385).
float FilterCutoffHz(uint32_t cutoffK);

// Coefficients for cutoff parameter K (0..32385), resonance 0..127 and the
// output rate in Hz.
FilterCoefficients ComputeFilterCoefficients(uint32_t cutoffK, uint8_t resonance, uint32_t sampleRate);

// Filter memory of one voice (the input is mono, so one history suffices).
struct FilterHistory {
  float y1 = 0.0f;
  float y2 = 0.0f;
};

inline float ApplyFilter(const FilterCoefficients& k, FilterHistory& h, float x) {
  const float y = k.a * x + k.b * h.y1 + k.c * h.y2;
  h.y2 = h.y1;
  h.y1 = y;
  return y;
}

}  // namespace audio
