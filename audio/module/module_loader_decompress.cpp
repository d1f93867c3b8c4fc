#include "module_loader_decompress.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace audio {
namespace {

template <bool kSixteen>
struct WidthRules {
  static constexpr unsigned kMaxWidth = kSixteen ? 17 : 9;
  static constexpr unsigned kEscapeBits = kSixteen ? 4 : 3;  // after a low-width escape
  static constexpr uint32_t kMidHalfRange = kSixteen ? 8 : 4;  // K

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

// Hands each decoded frame to `store(index, value)`, value being the
// accumulator whose low 8 or 16 bits are the sample: the sums wrap, and the
// low bits of a sum depend only on the low bits of what is added, so the
// high bits are left to the store to drop.
//
// The bit stream is read least significant bit first through a 64-bit
// buffer refilled a word at a time. A refill loads everything left in the
// block when fewer than 56 bits remain, so "fewer bits held than the width,
// right after a refill" is exactly "the block has run out". The width's
// mask, sign shift and escape range change only with the width, so they
// are kept beside it rather than worked out for every frame.
template <bool kSixteen, bool kIt215, typename Store>
DecompressResult DecodeBlock(const uint8_t* block, std::size_t blockSize, uint32_t frames, Store store) {
  using Rules = WidthRules<kSixteen>;
  const uint8_t* next = block;
  const uint8_t* const end = block + blockSize;
  uint64_t buffer = 0;  // the next `held` bits of the stream in its low bits
  unsigned held = 0;
  // Tops the buffer up to at least 56 bits, or to the end of the block.
  const auto refill = [&] {
    if (end - next >= 8) {
      uint64_t word;
      std::memcpy(&word, next, sizeof word);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      // The bits above `held` that the word brings again are the same
      // stream bits already there, so OR-ing them in changes nothing.
      buffer |= word << held;
      const unsigned bytes = (63 - held) >> 3;
      next += bytes;
      held += bytes * 8;
      return;
    }
    while (held <= 56 && next < end) {
      buffer |= static_cast<uint64_t>(*next++) << held;
      held += 8;
    }
  };

  unsigned width = 0;
  uint64_t mask = 0;
  unsigned signShift = 0;
  uint32_t escapeLow = 0;
  uint32_t escapeSpan = 0;
  const auto setWidth = [&](unsigned w) {
    width = w;
    mask = (uint64_t{1} << w) - 1;
    signShift = 32 - w;
    escapeLow = Rules::kEscapes[w].low;
    escapeSpan = Rules::kEscapes[w].span;
  };
  setWidth(Rules::kMaxWidth);

  uint32_t first = 0;   // A: first integration
  uint32_t second = 0;  // B: second integration (IT 2.15)
  uint32_t produced = 0;
  while (produced < frames) {
    if (held < width) {
      refill();
      if (held < width) return DecompressResult::kBadStream;
    }
    const uint32_t value = static_cast<uint32_t>(buffer & mask);
    buffer >>= width;
    held -= width;
    if (value - escapeLow < escapeSpan) [[unlikely]] {
      unsigned newWidth;
      if (width <= 6) {
        if (held < Rules::kEscapeBits) {
          refill();
          if (held < Rules::kEscapeBits) return DecompressResult::kBadStream;
        }
        const uint32_t code = static_cast<uint32_t>(buffer & ((1u << Rules::kEscapeBits) - 1));
        buffer >>= Rules::kEscapeBits;
        held -= Rules::kEscapeBits;
        newWidth = code + 1;
        if (newWidth >= width) ++newWidth;
      } else if (width < Rules::kMaxWidth) {
        newWidth = value - escapeLow + 1;
        if (newWidth >= width) ++newWidth;
      } else {
        newWidth = value - escapeLow + 1;
        if (newWidth > Rules::kMaxWidth) return DecompressResult::kBadStream;
      }
      setWidth(newWidth);
      continue;
    }
    // Sign-extend the width-bit field. At full width only values below the
    // top bit get here, so they stay positive, as they must.
    first += static_cast<uint32_t>(static_cast<int32_t>(value << signShift) >> signShift);
    if constexpr (kIt215) {
      second += first;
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
  return WalkBlocks(data, size, kSixteen, frames,
                    [out](const uint8_t* block, std::size_t blockSize, uint32_t blockFrames, uint32_t at) {
                      int16_t* dst = out + at;
                      return DecodeBlock<kSixteen, kIt215>(block, blockSize, blockFrames, [dst](uint32_t i, uint32_t v) {
                        dst[i] = kSixteen ? static_cast<int16_t>(v) : static_cast<int8_t>(v);
                      });
                    });
}

template <bool kSixteen, bool kIt215, bool kSigned>
DecompressResult DecodeToFloat(const uint8_t* data, std::size_t size, uint32_t frames, std::vector<float>& out) {
  constexpr float kScale = kSixteen ? 1.0f / 32768.0f : 1.0f / 128.0f;
  // Signed data reads the low bits of the accumulator as two's complement;
  // unsigned data stands for them minus the bias.
  const auto toFloat = [](uint32_t v) {
    int32_t value;
    if constexpr (kSigned) {
      value = kSixteen ? static_cast<int16_t>(v) : static_cast<int8_t>(v);
    } else {
      value = kSixteen ? static_cast<int32_t>(static_cast<uint16_t>(v)) - 32768
                       : static_cast<int32_t>(static_cast<uint8_t>(v)) - 128;
    }
    return static_cast<float>(value) * kScale;
  };
  // One block's frames go to a scratch buffer that the decoder fills in
  // full before they are appended, so `out` is never zero-filled first.
  const uint32_t scratchFrames = std::min(frames, CompressedBlockFrames(kSixteen));
  std::unique_ptr<float[]> scratch(new float[scratchFrames]);
  float* buf = scratch.get();
  return WalkBlocks(data, size, kSixteen, frames,
                    [&](const uint8_t* block, std::size_t blockSize, uint32_t blockFrames, uint32_t) {
                      const DecompressResult result = DecodeBlock<kSixteen, kIt215>(
                          block, blockSize, blockFrames, [buf, toFloat](uint32_t i, uint32_t v) { buf[i] = toFloat(v); });
                      if (result == DecompressResult::kOk) out.insert(out.end(), buf, buf + blockFrames);
                      return result;
                    });
}

template <bool kSixteen, bool kIt215>
DecompressResult DecodeToFloat(const uint8_t* data, std::size_t size, bool isSigned, uint32_t frames,
                               std::vector<float>& out) {
  return isSigned ? DecodeToFloat<kSixteen, kIt215, true>(data, size, frames, out)
                  : DecodeToFloat<kSixteen, kIt215, false>(data, size, frames, out);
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
