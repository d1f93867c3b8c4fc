#pragma once

// Decoding of delta-coded 8-bit sample data.

#include <cstddef>
#include <cstdint>

namespace psm {

// Each input byte adds to a running 8-bit sum (starting at 0); the sums are
// the sample points.
void DecodeDeltas(const uint8_t* deltas, std::size_t count, uint8_t* out);

}  // namespace psm
