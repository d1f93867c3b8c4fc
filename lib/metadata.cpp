// What a module holds: kind, title, counts, names, length, the IT image,
// and its songs, one of which is chosen here.

#include <memory>

#include "module_handle.h"

namespace {

// Hands out a pointer into the handle's own string, so it lives as long as that vector entry; an
// index at or past the size, including any index into an empty list, gives null instead of reading
// out of range.
const char* NameAt(const std::vector<std::string>& names, uint32_t index) {
  return index < names.size() ? names[index].c_str() : nullptr;
}

}  // namespace

extern "C" {

orvane_kind orvane_get_kind(const orvane_module* module) { return module ? module->kind : ORVANE_KIND_NONE; }
const char* orvane_get_title(const orvane_module* module) { return module ? module->title.c_str() : nullptr; }

uint32_t orvane_get_channel_count(const orvane_module* module) {
  return module ? static_cast<uint32_t>(module->player.ChannelCount()) : 0;
}
uint32_t orvane_get_order_count(const orvane_module* module) {
  return module ? static_cast<uint32_t>(module->player.OrderCount()) : 0;
}
uint32_t orvane_get_pattern_count(const orvane_module* module) {
  return module ? static_cast<uint32_t>(module->player.PatternCount()) : 0;
}
uint32_t orvane_get_sample_count(const orvane_module* module) {
  // The count is the number of names collected from the player when the module was opened, so it
  // always agrees with the indexes orvane_get_sample_name accepts.
  return module ? static_cast<uint32_t>(module->sampleNames.size()) : 0;
}
uint32_t orvane_get_instrument_count(const orvane_module* module) {
  return module ? static_cast<uint32_t>(module->instrumentNames.size()) : 0;
}

const char* orvane_get_sample_name(const orvane_module* module, uint32_t index) {
  return module ? NameAt(module->sampleNames, index) : nullptr;
}
const char* orvane_get_instrument_name(const orvane_module* module, uint32_t index) {
  return module ? NameAt(module->instrumentNames, index) : nullptr;
}

// A song that the player does not see end reports -1 rather than a partial length, and so does a
// measurement that throws.
double orvane_get_duration(const orvane_module* module) {
  if (module == nullptr) return -1.0;
  try {
    const audio::SongLength length = module->player.Duration();
    return length.ended ? length.seconds : -1.0;
  } catch (...) {
    return -1.0;  // no memory to measure it: not known
  }
}

int orvane_get_loops(const orvane_module* module) {
  if (module == nullptr) return 0;
  try {
    return module->player.Loops() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

uint32_t orvane_get_song_count(const orvane_module* module) { return module ? module->songCount : 0; }
uint32_t orvane_get_song(const orvane_module* module) { return module ? module->song : 0; }

const char* orvane_get_song_id(const orvane_module* module, uint32_t song) {
  if (module == nullptr || song < 1 || song > module->songCount) return nullptr;
  // The id list can be shorter than the song count: a J2B or IT module has songCount 1 and no ids,
  // so song 1 gives "" (0 < 0 fails).
  return song - 1 < module->songIds.size() ? module->songIds[song - 1].c_str() : "";
}

orvane_result orvane_select_song(orvane_module* module, uint32_t song) {
  if (module == nullptr) return ORVANE_ERROR_INVALID_ARGUMENT;
  // The range check comes before LoadSong, so a bad number leaves the player, image and settings
  // as they were.
  if (song < 1 || song > module->songCount) return ORVANE_ERROR_NO_SUCH_SONG;
  try {
    return LoadSong(*module, song);
  } catch (...) {
    return ORVANE_ERROR_OUT_OF_MEMORY;
  }
}

double orvane_get_song_duration(const orvane_module* module, uint32_t song) {
  if (module == nullptr || song < 1 || song > module->songCount) return -1.0;
  try {
    // The song already loaded is answered by the live player, with no conversion.
    if (song == module->song) return orvane_get_duration(module);
    // Another song is converted and measured on a handle of its own, so
    // what plays stays as it is.
    auto other = std::make_unique<orvane_module>();
    // This is reached only for a PSM file of several songs, the only case in which source holds
    // the file's bytes for LoadSong to convert again.
    other->source = module->source;
    if (LoadSong(*other, song) != ORVANE_OK || !other->player.Loaded()) return -1.0;
    // The length is measured by the playing handle's player, not by the fresh one with its
    // defaults, so the pass count and tempo factor set on this handle apply.
    const audio::SongLength length = module->player.DurationOf(*other->player.LoadedModule());
    return length.ended ? length.seconds : -1.0;
  } catch (...) {
    return -1.0;  // no memory to measure it: not known
  }
}

orvane_result orvane_get_it_image(const orvane_module* module, const uint8_t** data, size_t* size) {
  if (module == nullptr || data == nullptr || size == nullptr) return ORVANE_ERROR_INVALID_ARGUMENT;
  *data = module->image.data();
  *size = module->image.size();
  return ORVANE_OK;
}

}  // extern "C"
