// Unpacking of IT packed pattern data into the ordered list of each row's
// entries.

#include <algorithm>
#include <array>

#include "module_loader_internal.h"

namespace audio::loader_detail {
namespace {

constexpr std::size_t kPatternHeadSize = 8;

// Per-channel decoding memory: the last mask and the last value of each field.
struct ChannelMemory {
  // Set only by events whose channel byte has bit 7 set; later events on the channel reuse it.
  uint8_t mask = 0;
  // Filled from the bytes that mask bits 0x01..0x08 read; bits 0x10..0x80 copy from here without
  // reading.
  Cell last;
};

}  // namespace

Failure ParsePattern(const ByteView& image, uint32_t offset, std::size_t index, Pattern& pattern,
                     std::size_t& channelsUsed) {
  const std::string where = "pattern " + std::to_string(index);
  pattern = Pattern{};
  if (offset == 0) return {};
  if (!image.Has(offset, kPatternHeadSize)) {
    return Fail(LoadError::kBadOffset, where + ": header past end of image");
  }
  const uint16_t packedLength = image.U16(offset);
  const uint16_t rows = image.U16(offset + 2);
  // An empty pattern returns with no error and `present` left false.
  if (packedLength == 0 || rows == 0) return {};
  if (rows > kMaxPatternRows) {
    return Fail(LoadError::kTooMany, where + ": " + std::to_string(rows) + " rows (at most 200)");
  }
  const std::size_t dataStart = offset + kPatternHeadSize;
  if (!image.Has(dataStart, packedLength)) {
    return Fail(LoadError::kTruncated, where + ": packed data past end of image");
  }
  pattern.rows = rows;
  pattern.present = true;

  // Each pattern is unpacked on its own, so the decoding memory starts clean
  // (the tracker's writer never relies on memory from an earlier pattern).
  std::array<ChannelMemory, kMaxChannels> memory{};
  const std::size_t end = dataStart + packedLength;
  std::size_t pos = dataStart;
  // Row r's entries are entries[rowStart[r]] up to entries[rowStart[r + 1]], so the array needs
  // rows + 1 slots.
  pattern.rowStart.assign(static_cast<std::size_t>(rows) + 1, 0);
  for (std::size_t row = 0; row < rows; ++row) {
    pattern.rowStart[row] = static_cast<uint32_t>(pattern.entries.size());
    while (true) {
      // Data that runs out partway through a row also stops here: that row keeps the entries it
      // read, with no error.
      if (pos >= end) {
        // Data that ends at a row boundary leaves the remaining rows empty.
        std::fill(pattern.rowStart.begin() + static_cast<std::ptrdiff_t>(row) + 1, pattern.rowStart.end(),
                  static_cast<uint32_t>(pattern.entries.size()));
        return {};
      }
      const uint8_t channelByte = image.U8(pos++);
      if (channelByte == 0) break;
      // A zero byte ends the row, so byte n names channel n - 1. The mask keeps the index inside
      // `memory`.
      const std::size_t channel = static_cast<std::size_t>(channelByte - 1) & (kMaxChannels - 1);
      ChannelMemory& mem = memory[channel];
      if (channelByte & 0x80) {
        if (pos >= end) return Fail(LoadError::kBadPattern, where + ": event cut short");
        mem.mask = image.U8(pos++);
      }
      const uint8_t mask = mem.mask;
      // Only the low four mask bits read bytes. For example, mask 0x0B needs 1 (note) + 1
      // (instrument) + 2 (command and parameter) = 4 bytes.
      const std::size_t needed = ((mask & 0x01) ? 1 : 0) + ((mask & 0x02) ? 1 : 0) +
                                 ((mask & 0x04) ? 1 : 0) + ((mask & 0x08) ? 2 : 0);
      // This is checked before any field is read, so an event that is cut short changes no memory.
      if (end - pos < needed) return Fail(LoadError::kBadPattern, where + ": event cut short");
      if (mask & 0x01) mem.last.note = image.U8(pos++);
      if (mask & 0x02) mem.last.instrument = image.U8(pos++);
      if (mask & 0x04) mem.last.volume = image.U8(pos++);
      if (mask & 0x08) {
        mem.last.command = image.U8(pos++);
        mem.last.parameter = image.U8(pos++);
      }
      Cell cell;
      // Each test takes both the read bit and its reuse bit. Mask 0x10 gives the last note without
      // reading a byte.
      if (mask & 0x11) {
        cell.has |= Cell::kHasNote;
        cell.note = mem.last.note;
      }
      if (mask & 0x22) {
        cell.has |= Cell::kHasInstrument;
        cell.instrument = mem.last.instrument;
      }
      if (mask & 0x44) {
        cell.has |= Cell::kHasVolume;
        cell.volume = mem.last.volume;
      }
      if (mask & 0x88) {
        cell.has |= Cell::kHasCommand;
        cell.command = mem.last.command;
        cell.parameter = mem.last.parameter;
      }
      // An event whose mask sets no bits still adds an empty entry. Only entries with a field
      // count toward channelsUsed.
      pattern.entries.push_back({static_cast<uint8_t>(channel), cell});
      if (cell.has != 0 && channel + 1 > channelsUsed) channelsUsed = channel + 1;
    }
  }
  // This closes the last row, so rowStart[rows] equals the entry count.
  pattern.rowStart[rows] = static_cast<uint32_t>(pattern.entries.size());
  return {};
}

}  // namespace audio::loader_detail
