#include "psm_pattern.h"

#include "byte_order.h"
#include "psm_effects.h"

namespace psm {
namespace {

// Event layout by flag byte: the fields that follow the channel byte.
constexpr uint8_t kHasNote = 0x80, kHasInstrument = 0x40, kHasVolume = 0x20, kHasEffect = 0x10;

// Every per-byte decision of the conversion, worked out once from the note
// rule and the effect table: a pattern's events then cost a few lookups
// each instead of a chain of branches.
struct ConversionTables {
  uint8_t eventSize[256];  // bytes an event occupies, flag byte included
  uint8_t mask[256];       // IT mask for a converted flag; 0 for one that writes nothing
  uint8_t note[256];
  uint16_t effect[65536];  // by code << 8 | parameter: command, then parameter << 8

  ConversionTables() {
    for (unsigned flag = 0; flag < 256; ++flag) {
      const bool skipped = flag == 0x00 || (flag & 0x0F) != 0;
      eventSize[flag] = static_cast<uint8_t>(
          flag == 0x00 ? 2
          : skipped    ? 1
                       : 2 + ((flag & kHasNote) ? 1 : 0) + ((flag & kHasInstrument) ? 1 : 0) +
                             ((flag & kHasVolume) ? 1 : 0) + ((flag & kHasEffect) ? 2 : 0));
      mask[flag] = skipped ? 0
                           : static_cast<uint8_t>(((flag & kHasNote) ? 0x01 : 0) |
                                                  ((flag & kHasInstrument) ? 0x02 : 0) |
                                                  ((flag & kHasVolume) ? 0x04 : 0) |
                                                  ((flag & kHasEffect) ? 0x08 : 0));
      note[flag] = ConvertNote(static_cast<uint8_t>(flag));
    }
    for (unsigned code = 0; code < 256; ++code) {
      for (unsigned param = 0; param < 256; ++param) {
        const ItEffect e = ConvertEffect(static_cast<uint8_t>(code), static_cast<uint8_t>(param));
        effect[code << 8 | param] = static_cast<uint16_t>(e.command | e.param << 8);
      }
    }
  }
};

const ConversionTables& Tables() {
  static const ConversionTables tables;
  return tables;
}

// Converts the whole event at `in` (flag first) and returns the bytes
// written at `out`: as many as the event has, or none for a skipped flag.
unsigned ConvertEvent(const ConversionTables& t, const uint8_t* in, uint8_t* out) {
  const uint8_t flag = in[0];
  const uint8_t mask = t.mask[flag];
  if (mask == 0) return 0;
  unsigned o = 0, i = 2;
  out[o++] = static_cast<uint8_t>((in[1] + 1) | 0x80);
  out[o++] = mask;
  if (mask & 0x01) out[o++] = t.note[in[i++]];
  if (mask & 0x02) out[o++] = static_cast<uint8_t>(in[i++] + 1);
  if (mask & 0x04) out[o++] = static_cast<uint8_t>(in[i++] >> 1);
  if (mask & 0x08) {
    const uint16_t effect = t.effect[in[i] << 8 | in[i + 1]];
    out[o++] = static_cast<uint8_t>(effect);
    out[o++] = static_cast<uint8_t>(effect >> 8);
  }
  return o;
}

}  // namespace

bool ConvertPattern(const RawPattern& raw, itimage::PatternSlot& slot) {
  slot.packedLength = 0;
  slot.rows = raw.rows;
  slot.reserved = 0;

  const ConversionTables& tables = Tables();
  const uint8_t* data = raw.data;
  const uint64_t size = raw.dataSize;
  uint8_t* out = slot.data;
  std::size_t produced = 0;
  uint64_t pos = 0;
  while (pos < size) {
    // A row length word cut by the end of the data ends the pattern.
    if (pos + 2 > size) break;
    const uint16_t word = itimage::GetU16(data + pos);
    pos += 2;
    // The word counts itself when it is 2 or more.
    const uint64_t eventBytes = word >= 2 ? word - 2u : word;

    uint64_t consumed = 0;
    while (consumed < eventBytes) {
      // An event is read whole even past its row; one that would run past
      // the pattern's data is dropped, and with it the rest of the row.
      const uint64_t at = pos + consumed;
      if (at >= size) break;
      const unsigned eventSize = tables.eventSize[data[at]];
      if (at + eventSize > size) break;
      // Each event adds at most 7 bytes: stop before the slot could overflow.
      if (produced > kMaxProducedBytes) return false;
      produced += ConvertEvent(tables, data + at, out + produced);
      consumed += eventSize;
    }
    if (produced + 1 > kMaxProducedBytes) return false;
    out[produced++] = 0;
    pos += eventBytes;
  }
  out[produced++] = 0;
  out[produced++] = 0;
  slot.packedLength = static_cast<uint16_t>(produced);
  return true;
}

}  // namespace psm
