#pragma once

// What opening a module gives: plain results, no texts. Each client says
// them in its own words.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "module_kind.h"

namespace opening {

enum class OpenStatus : uint8_t {
  kOk,
  kCannotRead,     // the file cannot be opened or read
  kTooLarge,       // over kMaxModuleBytes
  kOutOfMemory,    // no memory to hold the file's bytes
  kUnknownKind,    // neither PSM nor J2B, nor IT where the caller opens IT
  kNotConverted,   // the converter refused the file; Opened::converterOutcome says why
  kNoSuchSong,     // the file has no song of the number asked for
  kSongNotBuilt,   // no memory for the chosen song's image
};

// The songs of the file open. A PSM file may hold several SONG chunks over
// one set of patterns and samples; every other file holds one song.
struct SongInfo {
  uint32_t count = 0;        // songs listed, at least 1 once a file is open; 0 before
  uint32_t defaultSong = 0;  // the song the default image plays, from 1; 0 when
                             // it is beyond the listed ones (or nothing is open)
  uint32_t playing = 0;      // the song the image plays: the chosen one, else defaultSong
  std::vector<std::string> ids;  // each listed song's id as the file spells it
                                 // (PSM, up to 8 bytes); empty for other kinds
};

struct Opened {
  OpenStatus status = OpenStatus::kCannotRead;
  // The kind the first bytes announced, as far as they could be read.
  ModuleKind kind = ModuleKind::kUnknown;
  // kNotConverted: the converter's result byte. PSM: 2 not a valid PSM
  // file; J2B: 2 the unpacked body is not RIFF, 3 cannot unpack.
  uint8_t converterOutcome = 0;
  // The IT image the opener now holds for `kind`, borrowed until the
  // opener's next call: after a failed conversion, that converter's
  // previous image (or none).
  const uint8_t* image = nullptr;
  std::size_t imageSize = 0;  // bytes
  SongInfo songs;
};

}  // namespace opening
