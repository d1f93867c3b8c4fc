#include "psm_pattern.h"

#include "byte_order.h"
#include "psm_effects.h"

namespace psm {
namespace {

// Event layout by flag byte: the fields that follow the channel byte.
constexpr uint8_t kHasNote = 0x80, kHasInstrument = 0x40, kHasVolume = 0x20, kHasEffect = 0x10;

// Bytes an event occupies, flag byte included.
unsigned EventSize(uint8_t flag) {
  if (flag == 0x00) return 2;
  if ((flag & 0x0F) != 0) return 1;  // skipped on its own
  return 2 + ((flag & kHasNote) ? 1 : 0) + ((flag & kHasInstrument) ? 1 : 0) +
         ((flag & kHasVolume) ? 1 : 0) + ((flag & kHasEffect) ? 2 : 0);
}

// Converts the whole event at `in` (flag first) and returns the bytes
// written at `out`: as many as the event has, or none for a skipped flag.
unsigned ConvertEvent(const uint8_t* in, uint8_t* out) {
  const uint8_t flag = in[0];
  if (flag == 0x00 || (flag & 0x0F) != 0) return 0;
  unsigned o = 0, i = 2;
  out[o++] = static_cast<uint8_t>((in[1] + 1) | 0x80);
  out[o++] = static_cast<uint8_t>(((flag & kHasNote) ? 0x01 : 0) |
                                  ((flag & kHasInstrument) ? 0x02 : 0) |
                                  ((flag & kHasVolume) ? 0x04 : 0) |
                                  ((flag & kHasEffect) ? 0x08 : 0));
  if (flag & kHasNote) out[o++] = ConvertNote(in[i++]);
  if (flag & kHasInstrument) out[o++] = static_cast<uint8_t>(in[i++] + 1);
  if (flag & kHasVolume) out[o++] = static_cast<uint8_t>(in[i++] >> 1);
  if (flag & kHasEffect) {
    const ItEffect effect = ConvertEffect(in[i], in[i + 1]);
    out[o++] = effect.command;
    out[o++] = effect.param;
  }
  return o;
}

}  // namespace

bool ConvertPattern(const RawPattern& raw, itimage::PatternSlot& slot) {
  slot.packedLength = 0;
  slot.rows = raw.rows;
  slot.reserved = 0;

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
      if (at >= size || at + EventSize(data[at]) > size) break;
      // Each event adds at most 7 bytes: stop before the slot could overflow.
      if (produced > kMaxProducedBytes) return false;
      produced += ConvertEvent(data + at, out + produced);
      consumed += EventSize(data[at]);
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
