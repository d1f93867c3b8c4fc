// PSM row data into IT packed pattern data.

#include <gtest/gtest.h>

#include <memory>

#include "psm_pattern.h"
#include "psm_writer.h"

namespace {

using fixtures::Bytes;

struct Converted {
  bool ok;
  Bytes data;  // the packed data, the two closing zero bytes included
  uint16_t rows;
};

Converted Convert(const Bytes& rowData, uint16_t rows = 64) {
  auto raw = std::make_unique<psm::RawPattern>();
  auto slot = std::make_unique<itimage::PatternSlot>();
  raw->rows = rows;
  raw->length = uint32_t(rowData.size() + 10);
  raw->dataSize = uint32_t(rowData.size());
  std::copy(rowData.begin(), rowData.end(), raw->data);
  const bool ok = psm::ConvertPattern(*raw, *slot);
  return {ok, Bytes(slot->data, slot->data + slot->packedLength), slot->rows};
}

// Row word W (counting itself) followed by the event bytes.
Bytes Row(const Bytes& events) {
  Bytes out;
  fixtures::Put16(out, uint16_t(events.size() + 2));
  out.insert(out.end(), events.begin(), events.end());
  return out;
}

struct PatternCase {
  const char* label;
  Bytes rowData;
  Bytes packed;
};

TEST(PatternConversionTest, Table) {
  const PatternCase cases[] = {
      {"no rows", {}, {0, 0}},
      {"three empty rows", {2, 0, 2, 0, 2, 0}, {0, 0, 0, 0, 0}},
      {"W 0 advances by the word alone", {0, 0, 2, 0}, {0, 0, 0, 0}},
      {"W 1 holds one event byte", {1, 0, 0x15, 2, 0}, {0, 0, 0, 0}},
      {"note event", Row({0x80, 3, 0x25}), {0x84, 0x01, 41, 0, 0, 0}},
      {"every field", Row({0xF0, 0, 0xFF, 9, 127, 62, 125}),
       {0x81, 0x0F, 255, 10, 63, 20, 125, 0, 0, 0}},
      {"effect without a row passes", Row({0x10, 2, 5, 0x20}), {0x83, 0x08, 5, 0x20, 0, 0, 0}},
      {"code 22 outside its range", Row({0x10, 1, 22, 0x40}), {0x82, 0x08, 22, 0x40, 0, 0, 0}},
      {"code 22 inside its range", Row({0x10, 1, 22, 0x35}), {0x82, 0x08, 19, 0x35, 0, 0, 0}},
      {"instrument and volume", Row({0x60, 4, 0, 255}), {0x85, 0x06, 1, 127, 0, 0, 0}},
      {"volume and effect", Row({0x30, 0, 64, 61, 3}), {0x81, 0x0C, 32, 1, 3, 0, 0, 0}},
      {"instrument and effect", Row({0x50, 0, 1, 62, 150}), {0x81, 0x0A, 2, 20, 150, 0, 0, 0}},
      {"note and instrument", Row({0xC0, 1, 0x8C, 7}), {0x82, 0x03, 128, 8, 0, 0, 0}},
      {"channel 127 wraps in 8 bits", Row({0x20, 127, 10}), {0x80, 0x04, 5, 0, 0, 0}},
      {"skipped flag, then the next byte is a flag", Row({0x15, 0x80, 0, 0x10}),
       {0x81, 0x01, 24, 0, 0, 0}},
      {"flag 0 takes two bytes and writes nothing", Row({0x00, 9, 0x80, 0, 0}),
       {0x81, 0x01, 12, 0, 0, 0}},
      {"events keep their order", Row({0x80, 2, 0, 0x80, 0, 1}),
       {0x83, 0x01, 12, 0x81, 0x01, 13, 0, 0, 0}},
      // W says one event byte, the event has three: it is read whole, and the
      // next row starts where W says, inside the event.
      {"event runs past its row", {3, 0, 0x80, 2, 0, 2, 0},
       {0x83, 0x01, 12, 0, 0, 0, 0, 0}},
      {"row word that points past the end ends the pattern", {40, 0, 0x80, 1, 0},
       {0x82, 0x01, 12, 0, 0, 0}},
      {"event cut by the end of the data is dropped", {6, 0, 0x80, 1, 0, 0xF0, 0},
       {0x82, 0x01, 12, 0, 0, 0}},
      {"half a row word at the end is no row", {2, 0, 7}, {0, 0, 0}},
  };
  for (const PatternCase& c : cases) {
    const Converted result = Convert(c.rowData);
    EXPECT_TRUE(result.ok) << c.label;
    EXPECT_EQ(result.data, c.packed) << c.label;
  }
}

TEST(PatternConversionTest, KeepsRowCountAndEmptyRowsGiveOneZeroEach) {
  Bytes rows;
  for (int r = 0; r < 64; ++r) rows.insert(rows.end(), {2, 0});
  const Converted result = Convert(rows, 64);
  EXPECT_EQ(result.rows, 64);
  EXPECT_EQ(result.data, Bytes(66, 0));
}

// Events that run past their rows are read again as the next rows, so the
// output can outgrow the input; the 16-bit packed length must then refuse.
TEST(PatternConversionTest, OutputOverThePackedLengthIsRefused) {
  Bytes overlapping;
  // W 1 with a 7-byte event: every 3 input bytes make 8 output bytes.
  while (overlapping.size() + 3 <= psm::kRowDataCapacity) {
    overlapping.insert(overlapping.end(), {1, 0, 0xF0});
  }
  EXPECT_FALSE(Convert(overlapping).ok);
}

TEST(PatternConversionTest, BoundaryOfThePackedLength) {
  // One row of 65,532 event bytes that convert one for one (9,360 seven-byte
  // events and three four-byte ones) gives 65,533 bytes with its end byte,
  // 65,535 with the closing zeros: the most that fits. One more empty row
  // is one byte too many.
  Bytes events;
  for (int e = 0; e < 9360; ++e) events.insert(events.end(), {0xF0, 0, 0, 0, 0, 0, 0});
  for (int e = 0; e < 3; ++e) events.insert(events.end(), {0xA0, 0, 0, 0});
  const Bytes row = Row(events);
  const Converted largest = Convert(row);
  ASSERT_TRUE(largest.ok);
  EXPECT_EQ(largest.data.size(), 65535u);

  Bytes oneMore = row;
  oneMore.insert(oneMore.end(), {2, 0});
  ASSERT_LE(oneMore.size(), psm::kRowDataCapacity);
  EXPECT_FALSE(Convert(oneMore).ok);
}

}  // namespace
