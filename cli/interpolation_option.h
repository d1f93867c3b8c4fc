#pragma once

// The --interpolation option shared by `render` and `play`: the mixer's own
// choices under their command-line names.

#include "interpolation.h"

namespace cli {

using audio::Interpolation;
using audio::ParseInterpolation;

constexpr const char* kInterpolationNames = "sinc8|cubic|linear|none";

}  // namespace cli
