#pragma once

// The records the J2B converter captures from an unpacked RIFF body while it
// walks it, before they become IT records.

#include <cstdint>
#include <memory>

#include "it_image.h"

namespace j2b {

constexpr std::size_t kMaxChannels = 32;
constexpr std::size_t kMaxOrderBytes = 255;
constexpr std::size_t kPatternSlots = 256;
constexpr std::size_t kInstrumentSlots = 64;
constexpr std::size_t kCaptureCapacity = itimage::kPatternDataCapacity;

// Largest unpacked length we agree to allocate. Real modules are a few MiB;
// anything far beyond is a damaged or hostile header.
constexpr uint32_t kMaxUnpackedLength = 256u * 1024u * 1024u;

// The two body layouts; they differ only in how INST chunks are laid out.
enum class Variant : uint8_t { kNone = 0, kAmff, kAm };

// The fields of a MAIN or INIT chunk, in file order.
struct SongRecord {
  uint8_t name[64] = {};
  uint8_t unused1 = 0;
  uint8_t channelCount = 0;
  uint8_t initialSpeed = 0;
  uint8_t initialTempo = 0;
  uint8_t unused2[4] = {};
  uint8_t globalVolume = 0;
  uint8_t channelPans[kMaxChannels] = {};
};

// The head and data of the PATT chunk last read.
struct PatternCapture {
  uint8_t index = 0;
  uint32_t packedLength = 0;  // bytes of data, at most kCaptureCapacity
  uint8_t rowByte = 0;        // row count - 1
  uint8_t data[kCaptureCapacity] = {};
};

// The sample fields both variants share, as read from the sample record.
struct SampleRecord {
  uint8_t name[26] = {};
  uint8_t defaultPan = 0;
  uint8_t defaultVolume = 0;
  uint32_t flags = 0;  // bit 2 16-bit, bit 3 loop, bit 4 ping-pong, bit 5 pan used
  uint32_t length = 0;  // sample points
  uint32_t loopStart = 0;
  uint32_t loopEnd = 0;
  uint32_t c5Speed = 0;  // Hz
};

struct Vibrato {
  uint8_t type = 0;
  uint16_t rate = 0;
  uint16_t depth = 0;
  uint16_t speed = 0;
};

// One instrument's sample: the record, the vibrato of its instrument and
// its own copy of the data.
struct SampleSlot {
  Variant filledBy = Variant::kNone;
  SampleRecord record;
  Vibrato vibrato;
  std::unique_ptr<uint8_t[]> data;
  uint32_t byteCount = 0;  // bytes held in data
};

// Sample data byte count of a record: 16-bit samples take two bytes a point.
inline uint64_t RecordByteCount(const SampleRecord& record) {
  return (record.flags & 4) ? uint64_t{record.length} * 2 : uint64_t{record.length};
}

// What a step of the walk tells the walk to do next.
enum class Step : uint8_t {
  kContinue,  // go on from the position the step left
  kEndWalk,   // the body ends inside the structure: build what was read
  kRefuse,    // the music would change if cut: invalid file
  kNoMemory,  // a buffer could not be allocated
};

}  // namespace j2b
