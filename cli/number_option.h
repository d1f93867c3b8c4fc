#pragma once

// Reads the numbers that options take, refusing trailing text, NaN and
// values out of range.

#include <string_view>

namespace cli {

bool ParseNumber(std::string_view text, double low, double high, double* value);
bool ParseWholeNumber(std::string_view text, long low, long high, long* value);

// --song K takes 1 to this; whether the file has song K is told once it is
// loaded.
constexpr long kMaxSongNumber = 65535;

}  // namespace cli
