#pragma once

// The --interpolation option shared by `render` and `play`.

#include <string_view>


namespace cli {

// Until the engine takes a choice of interpolation.
enum class Interpolation { kSinc8, kCubic, kLinear, kNone };

constexpr const char* kInterpolationNames = "sinc8|cubic|linear|none";

// False for a name that is none of kInterpolationNames.
bool ParseInterpolation(std::string_view name, Interpolation* interpolation);

}  // namespace cli
