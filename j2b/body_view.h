#pragma once

// Bounded little-endian reads from the unpacked body. Every read is checked
// by the caller with Has() first; the accessors only assert.

#include <cassert>
#include <cstdint>
#include <cstring>

namespace j2b {

struct BodyView {
  const uint8_t* data = nullptr;
  uint64_t size = 0;

  // True when [pos, pos + len) lies inside the body.
  bool Has(uint64_t pos, uint64_t len) const { return pos <= size && len <= size - pos; }

  uint8_t U8(uint64_t pos) const {
    assert(Has(pos, 1));
    return data[pos];
  }
  uint16_t U16(uint64_t pos) const {
    assert(Has(pos, 2));
    return static_cast<uint16_t>(data[pos] | data[pos + 1] << 8);
  }
  uint32_t U32(uint64_t pos) const {
    assert(Has(pos, 4));
    return uint32_t{data[pos]} | uint32_t{data[pos + 1]} << 8 | uint32_t{data[pos + 2]} << 16 |
           uint32_t{data[pos + 3]} << 24;
  }
  void Copy(uint64_t pos, void* out, uint64_t len) const {
    assert(Has(pos, len));
    if (len != 0) std::memcpy(out, data + pos, len);
  }
};

// Four-character tags as the little-endian words the file holds.
constexpr uint32_t Tag(char a, char b, char c, char d) {
  return uint32_t{static_cast<uint8_t>(a)} | uint32_t{static_cast<uint8_t>(b)} << 8 |
         uint32_t{static_cast<uint8_t>(c)} << 16 | uint32_t{static_cast<uint8_t>(d)} << 24;
}

constexpr uint32_t kTagRiff = Tag('R', 'I', 'F', 'F');
constexpr uint32_t kTagAmff = Tag('A', 'M', 'F', 'F');
constexpr uint32_t kTagAm = Tag('A', 'M', ' ', ' ');
constexpr uint32_t kTagMain = Tag('M', 'A', 'I', 'N');
constexpr uint32_t kTagInit = Tag('I', 'N', 'I', 'T');
constexpr uint32_t kTagOrdr = Tag('O', 'R', 'D', 'R');
constexpr uint32_t kTagPatt = Tag('P', 'A', 'T', 'T');
constexpr uint32_t kTagInst = Tag('I', 'N', 'S', 'T');

}  // namespace j2b
