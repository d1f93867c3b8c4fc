/*
 * Maps each Interpolation value to and from its command-line name through the single table kNames,
 * searched linearly both ways.
 */
#include "interpolation.h"

#include <array>
#include <utility>

namespace audio {
namespace {

constexpr std::array<std::pair<Interpolation, std::string_view>, 4> kNames = {{
    {Interpolation::kSinc8, "sinc8"},
    {Interpolation::kCubic, "cubic"},
    {Interpolation::kLinear, "linear"},
    {Interpolation::kNone, "none"},
}};

}  // namespace

bool ParseInterpolation(std::string_view text, Interpolation* result) {
  if (result == nullptr) return false;
  for (const auto& [value, name] : kNames) {
    // Matching is exact and case-sensitive, so "Sinc8" fails and leaves *result unchanged.
    if (text == name) {
      *result = value;
      return true;
    }
  }
  return false;
}

const char* InterpolationName(Interpolation interpolation) {
  for (const auto& [value, name] : kNames) {
    if (value == interpolation) return name.data();
  }
  // A value outside kNames, such as an out-of-range integer cast to the enum, gets the first
  // entry's name.
  return "sinc8";
}

}  // namespace audio
