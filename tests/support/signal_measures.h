#pragma once

// Measures of rendered sound that the mixer and playback suites share.

#include <cstddef>

namespace testsupport {

// Share of a signal's energy in its high band: the mean square of the
// first difference over the mean square of the signal (about 2 for white
// noise, near 0 for a low tone; 0 for silence). Reads `count` values
// `stride` apart from `first`, so one channel of interleaved frames works
// as well as a mono buffer.
inline double HighBandShare(const float* first, std::size_t count, std::size_t stride = 1) {
  double energy = 0.0, difference = 0.0;
  for (std::size_t i = 1; i < count; ++i) {
    const double x = first[i * stride], previous = first[(i - 1) * stride];
    energy += x * x;
    difference += (x - previous) * (x - previous);
  }
  return energy > 0.0 ? difference / energy : 0.0;
}

}  // namespace testsupport
