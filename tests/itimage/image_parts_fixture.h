/*
 * Builds a header, instrument and sample records, sample data and pattern slots from a
 * PartsDescription, and owns all of them. Parts() returns an itimage::ImageParts whose pointers
 * refer into that storage, so the fixture must outlive any use of the parts. Parts() reads the
 * storage as it is at the time of the call, so a test may change fields between construction and
 * Parts(). Sample and pattern bytes are filled from their positions so a test can tell where each
 * byte landed.
 */
#pragma once

// A small set of IT records to assemble, shaped by a description, with the
// storage the assembly reads kept alive beside it.

#include <memory>
#include <vector>

#include "it_image.h"

struct PartsDescription {
  uint16_t ordNum = 1;
  uint16_t instruments = 0;
  std::vector<uint32_t> sampleLengths;  // in points
  std::vector<bool> sixteenBit;         // per sample; missing = 8-bit
  std::vector<uint16_t> packedLengths;  // per pattern
};

struct ImagePartsFixture {
  explicit ImagePartsFixture(const PartsDescription& d) {
    header.song.ordNum = d.ordNum;
    header.song.insNum = d.instruments;
    header.song.smpNum = static_cast<uint16_t>(d.sampleLengths.size());
    header.song.patNum = static_cast<uint16_t>(d.packedLengths.size());
    for (uint16_t o = 0; o < d.ordNum && o < itimage::kMaxOrders; ++o) {
      // The last order becomes 255 and earlier orders number the patterns from 0, so an ordNum of
      // 3 gives {0, 1, 255}. Counts above kMaxOrders fill only the table's capacity.
      header.orders[o] = o + 1 == d.ordNum ? 255 : static_cast<uint8_t>(o);
    }
    instruments.resize(d.instruments);
    samples.resize(d.sampleLengths.size());
    for (std::size_t s = 0; s < samples.size(); ++s) {
      // Samples marked true in sixteenBit get flags 0x03, and all others get 0x01.
      samples[s].flags = (s < d.sixteenBit.size() && d.sixteenBit[s]) ? 0x03 : 0x01;
      samples[s].length = d.sampleLengths[s];
      std::vector<uint8_t> bytes(samples[s].DataByteCount());
      // Byte i of sample s is (s * 31 + i) truncated to 8 bits.
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(s * 31 + i);
      data.push_back(std::move(bytes));
    }
    // An empty sample is given a null pointer rather than the data pointer of an empty vector.
    for (const auto& bytes : data) pointers.push_back(bytes.empty() ? nullptr : bytes.data());
    patterns = std::make_unique<itimage::PatternSlot[]>(d.packedLengths.size() + 1);
    for (std::size_t p = 0; p < d.packedLengths.size(); ++p) {
      patterns[p].packedLength = d.packedLengths[p];
      patterns[p].rows = 64;
      // Byte i of pattern p is (p + i) truncated to 8 bits.
      for (uint16_t i = 0; i < d.packedLengths[p]; ++i) patterns[p].data[i] = static_cast<uint8_t>(p + i);
    }
  }

  itimage::ImageParts Parts() {
    itimage::ImageParts parts;
    parts.header = &header;
    parts.instruments = instruments.data();
    parts.samples = samples.data();
    parts.sampleData = pointers.data();
    parts.patterns = patterns.get();
    return parts;
  }

  itimage::HeaderRecord header;
  std::vector<itimage::InstrumentRecord> instruments;
  std::vector<itimage::SampleHeader> samples;
  std::vector<std::vector<uint8_t>> data;
  std::vector<const uint8_t*> pointers;
  std::unique_ptr<itimage::PatternSlot[]> patterns;
};
