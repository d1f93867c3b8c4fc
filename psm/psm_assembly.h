#pragma once

// The IT records of a PSM image, filled from the song model.

#include "it_image.h"
#include "psm_song.h"

namespace psm {

// Marks an order entry whose pattern id names no pattern: IT skips it.
constexpr uint8_t kOrderSkip = 254;
constexpr uint8_t kOrderEnd = 255;

// `settings`: the song the image plays, the settings in force after the
// walk for the default image, or one listed song's.
void FillSongHeader(const SongInfo& info, const SongSettings& settings,
                    itimage::SongHeader& header);
// Pattern numbers for the song's order entries, then the final 255.
void FillOrderList(const Song& song, const SongSettings& settings, itimage::HeaderRecord& header);
void FillSampleHeaders(const Song& song, itimage::SampleHeader* samples);

}  // namespace psm
