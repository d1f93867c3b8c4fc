#pragma once

// The IT records of a PSM image, filled from the song model.

#include "it_image.h"
#include "psm_song.h"

namespace psm {

// Marks an order entry whose pattern id names no pattern: IT skips it.
constexpr uint8_t kOrderSkip = 254;
constexpr uint8_t kOrderEnd = 255;

void FillSongHeader(const SongInfo& info, itimage::SongHeader& header);
// Pattern numbers for the order entries, then the final 255.
void FillOrderList(const Song& song, itimage::HeaderRecord& header);
void FillSampleHeaders(const Song& song, itimage::SampleHeader* samples);

}  // namespace psm
