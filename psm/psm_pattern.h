#pragma once

// One PSM pattern's row data into IT packed pattern data.

#include "it_image.h"
#include "psm_song.h"

namespace psm {

// Largest packed data an IT pattern can carry: its 16-bit packed length
// also counts the two zero bytes written after the last row.
constexpr std::size_t kMaxProducedBytes = 0xFFFF - 2;

// Writes straight into the slot, so the data is placed once and never
// copied again. False when the converted data would not fit the 16-bit
// packed length; the slot's contents are then of no use.
bool ConvertPattern(const RawPattern& raw, itimage::PatternSlot& slot);

}  // namespace psm
