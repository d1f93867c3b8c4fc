#pragma once

// The chunk walk: a whole PSM file, held in memory, into the song model.

#include <cstdint>
#include <span>

#include "psm_song.h"

namespace psm {

constexpr uint32_t kTagPsm = 0x204D5350;   // "PSM "
constexpr uint32_t kTagFile = 0x454C4946;  // "FILE"
constexpr uint32_t kTagPbod = 0x444F4250;  // "PBOD"
constexpr uint32_t kTagSong = 0x474E4F53;  // "SONG"
constexpr uint32_t kTagTitl = 0x4C544954;  // "TITL"
constexpr uint32_t kTagSdft = 0x54464453;  // "SDFT"
constexpr uint32_t kTagDsmp = 0x504D5344;  // "DSMP"
constexpr uint32_t kTagDate = 0x45544144;  // "DATE"
constexpr uint32_t kTagOplh = 0x484C504F;  // "OPLH"
constexpr uint32_t kTagPatt = 0x54544150;  // "PATT"
constexpr uint32_t kTagDsam = 0x4D415344;  // "DSAM"

enum class ReadResult : uint8_t {
  kOk,
  kNotPsm,        // wrong magic or tag, file length 0, or no full header
  kOverCapacity,  // the song does not fit the model without changing the music
};

// Clears the song's chunk-set fields, then walks the file. A file cut short
// ends the walk at the first structure that does not fit; what was read
// before stays in the song.
ReadResult ReadSong(std::span<const uint8_t> file, Song& song);

}  // namespace psm
