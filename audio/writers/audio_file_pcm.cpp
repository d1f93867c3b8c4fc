/*
 * Converts one float sample to a signed integer of `bits` bits, rounded and clipped symmetrically
 * to ±(2^(bits−1)−1).
 */
#include <cmath>

#include "audio_file.h"

namespace audio {

int32_t FloatToPcm(float value, int bits) {
  const int32_t limit = (int32_t{1} << (bits - 1)) - 1;
  if (!(value > -1.0f)) return -limit;  // also catches NaN
  if (value >= 1.0f) return limit;
  return static_cast<int32_t>(std::lround(static_cast<double>(value) * limit));
}

}  // namespace audio
