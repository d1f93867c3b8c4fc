// INST chunks, instrument part: both layouts, envelope conversion, default
// slots and the highest-instrument rule.

#include "j2b_test_support.h"

namespace {

using fixtures::j2b::BodyBuilder;
using fixtures::j2b::Bytes;
using fixtures::j2b::EnvelopeDesc;
using fixtures::j2b::InstrumentDesc;
using fixtures::j2b::Node;
using fixtures::j2b::Variant;
using j2btest::ImageView;

// Checks how the instrument part of INST chunks becomes IT instrument blocks under both body
// variants. The cases cover envelope node values and ticks, node counts and flags, fixed fields,
// default slots for unnamed indices, and repeated indices. LoadInstruments builds a body with one
// INST chunk per description, tags it with the variant and loads it. Each test then reads fields
// through ImageView offsets. kVolume, kPanning and kPitch are the envelope numbers taken by
// ImageView::EnvelopeAt and NodeValue.
constexpr unsigned kVolume = 0, kPanning = 1, kPitch = 2;

// The load check does not stop the test, so a failed load still returns the converter. Later reads
// then fail on the bounds checks.
std::unique_ptr<j2b2itConvertor> LoadInstruments(Variant variant,
                                                 const std::vector<InstrumentDesc>& instruments) {
  BodyBuilder builder(variant);
  builder.VariantTag(variant);
  for (const InstrumentDesc& instrument : instruments) builder.Instrument(instrument);
  auto convertor = j2btest::NewConvertor();
  EXPECT_EQ(j2btest::LoadBody(*convertor, builder.Build()), 0);
  return convertor;
}

// Every node sits at tick 0, so only the value conversion differs between cases.
EnvelopeDesc WithValues(std::vector<uint16_t> values) {
  EnvelopeDesc envelope;
  for (uint16_t value : values) envelope.nodes.push_back({0, value});
  return envelope;
}

// Node values of each envelope, per variant, from the source value.
TEST(J2bInstruments, EnvelopeNodeValues) {
  struct Case {
    const char* name;
    Variant variant;
    unsigned envelope;
    std::vector<uint16_t> source;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"AMFF volume limited to 64", Variant::kAmff, kVolume, {0, 40, 64, 200}, {0, 40, 64, 64}},
      {"AMFF panning top bit", Variant::kAmff, kPanning, {0, 127, 128, 255}, {0, 0, 1, 1}},
      {"AM volume", Variant::kAm, kVolume, {0, 511, 32767, 65535}, {0, 1, 64, 128}},
      {"AM panning", Variant::kAm, kPanning, {0, 4095, 65535}, {32, 64, 32}},
      {"AM pitch", Variant::kAm, kPitch, {0, 32767, 65535}, {64, 128, 192}},
  };
  // Worked values from the table. AMFF volume is capped at 64 (200 becomes 64). AMFF panning keeps
  // only its top bit (128 becomes 1). AM volume 32767 becomes 64 and 65535 becomes 128. AM panning
  // 4095 becomes 64 while 0 and 65535 both become 32. AM pitch 0, 32767 and 65535 become 64, 128
  // and 192.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstrumentDesc instrument;
    // Only the targeted envelope gets the case's nodes; the other two keep their defaults.
    EnvelopeDesc& target = c.envelope == kVolume ? instrument.volume
                           : c.envelope == kPanning ? instrument.panning
                                                    : instrument.pitch;
    target = WithValues(c.source);
    auto convertor = LoadInstruments(c.variant, {instrument});
    ImageView image(*convertor);
    for (size_t n = 0; n < c.expected.size(); ++n) {
      EXPECT_EQ(image.NodeValue(0, c.envelope, n), c.expected[n]) << "node " << n;
    }
  }
}

TEST(J2bInstruments, TicksAreShiftedAndNeverGoBack) {
  for (Variant variant : {Variant::kAmff, Variant::kAm}) {
    InstrumentDesc instrument;
    // Source ticks 320, 160, 80 and 80 fall or repeat, yet the first ten IT ticks still rise
    // strictly. Nodes 10 to 24, the rest of the 25 node slots, keep tick 0.
    instrument.volume.nodes = {{320, 0}, {160, 0}, {80, 0}, {80, 0}, {0xFFFF, 0}};
    auto convertor = LoadInstruments(variant, {instrument});
    ImageView image(*convertor);
    const uint16_t expected[] = {0, 10, 11, 12, 4095, 4096, 4097, 4098, 4099, 4100};
    for (unsigned n = 0; n < 10; ++n) EXPECT_EQ(image.NodeTick(0, kVolume, n), expected[n]);
    for (unsigned n = 10; n < 25; ++n) EXPECT_EQ(image.NodeTick(0, kVolume, n), 0);
  }
}

