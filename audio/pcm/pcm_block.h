#pragma once

// Float samples (1.0 full scale) to 16- or 24-bit PCM, a block at a time.
// Rendering to PCM spends much of its time here, so the block version
// works on several samples per instruction; both give the same values.

#include <cstddef>
#include <cstdint>

namespace audio {

// The PCM value of one float sample at `bits` (16 or 24): clipped to full
// scale (NaN as the negative limit), rounded to nearest with halves away
// from zero.
int32_t FloatToPcm(float value, int bits);

// The magnitude from which a sample counts as clipped at `bits`: it would
// round to full scale or beyond.
float ClipLevel(int bits);

// Converts `count` samples to FloatToPcm's values shifted to the top of 32
// bits (as libsndfile's int calls take them for any bit depth). Returns how
// many samples reached ClipLevel (NaN included).
uint64_t FloatBlockToPcm(const float* in, std::size_t count, int bits, int32_t* out);

// The same at 16 bits, as plain 16-bit values (what a 16-bit file holds,
// so libsndfile has nothing left to convert).
uint64_t FloatBlockToPcm16(const float* in, std::size_t count, int16_t* out);

}  // namespace audio
