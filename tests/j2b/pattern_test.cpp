// PATT conversion: notes, effects and the event kinds.

#include "j2b_test_support.h"

namespace {

using fixtures::j2b::Bytes;

// Calls j2b2itConvertor's static converters directly, without loading a file: ConvertNote,
// ConvertEffect and ConvertPattern. Convert copies packed PATT bytes into a heap-held
// PatternCapture and poisons the 8 bytes after them. It then runs ConvertPattern into a
// PatternSlot and returns whether the result fit, the row count and the packed IT bytes. Tables
// pin each note and effect mapping and each event kind. The last test pins where the 16-bit packed
// length runs out.
TEST(J2bPatterns, NoteTable) {
  const std::pair<uint8_t, uint8_t> cases[] = {
      {1, 0}, {49, 48}, {120, 119}, {128, 255}, {0, 128}, {121, 128}, {127, 128}, {129, 128}, {200, 128}, {255, 128},
  };
  // Notes 1 to 120 become 0 to 119 and 128 becomes 255. Every other value, including 0 and 121 to
  // 255, becomes 128.
  for (auto [in, out] : cases) EXPECT_EQ(j2b2itConvertor::ConvertNote(in), out) << int{in};
}

TEST(J2bPatterns, EffectTable) {
  struct Case {
    uint8_t effect, param, command, parameter;
  } cases[] = {
      {0, 0x37, 0, 0x37},   {1, 0x12, 6, 0x12},   {2, 0x12, 5, 0x12},   {3, 0x20, 7, 0x20},
      {4, 0x44, 8, 0x44},   {5, 0x0F, 12, 0x0F},  {6, 0xF0, 11, 0xF0},  {7, 0x35, 18, 0x35},
      {8, 0x40, 24, 0x80},  {8, 0x90, 24, 0x20},  {9, 0x08, 15, 0x08},  {10, 0x0A, 4, 0x0A},
      {11, 0x03, 2, 0x03},  {12, 0x40, 12, 0x40}, {13, 0x10, 3, 0x10},  {15, 0x20, 1, 0x20},
      {15, 0x21, 20, 0x21}, {15, 0x00, 1, 0x00},  {16, 0x11, 16, 0x11}, {19, 0x01, 19, 0x01},
      {20, 0x7D, 20, 0x7D}, {21, 0x05, 21, 0x05}, {255, 0xFF, 255, 0xFF},
      {14, 0x35, 19, 0x15}, {14, 0x42, 19, 0x32}, {14, 0x67, 19, 0xB7}, {14, 0x71, 19, 0x41},
      {14, 0x8C, 19, 0x8C}, {14, 0x93, 17, 0x03}, {14, 0xA3, 4, 0x3F},  {14, 0xB3, 4, 0xF3},
      {14, 0xC2, 19, 0xC2}, {14, 0xD4, 19, 0xD4}, {14, 0xE5, 19, 0xE5}, {14, 0x13, 14, 0x13},
      {14, 0x05, 14, 0x05}, {14, 0x27, 14, 0x27}, {14, 0x51, 14, 0x51}, {14, 0xF9, 14, 0xF9},
  };
  // Both outputs start at 0xEE, so each case shows both were written. For example, effect 8 turns
  // 0x40 into 0x80, and effect 15 gives command 1 up to 0x20 and command 20 from 0x21.
  for (const Case& c : cases) {
    uint8_t command = 0xEE, parameter = 0xEE;
    j2b2itConvertor::ConvertEffect(c.effect, c.param, &command, &parameter);
    EXPECT_EQ(command, c.command) << int{c.effect} << "/" << int{c.param};
    EXPECT_EQ(parameter, c.parameter) << int{c.effect} << "/" << int{c.param};
  }
}

struct Converted {
  bool fits;
  uint16_t rows;
  Bytes data;
};

Converted Convert(const Bytes& packed, uint8_t rowByte = 0) {
  auto capture = std::make_unique<j2b::PatternCapture>();
  auto slot = std::make_unique<itimage::PatternSlot>();
  // packedLength bounds the read; rowByte sets the row count, which is rowByte plus one.
  capture->packedLength = static_cast<uint32_t>(packed.size());
  capture->rowByte = rowByte;
  std::copy(packed.begin(), packed.end(), capture->data);
  // Leftovers of an earlier pattern past the data must never be read.
  std::fill(capture->data + packed.size(), capture->data + packed.size() + 8, uint8_t{0xE7});
  Converted out;
  // fits is false when the converted data would not fit the 16-bit packed length.
  out.fits = j2b2itConvertor::ConvertPattern(*capture, *slot);
  out.rows = slot->rows;
  out.data.assign(slot->data, slot->data + slot->packedLength);
  return out;
}

TEST(J2bPatterns, EventKinds) {
  struct Case {
    const char* name;
    Bytes in;
    Bytes out;
  } cases[] = {
      {"empty", {}, {0}},
      {"row end with channel bits", {0x05}, {0, 0}},
      {"volume", {0x3F, 0xFF}, {0xA0, 0x04, 0x7F, 0}},
      {"note", {0x41, 5, 49}, {0x82, 0x03, 48, 5, 0}},
      {"note volume", {0x62, 7, 128, 0x80}, {0x83, 0x07, 255, 7, 0x40, 0}},
      {"speed", {0x80, 0x20, 15}, {0x81, 0x08, 1, 0x20, 0}},
      {"tempo", {0x80, 0x21, 15}, {0x81, 0x08, 20, 0x21, 0}},
      {"effect volume", {0xA0, 0x40, 8, 10}, {0x81, 0x0C, 5, 24, 0x80, 0}},
      {"effect note", {0xC3, 0x05, 10, 2, 61}, {0x84, 0x0B, 60, 2, 4, 0x05, 0}},
      {"everything", {0xFF, 0x12, 1, 9, 1, 64}, {0xA0, 0x0F, 0, 9, 32, 6, 0x12, 0}},
      {"events keep their order", {0x21, 2, 0x20, 4, 0}, {0x82, 0x04, 1, 0x81, 0x04, 2, 0, 0}},
      {"event cut by the data end", {0x00, 0xE1, 0x12, 1}, {0, 0}},
  };
  // The "note" case traces as follows: note 49 becomes 48, as in ConvertNote, and instrument 5 is
  // kept, followed by the closing zero. Even empty input gives that single closing zero. An event
  // cut off by the data end adds nothing, leaving just the row end and the closing zero.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted converted = Convert(c.in, 9);
    EXPECT_TRUE(converted.fits);
    // Row byte 9 gives 10 rows.
    EXPECT_EQ(converted.rows, 10);
    EXPECT_EQ(converted.data, c.out);
  }
}

