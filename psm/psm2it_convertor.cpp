#include "psm2it_convertor.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "psm_assembly.h"
#include "psm_pattern.h"
#include "psm_reader.h"

namespace {

constexpr uint8_t kBuilt = 0;
constexpr uint8_t kCannotOpen = 1;
constexpr uint8_t kNotPsm = 2;
constexpr uint8_t kNoSuchSong = 3;

// The largest song the model can hold takes about 15 MiB of file. Anything
// far bigger (or a path whose size cannot be told, such as a folder, which
// reports an enormous one) is refused before a buffer is asked for it.
constexpr long kMaxFileBytes = 64L << 20;

}  // namespace

psm2itConvertor::psm2itConvertor() = default;
psm2itConvertor::~psm2itConvertor() = default;

bool psm2itConvertor::ReadWholeFile(std::FILE* file, std::size_t* size) {
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(file);
  if (end < 0 || end > kMaxFileBytes || std::fseek(file, 0, SEEK_SET) != 0) return false;
  const auto wanted = static_cast<std::size_t>(end);
  if (wanted > fileCapacity_) {
    std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[wanted]);
    if (!bigger) return false;
    fileBuffer_ = std::move(bigger);
    fileCapacity_ = wanted;
  }
  // A file that shrinks while it is read is taken as far as it goes.
  *size = wanted == 0 ? 0 : std::fread(fileBuffer_.get(), 1, wanted, file);
  return true;
}

uint8_t psm2itConvertor::LoadFile(const char* fileName) {
  std::FILE* file = std::fopen(fileName, "rb");
  if (file == nullptr) return kCannotOpen;
  std::size_t size = 0;
  const bool read = ReadWholeFile(file, &size);
  std::fclose(file);
  if (!read) return kNotPsm;
  return LoadBytes(fileBuffer_.get(), size);
}

uint8_t psm2itConvertor::LoadBytes(const uint8_t* data, std::size_t size) {
  // No address space for the slots: refused like any file over capacity.
  if (!song_.ok() || !converted_.ok()) return kNotPsm;
  // Reading overwrites the model the songs were listed from; the image, and
  // the song it plays, stay until a new one is built.
  modelRead_ = false;
  songCount_ = defaultSong_ = 0;
  if (psm::ReadSong({data, size}, song_[0]) != psm::ReadResult::kOk) return kNotPsm;
  const uint8_t built = BuildImage();
  if (built == kBuilt) {
    modelRead_ = true;
    selectedSong_ = 0;
    const psm::SongInfo& info = song_[0].info;
    songCount_ = psm::ListedSongCount(info);
    defaultSong_ = info.songChunkCount <= psm::kMaxSongs ? info.songChunkCount : 0;
  }
  return built;
}

uint8_t psm2itConvertor::BuildImage() {
  const psm::Song& song = song_[0];
  const psm::SongInfo& info = song.info;
  for (uint16_t p = 0; p < info.patternCount; ++p) {
    if (!psm::ConvertPattern(song.patterns[p], converted_[p])) return kNotPsm;
  }
  return AssembleImage(info.settings);
}

std::string_view psm2itConvertor::SongId(uint32_t k) const {
  if (k < 1 || k > songCount_) return {};
  const auto* id = reinterpret_cast<const char*>(song_[0].songs[k - 1].songId);
  return {id, strnlen(id, sizeof song_[0].songs[k - 1].songId)};  // 0-padded when shorter
}

uint8_t psm2itConvertor::SelectSong(uint32_t k) {
  if (!modelRead_ || k > songCount_) return kNoSuchSong;
  // The patterns are shared by every song and still converted in their
  // slots; only the header, the order list and the image change.
  const psm::Song& song = song_[0];
  const uint8_t built = AssembleImage(k == 0 ? song.info.settings : song.songs[k - 1]);
  if (built == kBuilt) selectedSong_ = k;
  return built;
}

uint8_t psm2itConvertor::AssembleImage(const psm::SongSettings& settings) {
  const psm::Song& song = song_[0];
  const psm::SongInfo& info = song.info;
  psm::FillSongHeader(info, settings, header_.song);
  psm::FillOrderList(song, settings, header_);
  psm::FillSampleHeaders(song, sampleHeaders_);

  const uint8_t* sampleData[psm::kMaxSamples] = {};
  for (uint16_t s = 0; s < info.sampleCount; ++s) sampleData[s] = song.sampleData[s];
  itimage::ImageParts parts;
  parts.header = &header_;
  parts.samples = sampleHeaders_;
  parts.sampleData = sampleData;
  parts.patterns = converted_.data();
  return image_.Assemble(parts) == itimage::AssembleResult::kOk ? kBuilt : kNotPsm;
}

const uint8_t* psm2itConvertor::GetImage() const { return image_.data(); }

uint32_t psm2itConvertor::GetImageSize() const { return image_.size(); }

uint8_t psm2itConvertor::ExportToFile(const char* fileName) {
  return itimage::WriteImageFile(fileName, image_.data(), image_.size());
}
