#include "module_loader_decompress.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace audio {
namespace {

// Least-significant-bit-first reader over one block. It keeps up to 64 bits
// in hand and refills them a word at a time, so a read is a shift and a
// mask rather than a loop over bits.
class BitReader {
 public:
  BitReader(const uint8_t* data, std::size_t size) : next_(data), end_(data + size), bitsLeft_(size * 8) {}

  // Returns false when the block has fewer than `count` (at most 32) bits left.
  bool Read(unsigned count, uint32_t& value) {
    if (count > bitsLeft_) return false;
    if (count > held_) Refill();
    value = static_cast<uint32_t>(buffer_ & ((uint64_t{1} << count) - 1));
    buffer_ >>= count;
    held_ -= count;
    bitsLeft_ -= count;
    return true;
  }

 private:
  // Tops the buffer up to at least 56 bits, or to the end of the block.
  void Refill() {
    if (end_ - next_ >= 8) {
      uint64_t word;
      std::memcpy(&word, next_, sizeof word);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      // The bits above held_ that the word brings again are the same
      // stream bits already there, so OR-ing them in changes nothing.
      buffer_ |= word << held_;
      const unsigned bytes = (63 - held_) >> 3;
      next_ += bytes;
      held_ += bytes * 8;
      return;
    }
    while (held_ <= 56 && next_ < end_) {
      buffer_ |= static_cast<uint64_t>(*next_++) << held_;
      held_ += 8;
    }
  }

  const uint8_t* next_;
  const uint8_t* end_;
  uint64_t buffer_ = 0;  // the next held_ bits of the stream in its low bits
  unsigned held_ = 0;
  std::size_t bitsLeft_;
};

int32_t SignExtend(uint32_t value, unsigned width) {
  const uint32_t sign = 1u << (width - 1);
  return static_cast<int32_t>((value ^ sign)) - static_cast<int32_t>(sign);
}

struct WidthRules {
  unsigned maxWidth;      // 9 or 17
  unsigned escapeBits;    // 3 or 4 extra bits after a low-width escape
  uint32_t midHalfRange;  // K: 4 or 8
  uint32_t valueMask;     // 0xFF or 0xFFFF
};

constexpr WidthRules RulesFor(bool sixteenBit) {
  return sixteenBit ? WidthRules{17, 4, 8, 0xFFFF} : WidthRules{9, 3, 4, 0xFF};
}

DecompressResult DecodeBlock(const uint8_t* block, std::size_t blockSize, const WidthRules& rules,
                             bool it215, uint32_t frames, int16_t* out) {
  BitReader bits(block, blockSize);
  unsigned width = rules.maxWidth;
  uint32_t first = 0;   // A: first integration
  uint32_t second = 0;  // B: second integration (IT 2.15)
  uint32_t produced = 0;
  while (produced < frames) {
    uint32_t value = 0;
    if (!bits.Read(width, value)) return DecompressResult::kBadStream;
    int32_t delta = 0;
    if (width <= 6) {
      if (value == (1u << (width - 1))) {
        uint32_t code = 0;
        if (!bits.Read(rules.escapeBits, code)) return DecompressResult::kBadStream;
        unsigned next = code + 1;
        if (next >= width) ++next;
        width = next;
        continue;
      }
      delta = SignExtend(value, width);
    } else if (width < rules.maxWidth) {
      const uint32_t half = 1u << (width - 1);
      if (value >= half - rules.midHalfRange && value <= half + rules.midHalfRange - 1) {
        unsigned next = value - (half - rules.midHalfRange) + 1;
        if (next >= width) ++next;
        width = next;
        continue;
      }
      delta = SignExtend(value, width);
    } else {
      const uint32_t top = 1u << (width - 1);
      if (value & top) {
        const uint32_t next = (value & ~top) + 1;
        if (next > rules.maxWidth) return DecompressResult::kBadStream;
        width = next;
        continue;
      }
      delta = static_cast<int32_t>(value & rules.valueMask);
    }
    first = (first + static_cast<uint32_t>(delta)) & rules.valueMask;
    uint32_t sample = first;
    if (it215) {
      second = (second + first) & rules.valueMask;
      sample = second;
    }
    // Reinterpret the wrapped accumulator as a signed sample.
    const uint32_t sign = (rules.valueMask >> 1) + 1;
    out[produced++] = static_cast<int16_t>(static_cast<int32_t>(sample ^ sign) - static_cast<int32_t>(sign));
  }
  return DecompressResult::kOk;
}

}  // namespace

DecompressResult CheckCompressedBlocks(const uint8_t* data, std::size_t size, bool sixteenBit,
                                       uint32_t frames) {
  const uint32_t perBlock = CompressedBlockFrames(sixteenBit);
  std::size_t pos = 0;
  uint32_t remaining = frames;
  while (remaining > 0) {
    if (size - pos < 2) return DecompressResult::kTruncated;
    const std::size_t packed = data[pos] | (data[pos + 1] << 8);
    pos += 2;
    if (packed > size - pos) return DecompressResult::kTruncated;
    const uint32_t blockFrames = std::min(remaining, perBlock);
    if (packed * 8 < blockFrames) return DecompressResult::kBadStream;
    pos += packed;
    remaining -= blockFrames;
  }
  return DecompressResult::kOk;
}

DecompressResult DecompressItSample(const uint8_t* data, std::size_t size, bool sixteenBit,
                                    bool it215, uint32_t frames, int16_t* out) {
  const WidthRules rules = RulesFor(sixteenBit);
  const uint32_t perBlock = CompressedBlockFrames(sixteenBit);
  std::size_t pos = 0;
  uint32_t done = 0;
  while (done < frames) {
    if (size - pos < 2) return DecompressResult::kTruncated;
    const std::size_t packed = data[pos] | (data[pos + 1] << 8);
    pos += 2;
    if (packed > size - pos) return DecompressResult::kTruncated;
    const uint32_t blockFrames = std::min(frames - done, perBlock);
    const DecompressResult result =
        DecodeBlock(data + pos, packed, rules, it215, blockFrames, out + done);
    if (result != DecompressResult::kOk) return result;
    // The next block starts after the packed bytes, whatever the decoder used.
    pos += packed;
    done += blockFrames;
  }
  return DecompressResult::kOk;
}

}  // namespace audio
