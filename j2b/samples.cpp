// INST chunks, sample part: the sample record and data behind each
// instrument record, and the IT sample headers built from them.

#include <cstring>
#include <new>

#include "cvtj2b2it.h"

namespace {

struct SampleLayout {
  uint64_t skipped;     // bytes between the instrument record and the sample record
  uint64_t recordSize;  // the data follows the record
};

constexpr SampleLayout kAmffSample{8, 56};
constexpr SampleLayout kAmSample{18, 68};

j2b::SampleRecord ReadAmffRecord(const j2b::BodyView& body, uint64_t at) {
  j2b::SampleRecord record;
  body.Copy(at, record.name, sizeof record.name);
  record.defaultPan = body.U8(at + 28);
  record.defaultVolume = body.U8(at + 29);
  record.flags = body.U16(at + 30);
  record.length = body.U32(at + 32);
  record.loopStart = body.U32(at + 36);
  record.loopEnd = body.U32(at + 40);
  record.c5Speed = body.U32(at + 44);
  return record;
}

j2b::SampleRecord ReadAmRecord(const j2b::BodyView& body, uint64_t at) {
  j2b::SampleRecord record;
  body.Copy(at + 4, record.name, sizeof record.name);
  record.defaultPan = body.U8(at + 37);
  record.defaultVolume = body.U8(at + 39);
  record.flags = body.U32(at + 40);
  record.length = body.U32(at + 44);
  record.loopStart = body.U32(at + 48);
  record.loopEnd = body.U32(at + 52);
  record.c5Speed = body.U32(at + 56);
  return record;
}

}  // namespace

j2b::Step j2b2itConvertor::ReadSample(Walk& walk, uint8_t index, bool keep) {
  const j2b::BodyView body = Body();
  const bool amff = walk.variant == j2b::Variant::kAmff;
  const SampleLayout layout = amff ? kAmffSample : kAmSample;
  const uint64_t recordAt = walk.pos + layout.skipped;
  if (!body.Has(walk.pos, layout.skipped + layout.recordSize)) return j2b::Step::kEndWalk;
  j2b::SampleRecord record = amff ? ReadAmffRecord(body, recordAt) : ReadAmRecord(body, recordAt);
  const uint64_t dataAt = recordAt + layout.recordSize;
  const uint64_t byteCount = j2b::RecordByteCount(record);

  if (!body.Has(dataAt, byteCount)) {
    // Data cut off by the end of the body: keep the sample's settings but
    // no points, and end the walk here.
    if (keep) {
      record.length = 0;
      record.loopStart = 0;
      record.loopEnd = 0;
      j2b::SampleSlot& slot = samples_[index];
      slot.filledBy = walk.variant;
      slot.record = record;
      slot.data.reset();
      slot.byteCount = 0;
    }
    return j2b::Step::kEndWalk;
  }

  if (keep) {
    j2b::SampleSlot& slot = samples_[index];
    slot.data.reset();
    slot.byteCount = 0;
    if (byteCount != 0) {
      slot.data.reset(new (std::nothrow) uint8_t[byteCount]);
      if (!slot.data) return j2b::Step::kNoMemory;
      body.Copy(dataAt, slot.data.get(), byteCount);
    }
    slot.filledBy = walk.variant;
    slot.record = record;
    slot.byteCount = static_cast<uint32_t>(byteCount);
  }
  // The next id is read from the last byte of the data.
  walk.pos = dataAt + byteCount - 1;
  return j2b::Step::kContinue;
}

void j2b2itConvertor::BuildSampleHeaders(j2b::Variant variantInForce) {
  const unsigned count = itHeader_.song.smpNum;
  for (unsigned k = 0; k < count; ++k) {
    const j2b::SampleSlot& slot = samples_[k];
    // Slots read under the other variant are not trusted: the body's layout
    // changed after them.
    const bool inForce = slot.filledBy == variantInForce;
    const j2b::SampleRecord record = inForce ? slot.record : j2b::SampleRecord{};
    const uint32_t flags = record.flags;

    itimage::SampleHeader header;
    std::memcpy(header.dosFileName, "[Wexbridge]", 12);
    header.globalVolume = 64;
    header.flags = static_cast<uint8_t>(1 | ((flags & 8) ? 0x10 : 0) | ((flags & 16) ? 0x40 : 0) |
                                        ((flags & 4) ? 0x02 : 0));
    header.volume = static_cast<uint8_t>(record.defaultVolume >> 1);
    std::memcpy(header.name, record.name, sizeof header.name);
    header.convert = 1;
    header.defaultPan = static_cast<uint8_t>((record.defaultPan >> 1) | ((flags & 32) ? 0x80 : 0));
    header.length = record.length;
    header.loopBegin = record.loopStart;
    header.loopEnd = record.loopEnd;
    header.c5Speed = record.c5Speed;
    header.vibratoSpeed = static_cast<uint8_t>(slot.vibrato.speed >> 4);
    header.vibratoDepth = static_cast<uint8_t>(slot.vibrato.depth >> 2);
    header.vibratoRate = static_cast<uint8_t>(slot.vibrato.rate * 4u);
    header.vibratoType = slot.vibrato.type;
    itSamples_[k] = header;
  }
}

// Hands the assembly each sample's buffer in sample order; it places the
// data after the last pattern block and sets the sample pointers. A header
// whose byte count is 0 gets no data, whatever its slot holds.
void j2b2itConvertor::CopySampleData() {
  const unsigned count = itHeader_.song.smpNum;
  for (unsigned k = 0; k < j2b::kInstrumentSlots; ++k) {
    const bool placed = k < count && itSamples_[k].DataByteCount() != 0;
    sampleData_[k] = placed ? samples_[k].data.get() : nullptr;
  }
}
