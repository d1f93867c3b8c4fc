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
};
