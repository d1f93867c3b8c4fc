#include "module_source.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "module.h"
#include "module_loader.h"

namespace cli {
namespace {

constexpr uint32_t kItMagic = 0x4D504D49;  // "IMPM"

// Only IT images are read whole, and none the engine can play comes near
// this size: a bigger file (or a folder, whose size reads as enormous) is
// refused before any memory is taken for it.
constexpr long kMaxWholeFileBytes = 512L << 20;

bool ReadWholeFile(const char* fileName, std::vector<uint8_t>* bytes) {
  std::FILE* file = std::fopen(fileName, "rb");
  if (file == nullptr) return false;
  if (std::fseek(file, 0, SEEK_END) != 0 || std::ftell(file) > kMaxWholeFileBytes ||
      std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return false;
  }
  uint8_t chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

void PrintLoadFailure(const char* fileName, uint8_t code) {
  loader::LoadMessage message{};
  if (loader::LoadResultMessage(code, &message)) {
    std::fprintf(stderr, "%s: %s\n", fileName, message.text);
  } else {
    std::fprintf(stderr, "%s: load failed (code 0x%02X)\n", fileName, code);
  }
}

int ParseImage(const char* fileName, const uint8_t* data, std::size_t size, ModuleSource* source) {
  audio::LoadResult loaded = audio::LoadModule(data, size);
  if (!loaded) {
    std::fprintf(stderr, "%s: the IT image cannot be played (%s%s%s)\n", fileName,
                 audio::LoadErrorText(loaded.error), loaded.detail.empty() ? "" : ": ",
                 loaded.detail.c_str());
    return 1;
  }
  source->module = std::move(loaded.module);
  return 0;
}

}  // namespace

int ConvertModule(const char* fileName, Converters& converters, uint32_t* formatCode) {
  const uint8_t code =
      loader::ConvertModuleFile(fileName, converters.psm, converters.j2b, formatCode);
  if (code == loader::kResultCannotOpen) {
    std::fprintf(stderr, "orvane: cannot open '%s'\n", fileName);
    return 1;
  }
  if ((code & 0x0F) != 0 || code == loader::kResultUnknownFormat) {
    PrintLoadFailure(fileName, code);
    return 1;
  }
  return 0;
}

uint32_t SongCount(const Converters& converters, uint32_t formatCode) {
  if (formatCode != loader::kFormatPsm) return 1;
  return std::max<uint32_t>(1, converters.psm.SongCount());
}

int ChooseSong(const char* fileName, Converters& converters, uint32_t formatCode, uint32_t song) {
  const uint32_t count = SongCount(converters, formatCode);
  if (song > count) {
    std::fprintf(stderr, "orvane: '%s' has %u song%s; there is no song %u\n", fileName, count,
                 count == 1 ? "" : "s", song);
    return 2;
  }
  // A file of one song plays it in its default image.
  if (song == 0 || count == 1) return 0;
  if (converters.psm.SelectSong(song) != 0) {
    PrintLoadFailure(fileName, static_cast<uint8_t>(formatCode | 2));
    return 1;
  }
  return 0;
}

int LoadModuleSource(const std::string& fileName, ModuleSource* source, uint32_t song) {
  const char* name = fileName.c_str();
  const loader::ModuleKind kind = loader::DetectModuleKind(name);
  if (kind == loader::ModuleKind::kCannotOpen) {
    std::fprintf(stderr, "orvane: cannot open '%s'\n", name);
    return 1;
  }
  if (kind == loader::ModuleKind::kUnknown) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(name, &bytes)) {
      std::fprintf(stderr, "orvane: cannot read '%s'\n", name);
      return 1;
    }
    const bool isIt = bytes.size() >= 4 && (uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                                            uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24) ==
                                               kItMagic;
    if (!isIt) {
      PrintLoadFailure(name, loader::kResultUnknownFormat);
      return 1;
    }
    if (song > 1) {
      std::fprintf(stderr, "orvane: '%s' has 1 song; there is no song %u\n", name, song);
      return 2;
    }
    source->kind = "IT";
    return ParseImage(name, bytes.data(), bytes.size(), source);
  }
  auto converters = std::make_unique<Converters>();
  uint32_t formatCode = 0;
  if (const int status = ConvertModule(name, *converters, &formatCode); status != 0) return status;
  const bool psm = formatCode == loader::kFormatPsm;
  if (const int status = ChooseSong(name, *converters, formatCode, song); status != 0) {
    return status;
  }
  source->kind = psm ? "PSM" : "J2B";
  source->songCount = SongCount(*converters, formatCode);
  source->song = song;
  if (psm && converters->psm.SongCount() > 0) {
    source->defaultSong = converters->psm.DefaultSong();
    const uint32_t shown = song != 0 ? song : source->defaultSong;
    source->songId = converters->psm.SongId(shown);
  }
  const uint8_t* image = psm ? converters->psm.GetImage() : converters->j2b.GetImage();
  const uint32_t size = psm ? converters->psm.GetImageSize() : converters->j2b.GetImageSize();
  if (image == nullptr) {
    PrintLoadFailure(name, static_cast<uint8_t>(formatCode | 2));
    return 1;
  }
  // The module owns copies of everything, so the converters may go now.
  return ParseImage(name, image, size, source);
}

}  // namespace cli
