#pragma once

// Pieces of the IT module loader shared between its files: a bounds-checked
// little-endian view of the image and the per-block parsers. Each parser
// either fills its record or returns an error with a short detail text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "module.h"

namespace audio::loader_detail {

// Read-only view of the image; every read is checked by the caller with Has().
class ByteView {
 public:
  ByteView(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t Size() const { return size_; }
  const uint8_t* At(std::size_t offset) const { return data_ + offset; }
  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }
  uint8_t U8(std::size_t offset) const { return data_[offset]; }
  uint16_t U16(std::size_t offset) const {
    return static_cast<uint16_t>(data_[offset] | (data_[offset + 1] << 8));
  }
  uint32_t U32(std::size_t offset) const {
    return static_cast<uint32_t>(data_[offset]) | (static_cast<uint32_t>(data_[offset + 1]) << 8) |
           (static_cast<uint32_t>(data_[offset + 2]) << 16) |
           (static_cast<uint32_t>(data_[offset + 3]) << 24);
  }
  bool Tag(std::size_t offset, const char (&tag)[5]) const {
    return Has(offset, 4) && data_[offset] == static_cast<uint8_t>(tag[0]) &&
           data_[offset + 1] == static_cast<uint8_t>(tag[1]) &&
           data_[offset + 2] == static_cast<uint8_t>(tag[2]) &&
           data_[offset + 3] == static_cast<uint8_t>(tag[3]);
  }
  // A fixed-width text field up to its first NUL.
  std::string Text(std::size_t offset, std::size_t width) const;

 private:
  const uint8_t* data_;
  std::size_t size_;
};

struct Failure {
  LoadError error = LoadError::kNone;
  std::string detail;
  bool Failed() const { return error != LoadError::kNone; }
};

inline Failure Fail(LoadError error, std::string detail) { return {error, std::move(detail)}; }

// `channelsUsed` grows to one more than the highest channel the pattern names.
Failure ParsePattern(const ByteView& image, uint32_t offset, std::size_t index, Pattern& pattern,
                     std::size_t& channelsUsed);
Failure ParseSample(const ByteView& image, uint32_t offset, std::size_t index, Sample& sample);
Failure ParseInstrument(const ByteView& image, uint32_t offset, std::size_t index,
                        bool oldFormat, Instrument& instrument);

}  // namespace audio::loader_detail
