#include "module_loader_decompress.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace audio {
namespace {

// Least-significant-bit-first reader over one block. It keeps up to 64 bits
// in hand and refills them a word at a time, so a read is a shift and a
// mask rather than a loop over bits. A refill loads everything left in the
// block when fewer than 56 bits remain, so "fewer bits held than asked for,
// right after a refill" is exactly "the block has run out".
class BitReader {
 public:
  BitReader(const uint8_t* data, std::size_t size) : next_(data), end_(data + size) {}

  // Returns false when the block has fewer than `count` (at most 32) bits left.
  bool Read(unsigned count, uint32_t& value) {
    if (count > held_) {
      Refill();
      if (count > held_) return false;
    }
    value = static_cast<uint32_t>(buffer_ & ((uint64_t{1} << count) - 1));
    buffer_ >>= count;
    held_ -= count;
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
};

template <bool kSixteen>
struct WidthRules {
  static constexpr unsigned kMaxWidth = kSixteen ? 17 : 9;
  static constexpr unsigned kEscapeBits = kSixteen ? 4 : 3;  // after a low-width escape
  static constexpr uint32_t kMidHalfRange = kSixteen ? 8 : 4;  // K
  static constexpr uint32_t kValueMask = kSixteen ? 0xFFFF : 0xFF;

