#pragma once

// Deviations from IT-PLAYBACK.md (the reference renders play these so):
// - Voices are resampled by 8-tap windowed sinc by default, not IT2's linear or cubic interpolation.

// Weights of the 8-tap windowed-sinc interpolator: x[-3] .. x[4] around the
// position, read from a phase table. The kernel is a full-band sinc under a
// Kaiser window (beta 9.5) four frames wide on each side, each phase's
// weights normalised to sum to one. It keeps the full band when a sample
// plays faster than the output rate (no extra low-pass).
//
// The table is computed when the program is built (a generator runs the
// same code below and writes it out as constants), so starting a render
// costs nothing.

#include <cstddef>
#include <cstdint>

namespace audio {

constexpr int kSincTaps = 8;
constexpr int kSincTapsBefore = 3;  // x[-3] .. x[-1]
constexpr int kSincTapsAfter = 4;   // x[1] .. x[4]

struct SincTable {
  static constexpr int kPhaseBits = 12;
  static constexpr std::size_t kPhases = std::size_t{1} << kPhaseBits;

  static constexpr int kRowBytesLog2 = 5;
  static_assert(sizeof(float) * kSincTaps == std::size_t{1} << kRowBytesLog2);

  // The weights (32-byte aligned) for a 32.32 position; its fraction picks
  // the phase. The row's byte offset comes straight out of the position
  // with one shift and one mask: the mixer does this for every frame.
  const float* Weights(int64_t position) const {
    const uint64_t offset = (static_cast<uint64_t>(position) >> (32 - kPhaseBits - kRowBytesLog2)) &
                            ((kPhases - 1) << kRowBytesLog2);
    return reinterpret_cast<const float*>(reinterpret_cast<const char*>(weights) + offset);
  }

  alignas(32) float weights[kPhases * kSincTaps];
};

// The table built with the program.
const SincTable& TheSincTable();

// The kernel before normalisation: the weight of a tap `distance` frames
// from the position (zero from four frames on).
double SincTap(double distance);

// Computes one phase's normalised weights, as the table holds them.
void ComputeSincRow(std::size_t phase, float row[kSincTaps]);

}  // namespace audio
