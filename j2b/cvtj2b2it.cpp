// The load sequence of the J2B converter and its public face: unpack, check
// the RIFF tag, reset the slots, walk the body, assemble the image.

#include "cvtj2b2it.h"

#include <algorithm>

#include "body_view.h"

j2b2itConvertor::j2b2itConvertor() { ResetSlots(); }

j2b2itConvertor::~j2b2itConvertor() = default;

void j2b2itConvertor::ResetSong() {
  // A file without MAIN/INIT or ORDR converts the same whatever was loaded
  // before it, so the captures start empty on every load.
  song_ = j2b::SongRecord{};
  orderCount_ = 0;
  storedOrderByte_ = 0;
  std::fill(std::begin(orders_), std::end(orders_), uint8_t{0});
}

uint8_t j2b2itConvertor::LoadFile(const char* fileName) { return ConvertBody(UnpackBody(fileName)); }

uint8_t j2b2itConvertor::LoadBytes(const uint8_t* data, std::size_t size) {
  return ConvertBody(UnpackBodyBytes(data, size));
}

uint8_t j2b2itConvertor::ConvertBody(int32_t unpacked) {
  if (unpacked == -1) return 1;
  if (unpacked != 0) return 3;

  const j2b::BodyView body = Body();
  riffTag_ = body.Has(0, 4) ? body.U32(0) : 0;
  if (riffTag_ != j2b::kTagRiff) return 2;
  riffSize_ = body.Has(4, 4) ? body.U32(4) : 0;

  // No address space for the slots: the same as any other want of memory.
  if (!patterns_.ok() || !capture_.ok()) return 3;
  for (std::size_t i = 0; i < j2b::kPatternSlots; ++i) {
    if (!filledPatterns_[i]) continue;
    itimage::PatternSlot& slot = patterns_[i];
    slot.packedLength = 0;
    slot.rows = 0;
    slot.reserved = 0;
  }
  filledPatterns_.reset();
  ResetSlots();
  ResetSong();

  Walk walk;
  walk.end = std::min<uint64_t>(uint64_t{riffSize_} + 8, body.size);
  switch (WalkBody(walk)) {
    case j2b::Step::kRefuse: return 2;
    case j2b::Step::kNoMemory: return 3;
    default: break;
  }

  FillSongHeader(walk.highestInstrument);
  BuildSampleHeaders(walk.variant);
  CopySampleData();
  return AssembleImage();
}

const uint8_t* j2b2itConvertor::GetImage() const { return image_.data(); }

uint32_t j2b2itConvertor::GetImageSize() const { return image_.size(); }

uint8_t j2b2itConvertor::ExportToFile(const char* fileName) {
  return itimage::WriteImageFile(fileName, image_.data(), image_.size());
}
