#include "psm_pattern.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "byte_order.h"
#include "psm_effects.h"

namespace psm {
namespace {

// Event layout by flag byte: the fields that follow the channel byte.
constexpr uint8_t kHasNote = 0x80, kHasInstrument = 0x40, kHasVolume = 0x20, kHasEffect = 0x10;
// An event is looked at through an eight-byte window: the longest event
// (flag, channel, note, instrument, volume, effect code and parameter) is 7.
constexpr std::size_t kWindow = 8;

constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kEveryByte = 0x0101010101010101ull;

// Byte i of the window is byte i of the word, whatever the host's order.
uint64_t LoadWindow(const uint8_t* in) {
  uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, in, kWindow);
  } else {
    for (std::size_t i = kWindow; i-- > 0;) word = word << 8 | in[i];
  }
  return word;
}

void StoreWindow(uint8_t* out, uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &word, kWindow);
  } else {
    for (std::size_t i = 0; i < kWindow; ++i) out[i] = static_cast<uint8_t>(word >> (8 * i));
  }
}

constexpr uint64_t ByteAt(unsigned place) { return uint64_t{0xFF} << (8 * place); }

// Where a flag puts its fields. An output field sits at the same place as
// its input field, so one set of byte masks serves both.
struct EventLayout {
  uint64_t head = 0;        // bit 7 of the channel byte, and the IT mask in byte 1
  uint64_t note = 0;        // 0xFF in the bytes of each field the flag has
  uint64_t instrument = 0;
  uint64_t volume = 0;
  uint64_t effect = 0;      // the command and its parameter
  uint8_t effectShift = 0;  // bits from the window's start to the effect code
  uint8_t outSize = 0;      // bytes it writes: its size, or 0 for a skipped flag
};

// Every per-byte decision of the conversion, worked out at compile time
// from the note rule and the effect table: a pattern's events then cost a
// few lookups and masks each, with no branch per field, and no thread ever
// sees the tables being built.
struct ConversionTables {
  EventLayout layout[256]{};
  // Bytes an event occupies, flag byte included. Apart from the layouts, so
  // the step to the next event (the one serial chain of the loop) is a
  // single byte lookup.
  uint8_t eventSize[256]{};
  uint8_t note[256]{};
  uint16_t effect[65536]{};  // by code | parameter << 8: command | parameter << 8

  constexpr ConversionTables() {
    for (unsigned flag = 0; flag < 256; ++flag) {
      EventLayout& l = layout[flag];
      const bool skipped = flag == 0x00 || (flag & 0x0F) != 0;
      eventSize[flag] = flag == 0x00 ? 2 : 1;
      if (!skipped) {
        unsigned place = 2;
        unsigned mask = 0;
        if (flag & kHasNote) mask |= 0x01, l.note = ByteAt(place++);
        if (flag & kHasInstrument) mask |= 0x02, l.instrument = ByteAt(place++);
        if (flag & kHasVolume) mask |= 0x04, l.volume = ByteAt(place++);
        if (flag & kHasEffect) {
          mask |= 0x08;
          l.effectShift = static_cast<uint8_t>(8 * place);
          l.effect = ByteAt(place) | ByteAt(place + 1);
          place += 2;
        }
        l.head = 0x80 | uint64_t{mask} << 8;
        eventSize[flag] = l.outSize = static_cast<uint8_t>(place);
      }
      note[flag] = ConvertNote(static_cast<uint8_t>(flag));
    }
    for (unsigned code = 0; code < 256; ++code) {
      for (unsigned param = 0; param < 256; ++param) {
        const ItEffect e = ConvertEffect(static_cast<uint8_t>(code), static_cast<uint8_t>(param));
        effect[code | param << 8] = static_cast<uint16_t>(e.command | e.param << 8);
      }
    }
  }
};

constexpr ConversionTables kTables;

const ConversionTables& Tables() { return kTables; }

// Converts the event at the start of `in` (kWindow bytes readable) into
// `out` (kWindow bytes writable); returns the bytes written that count. Every field is worked
// out for the whole window at once and the layout's masks keep the ones the
// flag has. Bytes written past the layout's outSize are scratch that later
// output overwrites.
// Inlined into both loops below: a call per event would cost as much as
// the conversion itself.
[[gnu::always_inline]] inline unsigned ConvertEvent(const ConversionTables& t, const uint8_t* in,
                                                    uint8_t* out) {
  const uint64_t w = LoadWindow(in);
  const EventLayout& l = t.layout[w & 0xFF];
  const uint64_t plusOne = ((w & ~kHighBits) + kEveryByte) ^ (w & kHighBits);  // each byte + 1
  const uint64_t halved = (w >> 1) & ~kHighBits;                                // each byte >> 1
  const uint64_t channel = (plusOne >> 8) & 0xFF;
  const uint64_t note = uint64_t{t.note[(w >> 16) & 0xFF]} << 16;
  const uint64_t effect = uint64_t{t.effect[(w >> l.effectShift) & 0xFFFF]} << l.effectShift;
  StoreWindow(out, l.head | channel | (note & l.note) | (plusOne & l.instrument) |
                       (halved & l.volume) | (effect & l.effect));
  return l.outSize;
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
  // Events in the last bytes of the data are read from a zero-padded copy,
  // so the window never reaches past the data.
  uint8_t tail[kWindow] = {};
  uint64_t pos = 0;
  while (pos < size) {
    // A row length word cut by the end of the data ends the pattern.
    if (pos + 2 > size) break;
    const uint16_t word = itimage::GetU16(data + pos);
    pos += 2;
    // The word counts itself when it is 2 or more.
    const uint64_t rowEnd = pos + (word >= 2 ? word - 2u : word);

    // An event is read whole even past its row; one that would run past
    // the pattern's data is dropped, and with it the rest of the row.
    for (uint64_t at = pos; at < rowEnd && at < size;) {
      // Most of a row is a run of events whose windows lie inside the data
      // and whose output (never more than their input) cannot reach the
      // limit: those go through a loop with no checks.
      if (at + kWindow <= size && produced + (rowEnd - at) + kWindow <= kMaxProducedBytes) {
        const uint64_t runEnd = std::min(rowEnd, size - kWindow + 1);
        while (at < runEnd) {
          produced += ConvertEvent(tables, data + at, out + produced);
          at += tables.eventSize[data[at]];
        }
        continue;
      }
      const uint8_t* event = data + at;
      if (at + kWindow > size) {
        std::memcpy(tail, event, size - at);
        event = tail;
        if (at + tables.eventSize[event[0]] > size) break;
      }
      // Each event adds at most 7 bytes: stop before the slot could overflow.
      if (produced > kMaxProducedBytes) return false;
      produced += ConvertEvent(tables, event, out + produced);
      at += tables.eventSize[event[0]];
    }
    if (produced + 1 > kMaxProducedBytes) return false;
    out[produced++] = 0;
    pos = rowEnd;
  }
  out[produced++] = 0;
  out[produced++] = 0;
  slot.packedLength = static_cast<uint16_t>(produced);
  return true;
}

}  // namespace psm
