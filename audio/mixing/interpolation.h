#pragma once

// The resampling interpolators the mixer offers, and their names on the
// command line.

#include <string_view>

namespace audio {

enum class Interpolation {
  kSinc8,   // 8-tap Kaiser-windowed sinc (the default)
  kCubic,   // 4-point cubic Lagrange, as IT 2.15's disk writer
  kLinear,  // 2-point, as IT2's basic mixer
  kNone,    // nearest frame at or before the position
};

// Reads "sinc8", "cubic", "linear" or "none" into *result. Returns false
// (leaving *result alone) for any other text or a null result.
bool ParseInterpolation(std::string_view text, Interpolation* result);

// The name ParseInterpolation reads back.
const char* InterpolationName(Interpolation interpolation);

}  // namespace audio
