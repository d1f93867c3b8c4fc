/*
 * Looks up a command-line name in a fixed table of interpolation choices; on a match it stores the
 * mixer's value and returns true, otherwise it leaves *interpolation untouched.
 */
#include "interpolation_option.h"

namespace cli {

bool ParseInterpolation(std::string_view name, Interpolation* interpolation) {
  struct Choice {
    std::string_view name;
    Interpolation value;
  };
  constexpr Choice kChoices[] = {{"sinc8", Interpolation::kSinc8},
                                 {"cubic", Interpolation::kCubic},
                                 {"linear", Interpolation::kLinear},
                                 {"none", Interpolation::kNone}};
  for (const Choice& choice : kChoices) {
    // Exact, case-sensitive comparison: "Cubic" is refused.
    if (choice.name == name) {
      *interpolation = choice.value;
      return true;
    }
  }
  return false;
}

}  // namespace cli
