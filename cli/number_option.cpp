/*
 * Parses option values with strtod or strtol, accepting one only when the whole text is consumed,
 * errno stays zero and the result lies within [low, high] inclusive.
 */
#include "number_option.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace cli {

bool ParseNumber(std::string_view text, double low, double high, double* value) {
  // A copy because string_view need not be terminated.
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const double parsed = std::strtod(copy.c_str(), &end);
  if (copy.empty() || end != copy.c_str() + copy.size() || errno != 0 || !std::isfinite(parsed) ||
      parsed < low || parsed > high) {
    return false;
  }
  *value = parsed;
  return true;
}

bool ParseWholeNumber(std::string_view text, long low, long high, long* value) {
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  // Base 10, so "010" reads as ten.
  const long parsed = std::strtol(copy.c_str(), &end, 10);
  if (copy.empty() || end != copy.c_str() + copy.size() || errno != 0 || parsed < low ||
      parsed > high) {
    return false;
  }
  *value = parsed;
  return true;
}

}  // namespace cli
