#include "module_opener.h"

#include <utility>

namespace opening {
namespace {

// A file of no kind the caller opens, or one that could not be read far
// enough to tell: the opener keeps the file it had.
Opened Refusal(OpenStatus status, ModuleKind kind) {
  Opened refused;
  refused.status = status;
  refused.kind = kind;
  return refused;
}

bool Accepted(ModuleKind kind, bool acceptIt) {
  return kind == ModuleKind::kPsm || kind == ModuleKind::kJ2b || (kind == ModuleKind::kIt && acceptIt);
}

}  // namespace

Opened ModuleOpener::OpenFile(const char* path, const OpenOptions& options) {
  FileReader reader(path);
  if (!reader.IsOpen()) return Refusal(OpenStatus::kCannotRead, ModuleKind::kUnknown);
  return OpenReader(reader, options);
}

Opened ModuleOpener::OpenReader(ByteReader& reader, const OpenOptions& options) {
  std::vector<uint8_t> bytes;
  const ReadResult read = ReadModule(reader, options.acceptIt, &bytes);
  if (!Accepted(read.kind, options.acceptIt)) return Refusal(read.status, read.kind);
  // An IT image is used as it stands, so its bytes stay here while it is
  // the file open; a converted file's bytes are done with after converting.
  fileBytes_ = std::move(bytes);
  if (read.status != OpenStatus::kOk) {
    kind_ = read.kind;
    itImage_ = nullptr;
    itImageSize_ = 0;
    return Answer(read.status);
  }
  Opened opened = Convert(read.kind, fileBytes_.data(), fileBytes_.size(), options.song);
  if (read.kind != ModuleKind::kIt) fileBytes_ = {};
  return opened;
}

Opened ModuleOpener::OpenBytes(const uint8_t* data, std::size_t size, const OpenOptions& options) {
  const ModuleKind kind = ProbeKind(data, size);
  if (!Accepted(kind, options.acceptIt)) return Refusal(OpenStatus::kUnknownKind, kind);
  fileBytes_ = {};
  return Convert(kind, data, size, options.song);
}

Opened ModuleOpener::Convert(ModuleKind kind, const uint8_t* data, std::size_t size, uint32_t song) {
  kind_ = kind;
  itImage_ = nullptr;
  itImageSize_ = 0;
  uint8_t outcome = 0;
  switch (kind) {
    case ModuleKind::kPsm: outcome = psm_.LoadBytes(data, size); break;
    case ModuleKind::kJ2b: outcome = j2b_.LoadBytes(data, size); break;
    case ModuleKind::kIt:
      itImage_ = data;
      itImageSize_ = size;
      break;
    case ModuleKind::kUnknown: break;
  }
  if (outcome != 0) return Answer(OpenStatus::kNotConverted, outcome);
  return ChooseSong(song);
}

Opened ModuleOpener::ChooseSong(uint32_t song) {
  if (kind_ == ModuleKind::kUnknown) return Answer(OpenStatus::kNoSuchSong);
  const uint32_t listed = kind_ == ModuleKind::kPsm ? psm_.SongCount() : 0;
  // A file of one song plays it in its default image; so does a PSM file
  // that lists none.
  if (listed <= 1) return Answer(song <= 1 ? OpenStatus::kOk : OpenStatus::kNoSuchSong);
  if (song > listed) return Answer(OpenStatus::kNoSuchSong);
  // The converter builds the chosen song's image in place of the one it
  // held; a fresh load already holds the default image.
  if (song != 0 || psm_.SelectedSong() != 0) {
    if (psm_.SelectSong(song) != 0) return Answer(OpenStatus::kSongNotBuilt);
  }
  return Answer(OpenStatus::kOk);
}

SongInfo ModuleOpener::Songs() const {
  SongInfo songs;
  if (kind_ == ModuleKind::kUnknown) return songs;
  songs.count = songs.defaultSong = songs.playing = 1;
  if (kind_ != ModuleKind::kPsm) return songs;
  const uint32_t listed = psm_.SongCount();
  for (uint32_t k = 1; k <= listed; ++k) songs.ids.emplace_back(psm_.SongId(k));
  if (listed > 1) {
    songs.count = listed;
    songs.defaultSong = psm_.DefaultSong();
    songs.playing = psm_.SelectedSong() != 0 ? psm_.SelectedSong() : songs.defaultSong;
  }
  return songs;
}

uint8_t ModuleOpener::ExportToFile(const char* path) {
  switch (kind_) {
    case ModuleKind::kPsm: return psm_.ExportToFile(path);
    case ModuleKind::kJ2b: return j2b_.ExportToFile(path);
    default: return 2;
  }
}

Opened ModuleOpener::Answer(OpenStatus status, uint8_t converterOutcome) const {
  Opened opened;
  opened.status = status;
  opened.kind = kind_;
  opened.converterOutcome = converterOutcome;
  switch (kind_) {
    case ModuleKind::kPsm:
      opened.image = psm_.GetImage();
      opened.imageSize = psm_.GetImageSize();
      break;
    case ModuleKind::kJ2b:
      opened.image = j2b_.GetImage();
      opened.imageSize = j2b_.GetImageSize();
      break;
    case ModuleKind::kIt:
      opened.image = itImage_;
      opened.imageSize = itImageSize_;
      break;
    case ModuleKind::kUnknown: break;
  }
  opened.songs = Songs();
  return opened;
}

}  // namespace opening
