#include "psm_delta.h"

#include <bit>
#include <cstring>

namespace psm {
namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kEveryByte = 0x0101010101010101ull;

// Adds eight bytes to eight bytes, each modulo 256, with no carry between them.
uint64_t AddBytes(uint64_t a, uint64_t b) {
  return ((a & ~kHighBits) + (b & ~kHighBits)) ^ ((a ^ b) & kHighBits);
}

// On a little-endian host byte i of the data is byte i of the word, so a
// plain copy is the load; elsewhere the bytes are assembled one by one.
uint64_t Load8(const uint8_t* in) {
  uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, in, 8);
  } else {
    for (int i = 7; i >= 0; --i) word = word << 8 | in[i];
  }
  return word;
}

void Store8(uint8_t* out, uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &word, 8);
  } else {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(word >> (8 * i));
  }
}

}  // namespace

void DecodeDeltas(const uint8_t* deltas, std::size_t count, uint8_t* out) {
  // The running sum is a serial chain byte by byte; summing eight bytes at
  // a time in one word (byte i of the word is byte i of the data) shortens it.
  uint8_t sum = 0;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t word = Load8(deltas + i);
    word = AddBytes(word, word << 8);
    word = AddBytes(word, word << 16);
    word = AddBytes(word, word << 32);
    word = AddBytes(word, sum * kEveryByte);
    Store8(out + i, word);
    sum = static_cast<uint8_t>(word >> 56);
  }
  for (; i < count; ++i) {
    sum = static_cast<uint8_t>(sum + deltas[i]);
    out[i] = sum;
  }
}

}  // namespace psm
