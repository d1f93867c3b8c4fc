// Opening a module: reading, kind recognition, conversion and song choice
// through the opening service, then the IT image into the engine's
// playback facade.

#include <memory>
#include <vector>

#include "module_handle.h"
#include "module_opener.h"

namespace {

using opening::OpenStatus;

orvane_result FromOpened(const opening::Opened& opened) {
  switch (opened.status) {
    case OpenStatus::kOk: return ORVANE_OK;
    case OpenStatus::kCannotRead:
    case OpenStatus::kTooLarge: return ORVANE_ERROR_CANNOT_OPEN;
    case OpenStatus::kOutOfMemory:
    case OpenStatus::kSongNotBuilt: return ORVANE_ERROR_OUT_OF_MEMORY;
    case OpenStatus::kUnknownKind: return ORVANE_ERROR_UNKNOWN_FORMAT;
    case OpenStatus::kNoSuchSong: return ORVANE_ERROR_NO_SUCH_SONG;
    case OpenStatus::kNotConverted: break;
  }
  switch (opened.converterOutcome) {
    case 1: return ORVANE_ERROR_CANNOT_OPEN;
    case 2: return opened.kind == opening::ModuleKind::kPsm ? ORVANE_ERROR_INVALID_PSM : ORVANE_ERROR_INVALID_J2B;
    default: return ORVANE_ERROR_CANNOT_UNPACK;  // J2B's 3: cannot read or unpack
  }
}

orvane_kind FromKind(opening::ModuleKind kind) {
  switch (kind) {
    case opening::ModuleKind::kPsm: return ORVANE_KIND_PSM;
    case opening::ModuleKind::kJ2b: return ORVANE_KIND_J2B;
    case opening::ModuleKind::kIt: return ORVANE_KIND_IT;
    case opening::ModuleKind::kUnknown: break;
  }
  return ORVANE_KIND_NONE;
}

// Opens the module into handle->image: song `song` (from 1) of a PSM file
// of several, else (0) the file's default image.
orvane_result OpenImage(const uint8_t* data, std::size_t size, orvane_module& handle, uint32_t song) {
  // Both converters keep their song data in large fixed arrays: heap only.
  auto opener = std::make_unique<opening::ModuleOpener>();
  const opening::Opened opened = opener->OpenBytes(data, size, {.song = song});
  if (opened.status != OpenStatus::kOk) return FromOpened(opened);
  const opening::SongInfo& songs = opened.songs;
  // A PSM file of one song names it too; the file's bytes are kept only
  // when there are other songs to convert.
  handle.songIds = songs.ids;
  if (songs.count > 1) {
    handle.songCount = songs.count;
    // A default song beyond the listed ones is told as the last listed.
    handle.song = songs.playing != 0 ? songs.playing : songs.count;
    if (handle.source.empty()) handle.source.assign(data, data + size);
  }
  handle.kind = FromKind(opened.kind);
  handle.image.assign(opened.image, opened.image + opened.imageSize);
  return ORVANE_OK;
}

orvane_result Open(const uint8_t* data, std::size_t size, orvane_module& handle) {
  if (const orvane_result r = OpenImage(data, size, handle, 0); r != ORVANE_OK) return r;
  const audio::LoadError error = handle.player.LoadImage(handle.image.data(), handle.image.size());
  if (error == audio::LoadError::kOutOfMemory) return ORVANE_ERROR_OUT_OF_MEMORY;
  if (error != audio::LoadError::kNone) return ORVANE_ERROR_INVALID_IT;
  const audio::ModulePlayer& p = handle.player;
  handle.title = p.Title();
  for (std::size_t i = 0; i < p.SampleCount(); ++i) handle.sampleNames.push_back(p.SampleName(i));
  for (std::size_t i = 0; i < p.InstrumentCount(); ++i) handle.instrumentNames.push_back(p.InstrumentName(i));
  return ORVANE_OK;
}

}  // namespace

orvane_result LoadSong(orvane_module& handle, uint32_t song) {
  if (handle.source.empty()) {
    // One song: its image is loaded again, at its start.
    handle.player.LoadImage(handle.image.data(), handle.image.size());
    return ORVANE_OK;
  }
  const orvane_result converted = OpenImage(handle.source.data(), handle.source.size(), handle, song);
  if (converted != ORVANE_OK) return converted;
  const audio::LoadError error = handle.player.LoadImage(handle.image.data(), handle.image.size());
  return error == audio::LoadError::kNone ? ORVANE_OK : ORVANE_ERROR_OUT_OF_MEMORY;
}

extern "C" {

orvane_result orvane_open_memory(const void* data, size_t size, orvane_module** module) {
  if (module == nullptr) return ORVANE_ERROR_INVALID_ARGUMENT;
  *module = nullptr;
  if (data == nullptr) return ORVANE_ERROR_INVALID_ARGUMENT;
  try {
    auto handle = std::make_unique<orvane_module>();
    const orvane_result result = Open(static_cast<const uint8_t*>(data), size, *handle);
    if (result == ORVANE_OK) *module = handle.release();
    return result;
  } catch (...) {
    // Failed allocations are the only exceptions below this interface.
    return ORVANE_ERROR_OUT_OF_MEMORY;
  }
}

orvane_result orvane_open_file(const char* path, orvane_module** module) {
  if (module == nullptr) return ORVANE_ERROR_INVALID_ARGUMENT;
  *module = nullptr;
  if (path == nullptr) return ORVANE_ERROR_INVALID_ARGUMENT;
  std::vector<uint8_t> bytes;
  opening::FileReader reader(path);
  if (!reader.IsOpen()) return ORVANE_ERROR_CANNOT_OPEN;
  switch (opening::ReadModule(reader, /*acceptIt=*/true, &bytes).status) {
    case OpenStatus::kOk: break;
    case OpenStatus::kUnknownKind: return ORVANE_ERROR_UNKNOWN_FORMAT;
    case OpenStatus::kOutOfMemory: return ORVANE_ERROR_OUT_OF_MEMORY;
    default: return ORVANE_ERROR_CANNOT_OPEN;
  }
  return orvane_open_memory(bytes.data(), bytes.size(), module);
}

void orvane_close(orvane_module* module) { delete module; }

}  // extern "C"
