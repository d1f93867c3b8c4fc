// Sample headers and sample data: uncompressed or IT 2.14/2.15 compressed,
// 8- or 16-bit, signed or unsigned, mono or stereo, converted once to
// padded float.

#include <vector>

#include "module_loader_decompress.h"
#include "module_loader_internal.h"

namespace audio::loader_detail {
namespace {

constexpr std::size_t kSampleHeaderSize = 80;

// Loop points past the data are pulled in. A loop left with no length
// (begin >= end) keeps its flag: IT plays such a voice as silence, neither
// mixed nor advanced, rather than as a one-shot.
void SanitiseLoop(uint32_t length, uint8_t loopFlag, uint32_t& end, uint8_t flags) {
  if (!(flags & loopFlag)) return;
  if (end > length) end = length;
}

// The Cvt bits IT itself accepts: signed, and delta only with compression.
bool ConvertSupported(uint8_t convert, uint8_t flags) {
  if (convert & ~(kConvertSigned | kConvertDelta)) return false;
  if ((convert & kConvertDelta) && !(flags & kSampleCompressed)) return false;
  return true;
}

void MakeSilent(Sample& sample) {
  sample.length = 0;
  sample.data.clear();
  sample.dataRight.clear();
  sample.flags &= static_cast<uint8_t>(~(kSampleLoop | kSampleSustainLoop));
}

// Bytes a compressed block chain for `frames` frames takes (each block: a
// 16-bit byte count, then that many bytes). Only called on a chain that
// CheckCompressedBlocks accepted, so every length word is inside the data.
std::size_t CompressedChainBytes(const uint8_t* src, bool sixteenBit, uint32_t frames) {
  std::size_t bytes = 0;
  for (uint32_t done = 0; done < frames; done += CompressedBlockFrames(sixteenBit)) {
    bytes += 2 + static_cast<std::size_t>(src[bytes] | (src[bytes + 1] << 8));
  }
  return bytes;
}

// Decodes one half (the whole of a mono sample) starting at `pointer` into
// `out` (padded), and says how many bytes of the image it took.
Failure DecodeHalf(const ByteView& image, uint32_t pointer, const std::string& where, const Sample& sample,
                   std::vector<float>& out, std::size_t& bytesUsed) {
  const bool sixteenBit = sample.Is16Bit();
  const bool isSigned = sample.convert & kConvertSigned;
  const uint32_t frames = sample.length;
  const float scale = sixteenBit ? 1.0f / 32768.0f : 1.0f / 128.0f;

  if (sample.flags & kSampleCompressed) {
    const uint8_t* src = image.At(pointer);
    const std::size_t available = image.Size() - pointer;
    const DecompressResult check = CheckCompressedBlocks(src, available, sixteenBit, frames);
    if (check == DecompressResult::kTruncated) {
      return Fail(LoadError::kTruncated, where + ": compressed data past end of image");
    }
    if (check != DecompressResult::kOk) {
      return Fail(LoadError::kBadSampleData, where + ": compressed blocks too short for the length");
    }
    const bool it215 = sample.convert & kConvertDelta;
    // Built by appending, so the frames the decoder writes are not zeroed first.
    out.clear();
    out.reserve(frames + 2 * kSamplePadFrames);
    out.insert(out.end(), kSamplePadFrames, 0.0f);
    const DecompressResult result =
        AppendDecompressedItSample(src, available, sixteenBit, it215, isSigned, frames, out);
    if (result != DecompressResult::kOk) {
      out.clear();
      return Fail(LoadError::kBadSampleData, where + ": malformed compressed data");
    }
    out.insert(out.end(), kSamplePadFrames, 0.0f);
    bytesUsed = CompressedChainBytes(src, sixteenBit, frames);
    return {};
  }

  const std::size_t bytes = static_cast<std::size_t>(frames) * (sixteenBit ? 2 : 1);
  if (!image.Has(pointer, bytes)) {
    return Fail(LoadError::kTruncated, where + ": data past end of image");
  }
  out.assign(frames + 2 * kSamplePadFrames, 0.0f);
  float* dst = out.data() + kSamplePadFrames;
  const uint8_t* src = image.At(pointer);
  for (uint32_t i = 0; i < frames; ++i) {
    int32_t value;
    if (sixteenBit) {
      const int32_t raw = src[2 * i] | (src[2 * i + 1] << 8);
      value = isSigned ? static_cast<int16_t>(raw) : raw - 32768;
    } else {
      value = isSigned ? static_cast<int8_t>(src[i]) : static_cast<int32_t>(src[i]) - 128;
    }
    dst[i] = static_cast<float>(value) * scale;
  }
  bytesUsed = bytes;
  return {};
}

// Stereo data holds the whole left half first, then the right half (for
// compressed data, each half its own block chain).
Failure DecodeData(const ByteView& image, uint32_t pointer, const std::string& where, Sample& sample) {
  std::size_t leftBytes = 0;
  if (Failure f = DecodeHalf(image, pointer, where, sample, sample.data, leftBytes); f.Failed()) return f;
  if (!(sample.flags & kSampleStereo)) return {};
  const uint64_t rightPointer = uint64_t{pointer} + leftBytes;
  if (rightPointer >= image.Size()) return Fail(LoadError::kTruncated, where + ": right half past end of image");
  std::size_t rightBytes = 0;
  return DecodeHalf(image, static_cast<uint32_t>(rightPointer), where + " (right half)", sample, sample.dataRight,
                    rightBytes);
}

}  // namespace

Failure ParseSample(const ByteView& image, uint32_t offset, std::size_t index, Sample& sample) {
  const std::string where = "sample " + std::to_string(index + 1);
  sample = Sample{};
  if (offset == 0) {
    MakeSilent(sample);
    return {};
  }
  if (!image.Has(offset, kSampleHeaderSize)) {
    return Fail(LoadError::kBadOffset, where + ": header past end of image");
  }
  if (!image.Tag(offset, "IMPS")) return Fail(LoadError::kBadBlock, where + ": header magic is not IMPS");
  sample.fileName = image.Text(offset + 4, 12);
  sample.globalVolume = image.U8(offset + 0x11);
  sample.flags = image.U8(offset + 0x12);
  sample.volume = image.U8(offset + 0x13);
  sample.name = image.Text(offset + 0x14, 26);
  sample.convert = image.U8(offset + 0x2E);
  sample.defaultPan = image.U8(offset + 0x2F);
  sample.length = image.U32(offset + 0x30);
  sample.loopBegin = image.U32(offset + 0x34);
  sample.loopEnd = image.U32(offset + 0x38);
  sample.c5Speed = image.U32(offset + 0x3C);
  sample.susLoopBegin = image.U32(offset + 0x40);
  sample.susLoopEnd = image.U32(offset + 0x44);
  const uint32_t pointer = image.U32(offset + 0x48);
  sample.vibratoSpeed = image.U8(offset + 0x4C);
  sample.vibratoDepth = image.U8(offset + 0x4D);
  sample.vibratoRate = image.U8(offset + 0x4E);
  sample.vibratoType = image.U8(offset + 0x4F);

  const bool playable = (sample.flags & kSampleHasData) && pointer != 0 && sample.length > 0;
  if (!playable || !ConvertSupported(sample.convert, sample.flags)) {
    MakeSilent(sample);
    return {};
  }
  if (sample.length > kMaxSampleFrames) {
    return Fail(LoadError::kTooMany, where + ": " + std::to_string(sample.length) + " frames");
  }
  if (pointer >= image.Size()) return Fail(LoadError::kBadOffset, where + ": data offset past end of image");
  Failure failure = DecodeData(image, pointer, where, sample);
  if (failure.Failed()) return failure;
  SanitiseLoop(sample.length, kSampleLoop, sample.loopEnd, sample.flags);
  SanitiseLoop(sample.length, kSampleSustainLoop, sample.susLoopEnd, sample.flags);
  return {};
}

}  // namespace audio::loader_detail
