#pragma once

// What an orvane_module handle holds: the engine's playback facade, the
// converted IT image (for export) and the module's texts, kept as strings
// so the pointers the C interface hands out stay valid until close.

#include <cstdint>
#include <string>
#include <vector>

#include "module_player.h"
#include "orvane/orvane.h"

struct orvane_module {
  audio::ModulePlayer player;
  orvane_kind kind = ORVANE_KIND_NONE;
  std::vector<uint8_t> image;  // the IT image the player loaded
  std::string title;
  std::vector<std::string> sampleNames;
  std::vector<std::string> instrumentNames;
  // Songs: a PSM file may hold several over one set of patterns and
  // samples. The file's bytes are kept only then, to convert another song.
  uint32_t songCount = 1;
  uint32_t song = 1;  // from 1: the one loaded
  std::vector<std::string> songIds;
  std::vector<uint8_t> source;
};

// Converts the kept file again with song `song` (from 1) and loads that
// image into the player, at its start; the settings stay.
orvane_result LoadSong(orvane_module& handle, uint32_t song);
