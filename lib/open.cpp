// Opening a module: kind recognition and conversion through the player's
// loader, then the IT image into the engine's playback facade.

#include <cstdio>
#include <memory>

#include "cvtj2b2it.h"
#include "module_handle.h"
#include "module_loader.h"
#include "psm2it_convertor.h"

namespace {

constexpr uint32_t kItMagic = 0x4D504D49;  // "IMPM"
// No module of these games comes near this; a larger file (or a folder,
// whose size reads as enormous) is refused before memory is taken for it.
constexpr long kMaxFileBytes = 512L << 20;

bool IsItImage(const uint8_t* data, std::size_t size) {
  return size >= 4 && (uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                       uint32_t{data[3]} << 24) == kItMagic;
}

orvane_result FromLoaderCode(uint8_t code) {
  switch (code & 0x0F) {
    case 1: return ORVANE_ERROR_CANNOT_OPEN;
    case 2: return (code & 0xF0) == loader::kFormatPsm ? ORVANE_ERROR_INVALID_PSM : ORVANE_ERROR_INVALID_J2B;
    default: return ORVANE_ERROR_CANNOT_UNPACK;  // J2B's 3: cannot read or unpack
  }
}

// Both converters keep their song data in large fixed arrays: heap only.
struct Converters {
  psm2itConvertor psm;
  j2b2itConvertor j2b;
};

// Converts a PSM or J2B file into handle->image: song `song` (from 1) of a
// PSM file of several, else (0) the file's default image.
orvane_result Convert(const uint8_t* data, std::size_t size, orvane_module& handle, uint32_t song) {
  auto converters = std::make_unique<Converters>();
  uint32_t format = 0;
  const uint8_t code = loader::ConvertModuleBytes(data, size, converters->psm, converters->j2b, &format);
  if ((code & 0x0F) != 0) return FromLoaderCode(code);
  const bool psm = format == loader::kFormatPsm;
  if (psm && converters->psm.SongCount() > 0) {
    psm2itConvertor& c = converters->psm;
    // A file of one song names it too; its bytes are kept only when there
    // are others to convert.
    handle.songIds.clear();
    for (uint32_t k = 1; k <= c.SongCount(); ++k) handle.songIds.emplace_back(c.SongId(k));
  }
  if (psm && converters->psm.SongCount() > 1) {
    psm2itConvertor& c = converters->psm;
    if (song != 0 && c.SelectSong(song) != 0) return ORVANE_ERROR_OUT_OF_MEMORY;
    handle.songCount = c.SongCount();
    // A default song beyond the listed ones is told as the last listed.
    handle.song = song != 0 ? song : c.DefaultSong() != 0 ? c.DefaultSong() : c.SongCount();
    if (handle.source.empty()) handle.source.assign(data, data + size);
  }
  const uint8_t* image = psm ? converters->psm.GetImage() : converters->j2b.GetImage();
  const uint32_t imageSize = psm ? converters->psm.GetImageSize() : converters->j2b.GetImageSize();
  if (image == nullptr) return psm ? ORVANE_ERROR_INVALID_PSM : ORVANE_ERROR_INVALID_J2B;
  handle.kind = psm ? ORVANE_KIND_PSM : ORVANE_KIND_J2B;
  handle.image.assign(image, image + imageSize);
  return ORVANE_OK;
}

orvane_result Open(const uint8_t* data, std::size_t size, orvane_module& handle) {
  switch (loader::DetectModuleKind(data, size)) {
    case loader::ModuleKind::kPsm:
    case loader::ModuleKind::kJ2b:
      if (const orvane_result r = Convert(data, size, handle, 0); r != ORVANE_OK) return r;
      break;
    default:
      if (!IsItImage(data, size)) return ORVANE_ERROR_UNKNOWN_FORMAT;
      handle.kind = ORVANE_KIND_IT;
      handle.image.assign(data, data + size);
      break;
  }
  const audio::LoadError error = handle.player.LoadImage(handle.image.data(), handle.image.size());
  if (error == audio::LoadError::kOutOfMemory) return ORVANE_ERROR_OUT_OF_MEMORY;
  if (error != audio::LoadError::kNone) return ORVANE_ERROR_INVALID_IT;
  const audio::ModulePlayer& p = handle.player;
  handle.title = p.Title();
  for (std::size_t i = 0; i < p.SampleCount(); ++i) handle.sampleNames.push_back(p.SampleName(i));
  for (std::size_t i = 0; i < p.InstrumentCount(); ++i) handle.instrumentNames.push_back(p.InstrumentName(i));
  return ORVANE_OK;
}

bool ReadWholeFile(std::FILE* file, std::vector<uint8_t>* bytes) {
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  const long size = std::ftell(file);
  if (size < 0 || size > kMaxFileBytes || std::fseek(file, 0, SEEK_SET) != 0) return false;
  bytes->resize(static_cast<std::size_t>(size));
  const std::size_t got = std::fread(bytes->data(), 1, bytes->size(), file);
  bytes->resize(got);
  return std::ferror(file) == 0;
}

}  // namespace

orvane_result LoadSong(orvane_module& handle, uint32_t song) {
  if (handle.source.empty()) {
    // One song: its image is loaded again, at its start.
    handle.player.LoadImage(handle.image.data(), handle.image.size());
    return ORVANE_OK;
  }
  const orvane_result converted = Convert(handle.source.data(), handle.source.size(), handle, song);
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
  try {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return ORVANE_ERROR_CANNOT_OPEN;
    const bool read = ReadWholeFile(file, &bytes);
    std::fclose(file);
    if (!read) return ORVANE_ERROR_CANNOT_OPEN;
  } catch (...) {
    return ORVANE_ERROR_OUT_OF_MEMORY;
  }
  // An empty buffer still has an address, so a zero-length file reads as
  // a file of no known kind rather than a bad argument.
  static const uint8_t kNothing = 0;
  return orvane_open_memory(bytes.empty() ? &kNothing : bytes.data(), bytes.size(), module);
}

void orvane_close(orvane_module* module) { delete module; }

}  // extern "C"
