// IT module image -> immutable Module: song header, order list, offset
// tables, edit history, embedded MIDI configuration and song message. The
// patterns, samples and instruments have their own files.

#include <algorithm>
#include <cstdio>
#include <new>

#include "module.h"
#include "module_loader_internal.h"

namespace audio {

namespace loader_detail {

// Copies at most `width` bytes and stops at the first NUL or at the image's end, whichever comes
// first. A field cut off by the end of the image gives its readable prefix instead of an error,
// and a field with no NUL keeps all `width` characters.
std::string ByteView::Text(std::size_t offset, std::size_t width) const {
  std::string text;
  for (std::size_t i = 0; i < width && Has(offset + i, 1); ++i) {
    const char c = static_cast<char>(data_[offset + i]);
    if (c == '\0') break;
    text.push_back(c);
  }
  return text;
}

}  // namespace loader_detail

// Only the nine global strings, parametric[0] and fixed[0..15] get text. The other parametric and
// fixed entries keep the empty strings they were built with.
MidiConfig MidiConfig::Defaults() {
  MidiConfig config;
  config.global = {"FF", "FC", "", "9c n v", "9c n 0", "", "", "Bc 0 a 20 b", "Cc p"};
  config.parametric[0] = "F0F000z";
  for (unsigned m = 0; m < 16; ++m) {
    char text[16];
    // 8 * m runs from 0 to 120, so %02X always gives two hex digits and the text fits the 16-byte
    // buffer. For example, m = 3 gives 24, which makes "F0F00118".
    std::snprintf(text, sizeof text, "F0F001%02X", 8 * m);
    config.fixed[m] = text;
  }
  return config;
}

// The switch names every enumerator. The final return is reached only for a value cast from
// outside the enum.
const char* LoadErrorText(LoadError error) {
  switch (error) {
    case LoadError::kNone: return "loaded";
    case LoadError::kTooSmall: return "image too small for an IT song header";
    case LoadError::kBadMagic: return "not an IT module (no IMPM magic)";
    case LoadError::kTooMany: return "a count or size is above the player's capacity";
    case LoadError::kTruncated: return "image truncated";
    case LoadError::kBadOffset: return "an offset points outside the image";
    case LoadError::kBadBlock: return "a block has the wrong magic";
    case LoadError::kBadPattern: return "malformed pattern data";
    case LoadError::kBadSampleData: return "malformed compressed sample data";
    case LoadError::kOutOfMemory: return "out of memory";
  }
  return "unknown error";
}

namespace {

using loader_detail::ByteView;
using loader_detail::Fail;
using loader_detail::Failure;

// The order list starts right after the fixed header. Every field ReadSongHeader reads lies below
// this size; the last is channel volume 63 at 0xBF.
constexpr std::size_t kSongHeaderSize = 0xC0;
// There are 9 + 16 + 128 strings of 32 bytes each, 4896 bytes in all, read in that order.
constexpr std::size_t kMidiConfigSize = 153 * MidiConfig::kStringLength;
constexpr std::size_t kEditEntrySize = 8;

struct Counts {
  uint16_t orders, instruments, samples, patterns;
};

// The reads here carry no bounds check of their own. Parse calls this only after it has confirmed
// the image holds the whole header.
void ReadSongHeader(const ByteView& image, Module& module) {
  module.title = image.Text(4, 26);
  module.highlightMinor = image.U8(0x1E);
  module.highlightMajor = image.U8(0x1F);
  module.createdWith = image.U16(0x28);
  module.compatibleWith = image.U16(0x2A);
  module.flags = image.U16(0x2C);
  module.special = image.U16(0x2E);
  module.globalVolume = image.U8(0x30);
  module.mixVolume = image.U8(0x31);
  module.initialSpeed = image.U8(0x32);
  module.initialTempo = image.U8(0x33);
  module.separation = image.U8(0x34);
  module.pitchWheelDepth = image.U8(0x35);
  for (std::size_t c = 0; c < kMaxChannels; ++c) {
    module.channelPan[c] = image.U8(0x40 + c);
    module.channelVolume[c] = image.U8(0x80 + c);
  }
}

// Counts over capacity are refused, not clamped. Because this runs before the table positions are
// computed, those sums stay small and cannot overflow.
Failure CheckCounts(const Counts& counts) {
  if (counts.orders > kMaxOrders) return Fail(LoadError::kTooMany, std::to_string(counts.orders) + " orders");
  if (counts.instruments > kMaxInstruments) {
    return Fail(LoadError::kTooMany, std::to_string(counts.instruments) + " instruments");
  }
  if (counts.samples > kMaxSamples) return Fail(LoadError::kTooMany, std::to_string(counts.samples) + " samples");
  if (counts.patterns > kMaxPatterns) {
    return Fail(LoadError::kTooMany, std::to_string(counts.patterns) + " patterns");
  }
  return {};
}

// The blocks that may follow the offset tables: edit history, then the MIDI
// configuration. `pos` is the end of the pattern offset table.
Failure ReadOptionalBlocks(const ByteView& image, std::size_t pos, Module& module) {
  // The edit history, when flagged, sits right after the pattern table. The MIDI block then
  // continues from wherever `pos` ends up.
  if (module.special & kSpecialEditHistory) {
    if (!image.Has(pos, 2)) return Fail(LoadError::kTruncated, "edit history past end of image");
    const std::size_t entries = image.U16(pos);
    pos += 2;
    // The whole table is checked before resize. A large count in a short image therefore fails
    // without allocating; 65535 * 8 cannot overflow.
    if (!image.Has(pos, entries * kEditEntrySize)) {
      return Fail(LoadError::kTruncated, "edit history past end of image");
    }
    module.editHistory.resize(entries);
    for (std::size_t i = 0; i < entries; ++i, pos += kEditEntrySize) {
      module.editHistory[i] = {image.U16(pos), image.U16(pos + 2), image.U32(pos + 4)};
    }
  }
  if (module.special & kSpecialMidiConfig) {
    // One check covers all 153 fields, so the Text calls below stay in bounds.
    if (!image.Has(pos, kMidiConfigSize)) return Fail(LoadError::kTruncated, "MIDI configuration past end of image");
    MidiConfig& config = module.midiConfig;
    config.embedded = true;
    const std::size_t length = MidiConfig::kStringLength;
    for (std::size_t i = 0; i < MidiConfig::kGlobalCount; ++i, pos += length) {
      config.global[i] = image.Text(pos, length);
    }
    for (std::size_t i = 0; i < MidiConfig::kParametricCount; ++i, pos += length) {
      config.parametric[i] = image.Text(pos, length);
    }
    for (std::size_t i = 0; i < MidiConfig::kFixedCount; ++i, pos += length) {
      config.fixed[i] = image.Text(pos, length);
    }
  }
  return {};
}

// The frames the sample headers ask for, summed before any is decoded.
uint64_t StatedSampleFrames(const ByteView& image, std::size_t sampleTable, std::size_t count) {
  // The sample header is 0x50 bytes. This reads the flags at 0x12, the length at 0x30 and the data
  // offset at 0x48.
  constexpr std::size_t kHeaderSize = 0x50;
  uint64_t frames = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const uint32_t offset = image.U32(sampleTable + 4 * i);
    // Headers that are absent, unreadable or carry no data add nothing. ParseSample reports any
    // problem with them itself.
    if (offset == 0 || !image.Has(offset, kHeaderSize)) continue;
    if (!(image.U8(offset + 0x12) & kSampleHasData) || image.U32(offset + 0x48) == 0) continue;
    // A single sample over its own limit is refused by its own check. A
    // stereo sample decodes to two halves.
    const uint64_t halves = (image.U8(offset + 0x12) & kSampleStereo) ? 2 : 1;
    // Clamping keeps one oversized sample from tripping the total check. For example, two stereo
    // samples that each state 2^25 frames sum to 2^27, which is over the 2^26 limit, so loading
    // stops with kTooMany.
    frames += halves * std::min(image.U32(offset + 0x30), kMaxSampleFrames);
  }
  return frames;
}

Failure ReadMessage(const ByteView& image, Module& module) {
  if (!(module.special & kSpecialMessage)) return {};
  // The message's length and offset come from fixed header fields. A length of 0 means no message,
  // even when the flag is set.
  const uint16_t length = image.U16(0x36);
  const uint32_t offset = image.U32(0x38);
  if (length == 0) return {};
  // The whole stated length must lie in the image, even though at most kMaxMessageLength
  // characters are kept.
  if (!image.Has(offset, length)) return Fail(LoadError::kTruncated, "song message past end of image");
  // Text over the message capacity is cut.
  module.message = image.Text(offset, std::min<std::size_t>(length, kMaxMessageLength));
  return {};
}

Failure Parse(const ByteView& image, Module& module) {
  if (image.Size() < kSongHeaderSize) return Fail(LoadError::kTooSmall, "");
  if (!image.Tag(0, "IMPM")) return Fail(LoadError::kBadMagic, "");
  // The four counts are read straight after the magic check so CheckCounts can bound them before
  // anything is laid out.
  const Counts counts{image.U16(0x20), image.U16(0x22), image.U16(0x24), image.U16(0x26)};
  if (Failure f = CheckCounts(counts); f.Failed()) return f;
  ReadSongHeader(image, module);

  const std::size_t orderPos = kSongHeaderSize;
  // The tables lie back to back: one byte per order, then four-byte offsets. For example, 10
  // orders, 2 instruments, 3 samples and 4 patterns put the instrument table at 0xCA, the sample
  // table at 0xD2, the pattern table at 0xDE and the end at 0xEE.
  const std::size_t instrumentTable = orderPos + counts.orders;
  const std::size_t sampleTable = instrumentTable + 4u * counts.instruments;
  const std::size_t patternTable = sampleTable + 4u * counts.samples;
  const std::size_t tablesEnd = patternTable + 4u * counts.patterns;
  // This one check covers every offset read from the tables later, so those U32 reads need no
  // check of their own.
  if (!image.Has(orderPos, tablesEnd - orderPos)) {
    return Fail(LoadError::kTruncated, "order list or offset tables past end of image");
  }
  module.orders.assign(image.At(orderPos), image.At(orderPos) + counts.orders);

  if (Failure f = ReadOptionalBlocks(image, tablesEnd, module); f.Failed()) return f;
  if (Failure f = ReadMessage(image, module); f.Failed()) return f;

  // A Cmwt below 0x200 tells ParseInstrument to read the old instrument format.
  const bool oldInstruments = module.compatibleWith < 0x200;
  module.instruments.resize(counts.instruments);
  for (std::size_t i = 0; i < counts.instruments; ++i) {
    Failure f = loader_detail::ParseInstrument(image, image.U32(instrumentTable + 4 * i), i,
                                               oldInstruments, module.instruments[i]);
    if (f.Failed()) return f;
  }
  // The total is checked before any sample is parsed, so an image whose headers share one block of
  // data cannot make decoding allocate past the limit.
  if (const uint64_t frames = StatedSampleFrames(image, sampleTable, counts.samples);
      frames > kMaxTotalSampleFrames) {
    return Fail(LoadError::kTooMany, std::to_string(frames) + " sample frames in all");
  }
  module.samples.resize(counts.samples);
  for (std::size_t i = 0; i < counts.samples; ++i) {
    Failure f = loader_detail::ParseSample(image, image.U32(sampleTable + 4 * i), i, module.samples[i]);
    if (f.Failed()) return f;
  }
  // ParsePattern may only raise this value. Starting at 1 keeps channelCount at least 1 even when
  // there are no patterns.
  std::size_t channelsUsed = 1;
  module.patterns.resize(counts.patterns);
  for (std::size_t i = 0; i < counts.patterns; ++i) {
    Failure f = loader_detail::ParsePattern(image, image.U32(patternTable + 4 * i), i,
                                            module.patterns[i], channelsUsed);
    if (f.Failed()) return f;
  }
  module.channelCount = channelsUsed;
  return {};
}

}  // namespace

LoadResult LoadModule(const uint8_t* data, std::size_t size) {
  LoadResult result;
  // Null data becomes an empty image, which Parse refuses with kTooSmall.
  if (data == nullptr) size = 0;
  try {
    auto module = std::make_shared<Module>();
    const Failure failure = Parse(ByteView(data, size), *module);
    if (failure.Failed()) {
      result.error = failure.error;
      result.detail = failure.detail;
      return result;
    }
    // The module is handed out only after every step has succeeded. On any failure it is discarded
    // along with any partial contents.
    result.module = std::move(module);
  } catch (const std::bad_alloc&) {
    // Resetting leaves no module and no detail, only the error code.
    result = LoadResult{};
    result.error = LoadError::kOutOfMemory;
  }
  return result;
}

}  // namespace audio