TEST(J2bInstruments, NodeCountAndFlags) {
  struct Case {
    Variant variant;
    uint8_t countByte;
    uint16_t flags;
    uint8_t nodeCount;
    uint8_t itFlags;
  } cases[] = {
      {Variant::kAmff, 12, 6, 10, 6}, {Variant::kAmff, 3, 3, 3, 5},  {Variant::kAmff, 0, 5, 0, 3},
      {Variant::kAm, 0, 0x106, 1, 6}, {Variant::kAm, 9, 3, 10, 5},   {Variant::kAm, 255, 5, 10, 3},
      {Variant::kAm, 4, 0xF8, 5, 0},
  };
  // Node count: AMFF uses the count byte as is but caps it at 10 (12 becomes 10). AM adds one and
  // caps at 10 (0 becomes 1, 9 becomes 10, 255 becomes 10). Flags keep bit 0 and swap bits 1 and
  // 2: 3 becomes 5, 5 becomes 3, and 6 stays 6. Bits from 3 upward are dropped, so 0xF8 becomes 0
  // and 0x106 becomes 6.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << int{c.countByte} << " flags " << c.flags);
    InstrumentDesc instrument;
    instrument.volume.count = c.countByte;
    instrument.volume.flags = c.flags;
    instrument.volume.sustain = 7;
    instrument.volume.loopStart = 2;
    instrument.volume.loopEnd = 30;
    auto convertor = LoadInstruments(c.variant, {instrument});
    ImageView image(*convertor);
    // The envelope block starts with flags, node count, loop begin, loop end, sustain begin and
    // sustain end. The nodes follow at offset 6, 3 bytes each.
    const uint32_t at = image.EnvelopeAt(0, kVolume);
    EXPECT_EQ(image.U8(at), c.itFlags);
    EXPECT_EQ(image.U8(at + 1), c.nodeCount);
    EXPECT_EQ(image.U8(at + 2), 2);   // loop begin
    EXPECT_EQ(image.U8(at + 3), 30);  // loop end, not checked against the count
    // Sustain begin is always 0 here; the source sustain value only reaches the sustain end.
    EXPECT_EQ(image.U8(at + 4), 0);   // sustain begin
    EXPECT_EQ(image.U8(at + 5), 7);   // sustain end
    if (c.variant == Variant::kAmff) {
      // One parameter set serves volume and panning.
      EXPECT_EQ(image.U8(image.EnvelopeAt(0, kPanning)), c.itFlags);
      EXPECT_EQ(image.U8(image.EnvelopeAt(0, kPanning) + 1), c.nodeCount);
    }
  }
}

// Under AMFF the pitch envelope's six parameter bytes are 0, and all 25 nodes hold value 224 with
// tick 0. Unused panning nodes also hold 224, while unused volume nodes hold 0, the same fill as a
// default slot.
TEST(J2bInstruments, AmffPitchEnvelopeIsEmpty) {
  auto convertor = LoadInstruments(Variant::kAmff, {InstrumentDesc{}});
  ImageView image(*convertor);
  const uint32_t at = image.EnvelopeAt(0, kPitch);
  for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(image.U8(at + i), 0);
  for (unsigned n = 0; n < 25; ++n) {
    EXPECT_EQ(image.NodeValue(0, kPitch, n), 224);
    EXPECT_EQ(image.NodeTick(0, kPitch, n), 0);
  }
  EXPECT_EQ(image.NodeValue(0, kPanning, 10), 224);
  EXPECT_EQ(image.NodeValue(0, kVolume, 10), 0);
}

