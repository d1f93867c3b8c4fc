/*
 * Assembles one IT image from the caller's records. CountsFit checks the song header's counts
 * against the record capacities and that each record array the counts need is present.
 * ComputeLayout then places the blocks in a fixed order using 64-bit sums: song header, orders,
 * the three offset tables, instruments, sample headers, patterns and sample data. Fill writes them
 * into a buffer of exactly the computed end, and also writes back into the caller's records: the
 * header's offset tables and each sample's samplePointer. ModuleImage::Assemble runs these steps
 * in order and swaps in the new buffer only once it is filled.
 */
#include "it_image.h"

#include <cstring>
#include <limits>
#include <new>

#include "byte_order.h"
#include "it_records.h"

namespace itimage {
namespace {

// Where each block of the image begins (the layout's T, U and V).
struct Layout {
  // The order list starts right after the 192-byte song header.
  uint64_t orders = kSongHeaderSize;
  uint64_t instrumentTable = 0;
  uint64_t sampleTable = 0;
  uint64_t patternTable = 0;
  uint64_t instruments = 0;  // T
  uint64_t sampleHeaders = 0;
  uint64_t patterns = 0;     // U
  uint64_t sampleData = 0;   // V
  uint64_t end = 0;
};

// Must pass before ComputeLayout or Fill run, since both index the record arrays by the header's
// counts without further checks.
bool CountsFit(const ImageParts& parts) {
  if (parts.header == nullptr) return false;
  const SongHeader& song = parts.header->song;
  if (song.ordNum > kMaxOrders || song.insNum > kMaxInstruments ||
      song.smpNum > kMaxSamples || song.patNum > kMaxPatterns) {
    return false;
  }
  if (song.insNum > 0 && parts.instruments == nullptr) return false;
  if (song.smpNum > 0 && (parts.samples == nullptr || parts.sampleData == nullptr)) return false;
  if (song.patNum > 0 && parts.patterns == nullptr) return false;
  // patterns is known non-null here, because the check above returned false when patNum > 0 and it
  // was null.
  for (uint16_t p = 0; p < song.patNum; ++p) {
    if (parts.patterns[p].packedLength > kPatternDataCapacity) return false;
  }
  for (uint16_t s = 0; s < song.smpNum; ++s) {
    // Only a sample with no data bytes may have a null data pointer.
    if (parts.samples[s].DataByteCount() > 0 && parts.sampleData[s] == nullptr) return false;
  }
  return true;
}

Layout ComputeLayout(const ImageParts& parts) {
  const SongHeader& song = parts.header->song;
  Layout at;
  // With ordNum 3, insNum 1, smpNum 2 and patNum 1, this gives instrumentTable 195, sampleTable
  // 199, patternTable 207, instruments 211, sampleHeaders 765 and patterns 925.
  at.instrumentTable = at.orders + song.ordNum;
  at.sampleTable = at.instrumentTable + 4ull * song.insNum;
  at.patternTable = at.sampleTable + 4ull * song.smpNum;
  at.instruments = at.patternTable + 4ull * song.patNum;
  at.sampleHeaders = at.instruments + kInstrumentBlockSize * song.insNum;
  at.patterns = at.sampleHeaders + kSampleHeaderSize * song.smpNum;
  uint64_t patternBytes = 0;
  for (uint16_t p = 0; p < song.patNum; ++p) {
    // Each pattern takes its 8-byte head plus its packed length, so patterns are laid out back to
    // back.
    patternBytes += kPatternHeadSize + parts.patterns[p].packedLength;
  }
  at.sampleData = at.patterns + patternBytes;
  uint64_t dataBytes = 0;
  for (uint16_t s = 0; s < song.smpNum; ++s) dataBytes += parts.samples[s].DataByteCount();
  at.end = at.sampleData + dataBytes;
  return at;
}

// Fills `out` (exactly at.end bytes) and the records' offsets and pointers.
void Fill(const ImageParts& parts, const Layout& at, uint8_t* out) {
  // The header is written through because Fill records the offset tables in it.
  HeaderRecord& header = *parts.header;
  const SongHeader& song = header.song;

  WriteSongHeader(song, out);
  std::memcpy(out + at.orders, header.orders, song.ordNum);

  uint64_t place = at.patterns;
  for (uint16_t p = 0; p < song.patNum; ++p) {
    const PatternSlot& slot = parts.patterns[p];
    // The cast cannot truncate, because Assemble refuses any end above the 32-bit maximum before
    // calling Fill.
    header.patternOffsets[p] = static_cast<uint32_t>(place);
    PutU16(out + place, slot.packedLength);
    PutU16(out + place + 2, slot.rows);
    // The reserved word is always written as zero; slot.reserved is not read.
    PutU32(out + place + 4, 0);
    std::memcpy(out + place + kPatternHeadSize, slot.data, slot.packedLength);
    place += kPatternHeadSize + slot.packedLength;
  }

  // Samples without data keep pointer 0 and take no room.
  place = at.sampleData;
  for (uint16_t s = 0; s < song.smpNum; ++s) {
    SampleHeader& sample = parts.samples[s];
    const uint64_t count = sample.DataByteCount();
    // Cleared first, so that a sample record reused from an earlier assembly and now without data
    // reads 0.
    sample.samplePointer = 0;
    if (count == 0) continue;
    sample.samplePointer = static_cast<uint32_t>(place);
    std::memcpy(out + place, parts.sampleData[s], count);
    place += count;
  }

  for (uint16_t i = 0; i < song.insNum; ++i) {
    const uint64_t offset = at.instruments + kInstrumentBlockSize * i;
    header.instrumentOffsets[i] = static_cast<uint32_t>(offset);
    WriteInstrument(parts.instruments[i], out + offset);
  }
  // Sample headers are written only after the data loop above, because WriteSampleHeader copies
  // samplePointer, which is set there.
  for (uint16_t s = 0; s < song.smpNum; ++s) {
    const uint64_t offset = at.sampleHeaders + kSampleHeaderSize * s;
    header.sampleOffsets[s] = static_cast<uint32_t>(offset);
    WriteSampleHeader(parts.samples[s], out + offset);
  }

  // The tables are written last, from the offsets just recorded in the header.
  for (uint16_t i = 0; i < song.insNum; ++i) {
    PutU32(out + at.instrumentTable + 4 * i, header.instrumentOffsets[i]);
  }
  for (uint16_t s = 0; s < song.smpNum; ++s) {
    PutU32(out + at.sampleTable + 4 * s, header.sampleOffsets[s]);
  }
  for (uint16_t p = 0; p < song.patNum; ++p) {
    PutU32(out + at.patternTable + 4 * p, header.patternOffsets[p]);
  }
}

}  // namespace

// With nothrow, failure yields null instead of an exception, and Assemble reports that as
// kOutOfMemory.
uint8_t* AllocateImageBuffer(std::size_t size) { return new (std::nothrow) uint8_t[size]; }

bool ComputeImageSize(const ImageParts& parts, uint64_t* size) {
  if (!CountsFit(parts)) return false;
  *size = ComputeLayout(parts).end;
  return true;
}

ModuleImage::~ModuleImage() { Reset(); }

void ModuleImage::Reset() {
  // data_ is either null or came from allocate_, so delete[] matches it.
  delete[] data_;
  data_ = nullptr;
  size_ = 0;
}

AssembleResult ModuleImage::Assemble(const ImageParts& parts) {
  if (!CountsFit(parts)) return AssembleResult::kOverCapacity;
  const Layout at = ComputeLayout(parts);
  // Checked before allocating, so the size_t cast and every 32-bit offset Fill stores are exact.
  if (at.end > std::numeric_limits<uint32_t>::max()) return AssembleResult::kTooLarge;
  uint8_t* fresh = allocate_(static_cast<std::size_t>(at.end));
  if (fresh == nullptr) return AssembleResult::kOutOfMemory;
  // Fill runs only after allocation succeeded, so every failure return leaves the caller's offset
  // tables and sample pointers untouched.
  Fill(parts, at, fresh);
  // The old buffer is released only after the new one is complete.
  delete[] data_;
  data_ = fresh;
  size_ = static_cast<uint32_t>(at.end);
  return AssembleResult::kOk;
}

}  // namespace itimage
