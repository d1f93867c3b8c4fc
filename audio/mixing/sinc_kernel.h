#pragma once

// Weights of the 8-tap windowed-sinc interpolator: x[-3] .. x[4] around the
// position, read from a phase table built once. The kernel is a full-band
// sinc under a Kaiser window (beta 9.5) four frames wide on each side, each
// phase's weights normalised to sum to one. It is the reference renders'
// kernel as measured against them; like them it keeps the full band when a
// sample plays faster than the output rate (no extra low-pass).

#include <cstddef>
#include <cstdint>

namespace audio {

constexpr int kSincTaps = 8;
constexpr int kSincTapsBefore = 3;  // x[-3] .. x[-1]
constexpr int kSincTapsAfter = 4;   // x[1] .. x[4]

class SincTable {
 public:
  static constexpr int kPhaseBits = 12;
  static constexpr std::size_t kPhases = std::size_t{1} << kPhaseBits;

  // The weights (32-byte aligned) for a 32.32 position; its fraction picks
  // the phase.
  const float* Weights(int64_t position) const {
    const auto phase = static_cast<std::size_t>(static_cast<uint64_t>(position) >> (32 - kPhaseBits)) & (kPhases - 1);
    return weights_ + kSincTaps * phase;
  }

  float* Row(std::size_t phase) { return weights_ + kSincTaps * phase; }

 private:
  alignas(32) float weights_[kPhases * kSincTaps];
};

// The table, built on first use (thread-safe); never allocates afterwards.
const SincTable& TheSincTable();

// The kernel before normalisation: the weight of a tap `distance` frames
// from the position (zero from four frames on).
double SincTap(double distance);

}  // namespace audio
