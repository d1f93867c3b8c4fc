#pragma once

// 4-point cubic Lagrange interpolation on x[-1], x[0], x[1], x[2], with the
// weights taken from a table of 1024 phases of the fraction: four
// multiply-adds per frame instead of the polynomial.

#include <array>
#include <cstddef>
#include <cstdint>

#include "loop_rules.h"

namespace audio {

constexpr int kCubicPhaseBits = 10;
constexpr std::size_t kCubicPhases = std::size_t{1} << kCubicPhaseBits;

struct alignas(16) CubicWeights {
  float w[4];
};

constexpr std::array<CubicWeights, kCubicPhases> MakeCubicTable() {
  std::array<CubicWeights, kCubicPhases> table{};
  for (std::size_t i = 0; i < kCubicPhases; ++i) {
    const double t = static_cast<double>(i) / kCubicPhases;
    table[i].w[0] = static_cast<float>(-t * (t - 1.0) * (t - 2.0) / 6.0);
    table[i].w[1] = static_cast<float>((t + 1.0) * (t - 1.0) * (t - 2.0) / 2.0);
    table[i].w[2] = static_cast<float>(-(t + 1.0) * t * (t - 2.0) / 2.0);
    table[i].w[3] = static_cast<float>((t + 1.0) * t * (t - 1.0) / 6.0);
  }
  return table;
}

inline constexpr std::array<CubicWeights, kCubicPhases> kCubicTable = MakeCubicTable();

// The weights (16-byte aligned) for a 32.32 position.
inline const CubicWeights& CubicWeightsAt(int64_t position) {
  // The row's byte offset in one shift and one mask.
  constexpr int kRowBytesLog2 = 4;
  static_assert(sizeof(CubicWeights) == std::size_t{1} << kRowBytesLog2);
  const uint64_t offset = (static_cast<uint64_t>(position) >> (kPositionFractionBits - kCubicPhaseBits - kRowBytesLog2)) &
                          ((kCubicPhases - 1) << kRowBytesLog2);
  return *reinterpret_cast<const CubicWeights*>(reinterpret_cast<const char*>(kCubicTable.data()) + offset);
}

}  // namespace audio