  // For each width, the values that change the width rather than carry a
  // delta: [escapeLow, escapeLow + escapeSpan). One unsigned compare then
  // tells the common case (a delta) from all three kinds of width change.
  struct Escape {
    uint32_t low;
    uint32_t span;
  };
  static constexpr std::array<Escape, kMaxWidth + 1> MakeEscapes() {
    std::array<Escape, kMaxWidth + 1> table{};
    for (unsigned width = 1; width <= kMaxWidth; ++width) {
      const uint32_t half = 1u << (width - 1);
      if (width <= 6) {
        table[width] = {half, 1};
      } else if (width < kMaxWidth) {
        table[width] = {half - kMidHalfRange, 2 * kMidHalfRange};
      } else {
        table[width] = {half, half};
      }
    }
    return table;
  }
  static constexpr std::array<Escape, kMaxWidth + 1> kEscapes = MakeEscapes();
};

// Hands each decoded frame to `store(index, value)`, value being the wrapped
// accumulator (0..0xFF or 0..0xFFFF) before it is read as signed.
template <bool kSixteen, bool kIt215, typename Store>
DecompressResult DecodeBlock(const uint8_t* block, std::size_t blockSize, uint32_t frames, Store store) {
  using Rules = WidthRules<kSixteen>;
  BitReader bits(block, blockSize);
  unsigned width = Rules::kMaxWidth;
  uint32_t first = 0;   // A: first integration
  uint32_t second = 0;  // B: second integration (IT 2.15)
  uint32_t produced = 0;
  while (produced < frames) {
    uint32_t value = 0;
    if (!bits.Read(width, value)) return DecompressResult::kBadStream;
    const typename Rules::Escape escape = Rules::kEscapes[width];
    if (value - escape.low < escape.span) [[unlikely]] {
      unsigned next;
      if (width <= 6) {
        uint32_t code = 0;
        if (!bits.Read(Rules::kEscapeBits, code)) return DecompressResult::kBadStream;
        next = code + 1;
        if (next >= width) ++next;
      } else if (width < Rules::kMaxWidth) {
        next = value - escape.low + 1;
        if (next >= width) ++next;
      } else {
        next = value - escape.low + 1;
        if (next > Rules::kMaxWidth) return DecompressResult::kBadStream;
      }
      width = next;
      continue;
    }
    // Sign-extend the width-bit field. At full width only values below the
    // top bit get here, so they stay positive, as they must.
    const unsigned shift = 32 - width;
    const int32_t delta = static_cast<int32_t>(value << shift) >> shift;
    first = (first + static_cast<uint32_t>(delta)) & Rules::kValueMask;
    if constexpr (kIt215) {
      second = (second + first) & Rules::kValueMask;
      store(produced++, second);
    } else {
      store(produced++, first);
    }
  }
  return DecompressResult::kOk;
}

// Walks the block chain, decoding each block with `decodeBlock(block, size,
// blockFrames, firstFrame)`.
template <typename DecodeOne>
DecompressResult WalkBlocks(const uint8_t* data, std::size_t size, bool sixteenBit, uint32_t frames,
                            DecodeOne decodeOne) {
  const uint32_t perBlock = CompressedBlockFrames(sixteenBit);
  std::size_t pos = 0;
  uint32_t done = 0;
  while (done < frames) {
    if (size - pos < 2) return DecompressResult::kTruncated;
    const std::size_t packed = data[pos] | (data[pos + 1] << 8);
    pos += 2;
    if (packed > size - pos) return DecompressResult::kTruncated;
    const uint32_t blockFrames = std::min(frames - done, perBlock);
    const DecompressResult result = decodeOne(data + pos, packed, blockFrames, done);
    if (result != DecompressResult::kOk) return result;
    // The next block starts after the packed bytes, whatever the decoder used.
    pos += packed;
    done += blockFrames;
  }
  return DecompressResult::kOk;
}

template <bool kSixteen, bool kIt215>
DecompressResult DecodeToInt16(const uint8_t* data, std::size_t size, uint32_t frames, int16_t* out) {
  constexpr int32_t kSign = (WidthRules<kSixteen>::kValueMask >> 1) + 1;
  return WalkBlocks(data, size, kSixteen, frames,
                    [out](const uint8_t* block, std::size_t blockSize, uint32_t blockFrames, uint32_t at) {
                      int16_t* dst = out + at;
                      return DecodeBlock<kSixteen, kIt215>(block, blockSize, blockFrames, [dst](uint32_t i, uint32_t v) {
                        dst[i] = static_cast<int16_t>(static_cast<int32_t>(v ^ kSign) - kSign);
                      });
                    });
}

template <bool kSixteen, bool kIt215>
DecompressResult DecodeToFloat(const uint8_t* data, std::size_t size, bool isSigned, uint32_t frames,
                               std::vector<float>& out) {
  constexpr int32_t kSign = (WidthRules<kSixteen>::kValueMask >> 1) + 1;
  constexpr float kScale = 1.0f / static_cast<float>(kSign);
  // Signed data reads the accumulator as two's complement; unsigned data
  // stands for the accumulator minus the bias, which is the same sum
  // without the flip of the top bit.
  const uint32_t flip = isSigned ? static_cast<uint32_t>(kSign) : 0u;
  // One block's frames go to a scratch buffer that the decoder fills in
  // full before they are appended, so `out` is never zero-filled first.
  const uint32_t scratchFrames = std::min(frames, CompressedBlockFrames(kSixteen));
  std::unique_ptr<float[]> scratch(new float[scratchFrames]);
  float* buf = scratch.get();
  return WalkBlocks(data, size, kSixteen, frames,
                    [&](const uint8_t* block, std::size_t blockSize, uint32_t blockFrames, uint32_t) {
                      const DecompressResult result =
                          DecodeBlock<kSixteen, kIt215>(block, blockSize, blockFrames, [buf, flip](uint32_t i, uint32_t v) {
                            buf[i] = static_cast<float>(static_cast<int32_t>(v ^ flip) - kSign) * kScale;
                          });
                      if (result == DecompressResult::kOk) out.insert(out.end(), buf, buf + blockFrames);
                      return result;
                    });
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
  if (sixteenBit) {
    return it215 ? DecodeToInt16<true, true>(data, size, frames, out)
                 : DecodeToInt16<true, false>(data, size, frames, out);
  }
  return it215 ? DecodeToInt16<false, true>(data, size, frames, out)
               : DecodeToInt16<false, false>(data, size, frames, out);
}

DecompressResult AppendDecompressedItSample(const uint8_t* data, std::size_t size, bool sixteenBit, bool it215,
                                            bool isSigned, uint32_t frames, std::vector<float>& out) {
  if (sixteenBit) {
    return it215 ? DecodeToFloat<true, true>(data, size, isSigned, frames, out)
                 : DecodeToFloat<true, false>(data, size, isSigned, frames, out);
  }
  return it215 ? DecodeToFloat<false, true>(data, size, isSigned, frames, out)
               : DecodeToFloat<false, false>(data, size, isSigned, frames, out);
}

}  // namespace audio
