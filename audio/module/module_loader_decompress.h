#pragma once

// IT 2.14 / 2.15 sample decompression. The data is a chain of blocks, each a
// 16-bit packed byte count followed by a little-endian bit stream that
// decodes to at most 0x8000 bytes of sample data, with the decoder state
// reset at every block.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio {

enum class DecompressResult : uint8_t {
  kOk = 0,
  kTruncated,  // a block or its length word runs past the end of the data
  kBadStream,  // a block's bits run out before its frames, or a width is impossible
};

// Frames one block holds: 32768 for 8-bit samples, 16384 for 16-bit.
constexpr uint32_t CompressedBlockFrames(bool sixteenBit) { return sixteenBit ? 16384u : 32768u; }

// Checks the block chain without decoding it: the blocks needed for `frames`
// frames are present and each is long enough to hold one bit per frame.
// Lets the loader refuse a lying length before it allocates for it.
DecompressResult CheckCompressedBlocks(const uint8_t* data, std::size_t size, bool sixteenBit,
                                       uint32_t frames);

// Decodes `frames` frames into `out` (8-bit samples as -128..127, 16-bit as
// -32768..32767). `it215` selects the second integration of IT 2.15.
DecompressResult DecompressItSample(const uint8_t* data, std::size_t size, bool sixteenBit,
                                    bool it215, uint32_t frames, int16_t* out);

// Decodes the same way and appends the frames to `out` as floats in -1..1
// (divided by 128 or 32768); unsigned data (`isSigned` false) is centred by
// its bias first. Only whole, good blocks are appended, so on failure `out`
// holds fewer than `frames` new frames.
DecompressResult AppendDecompressedItSample(const uint8_t* data, std::size_t size, bool sixteenBit, bool it215,
                                            bool isSigned, uint32_t frames, std::vector<float>& out);

}  // namespace audio