TEST(J2bPatterns, SixtyFourEmptyRows) {
  const Converted converted = Convert(Bytes(64, 0), 63);
  EXPECT_EQ(converted.rows, 64);
  // The 64 zero bytes become 64 row ends plus one closing zero, 65 bytes in all.
  EXPECT_EQ(converted.data, Bytes(65, 0));
}

// The packed length is 16 bits and counts the closing zero: 65534
// converted bytes fit, one more does not.
TEST(J2bPatterns, SixteenBitPackedLengthLimit) {
  // The 65534 row ends gain one closing zero, giving 65535 bytes.
  EXPECT_TRUE(Convert(Bytes(65534, 0)).fits);
  EXPECT_EQ(Convert(Bytes(65534, 0)).data.size(), 65535u);
  EXPECT_FALSE(Convert(Bytes(65535, 0)).fits);
  // Volume events grow from 2 to 3 bytes: 21845 of them make 65535 bytes.
  Bytes volumes;
  for (int i = 0; i < 21845; ++i) volumes.insert(volumes.end(), {0x20, 0x10});
  // Those 65535 bytes plus the closing zero need 65536, which is one more than 16 bits can hold.
  EXPECT_FALSE(Convert(volumes).fits);
  volumes.resize(volumes.size() - 2);
  // One event fewer gives 65532 bytes plus the closing zero, which fits.
  EXPECT_TRUE(Convert(volumes).fits);
}

}  // namespace
