#pragma once

// Weights of the 8-tap windowed-sinc interpolator: x[-3] .. x[4] around the
// position, read from phase tables built once. A sample that plays faster
// than the output rate (step above one frame) is read through a kernel whose
// cutoff is lowered to the output's Nyquist frequency, so it does not alias.

#include <cstddef>
#include <cstdint>

namespace audio {

constexpr int kSincTaps = 8;
constexpr int kSincTapsBefore = 3;  // x[-3] .. x[-1]
constexpr int kSincTapsAfter = 4;   // x[1] .. x[4]

// One kernel: a row of kSincTaps weights per phase of the position's fraction.
class SincTable {
 public:
  static constexpr int kPhaseBits = 12;
  static constexpr std::size_t kPhases = std::size_t{1} << kPhaseBits;

  // The weights for a 32.32 position (its fraction picks the phase).
  const float* Weights(int64_t position) const {
    return weights_ + kSincTaps * (static_cast<std::size_t>(static_cast<uint64_t>(position) >> (32 - kPhaseBits)) &
                                   (kPhases - 1));
  }

  float* Row(std::size_t phase) { return weights_ + kSincTaps * phase; }

 private:
  alignas(32) float weights_[kPhases * kSincTaps];
};

// The table for a 32.32 step: the full-band kernel up to one frame per
// output frame, then kernels with a lower cutoff. Built on first use
// (thread-safe); never allocates afterwards.
const SincTable& SincTableForStep(uint64_t step);

// The kernel itself, for tests: the weight of the tap `distance` frames from
// the position (|distance| < 4) with the cutoff as a fraction of the
// sample's Nyquist frequency.
double SincTap(double distance, double cutoff);

}  // namespace audio