TEST(J2bInstruments, FixedFieldsOfAConvertedInstrument) {
  for (Variant variant : {Variant::kAmff, Variant::kAm}) {
    SCOPED_TRACE(variant == Variant::kAmff ? "AMFF" : "AM");
    InstrumentDesc first;
    first.index = 0;
    first.fadeOut = 0x0100;
    first.sampleCount = 0x0203;  // AM keeps the low byte
    first.name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    InstrumentDesc second;
    second.index = 1;
    second.fadeOut = 0x0800;
    second.name = "Bass";
    auto convertor = LoadInstruments(variant, {first, second});
    ImageView image(*convertor);
    const uint32_t at = image.InstrumentAt(0);
    EXPECT_EQ(image.Text(at, 4), "IMPI");
    EXPECT_EQ(image.Text(at + 4, 12), std::string("[Wexbridge]\0", 12));
    // Fade-out is multiplied by 32 and kept in 16 bits: 0x0100 becomes 0x2000.
    EXPECT_EQ(image.U16(at + 20), 0x2000);
    EXPECT_EQ(image.U8(at + 24), 64);
    EXPECT_EQ(image.U8(at + 25), 128);
    EXPECT_EQ(image.U16(at + 28), 0x0211);
    // Byte 30 holds the low byte of sampleCount: 3 from 0x0203.
    EXPECT_EQ(image.U8(at + 30), 3);
    // The 30-character name keeps its first 26 bytes.
    EXPECT_EQ(image.Text(at + 32, 26), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // The note map pairs each note with a sample number, the instrument index plus one. For
    // instrument 0, note 60 maps to note 60 and sample 1.
    EXPECT_EQ(image.U8(at + 64 + 2 * 60), 60);
    EXPECT_EQ(image.U8(at + 64 + 2 * 60 + 1), 1);
    EXPECT_EQ(image.U16(image.InstrumentAt(1) + 20), 0);  // 0x0800 * 32 loses its bits
    // Instrument 1 maps its last note, 119, to sample 2.
    EXPECT_EQ(image.U8(image.InstrumentAt(1) + 64 + 2 * 119 + 1), 2);
  }
}

// Slots no INST chunk named go into the image in their default state.
TEST(J2bInstruments, DefaultSlotsUpToTheHighestIndex) {
  InstrumentDesc zero;
  InstrumentDesc two;
  two.index = 2;
  // Indices 0 and 2 make three slots, and slot 1 is filled only with defaults.
  auto convertor = LoadInstruments(Variant::kAmff, {zero, two});
  ImageView image(*convertor);
  ASSERT_EQ(image.InsNum(), 3);
  ASSERT_EQ(image.SmpNum(), 3);
  const uint32_t at = image.InstrumentAt(1);
  EXPECT_EQ(image.Text(at, 4), "IMPI");
  // A default slot has its IMPI tag but zeros where converted slots hold the fixed text. Byte 24
  // and the 16-bit field at 28 are also zero.
  EXPECT_EQ(image.Text(at + 4, 12), std::string(12, '\0'));
  EXPECT_EQ(image.U8(at + 24), 0);
  EXPECT_EQ(image.U16(at + 28), 0);
  // A default slot maps every note to itself with sample 1.
  for (unsigned note = 0; note < 120; ++note) {
    EXPECT_EQ(image.U8(at + 64 + 2 * note), note);
    EXPECT_EQ(image.U8(at + 64 + 2 * note + 1), 1);
  }
  EXPECT_EQ(image.NodeValue(1, kVolume, 0), 0);
  EXPECT_EQ(image.NodeValue(1, kPanning, 0), 224);
  EXPECT_EQ(image.NodeValue(1, kPitch, 24), 224);
  // Its sample has length 0.
  EXPECT_EQ(image.U32(image.SampleAt(1) + 48), 0u);
}

TEST(J2bInstruments, NoInstrumentGivesOneDefault) {
  auto convertor = j2btest::NewConvertor();
  // A body with only an order list and no INST chunk.
  ASSERT_EQ(j2btest::LoadBody(*convertor, BodyBuilder().Orders({0}).Build()), 0);
  ImageView image(*convertor);
  EXPECT_EQ(image.InsNum(), 1);
  EXPECT_EQ(image.SmpNum(), 1);
  EXPECT_EQ(image.U8(image.InstrumentAt(0) + 65), 0);  // slot 0 names no sample
}

TEST(J2bInstruments, LaterChunkWithTheSameIndexWins) {
  InstrumentDesc first;
  first.name = "First";
  InstrumentDesc second;
  second.name = "Second";
  // Both descriptions keep the default index 0. The later chunk overwrites the earlier one, and
  // InsNum stays 1.
  auto convertor = LoadInstruments(Variant::kAm, {first, second});
  ImageView image(*convertor);
  EXPECT_EQ(image.InsNum(), 1);
  EXPECT_EQ(image.Text(image.InstrumentAt(0) + 32, 6), "Second");
}

}  // namespace
