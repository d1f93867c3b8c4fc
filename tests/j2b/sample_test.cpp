// INST chunks, sample part: IT sample headers, data placement and the
// variant-in-force rule.

#include "j2b_test_support.h"

namespace {

using fixtures::j2b::BodyBuilder;
using fixtures::j2b::Bytes;
using fixtures::j2b::InstrumentDesc;
using fixtures::j2b::SampleDesc;
using fixtures::j2b::Variant;
using j2btest::ImageView;

// Checks the IT sample headers and sample data built from the sample part of INST chunks. Each
// test builds a body of instruments made with WithSample, loads it, and reads the header at
// SampleAt(s) through ImageView. The fields read are flags at 18, volume at 19, pan at 47, length
// at 48, loop bounds at 52 and 56, speed at 60, data offset at 72 and vibrato at 76 to 79. In
// these images the last sample's data ends the image, so several tests check the image size as its
// data offset plus its length. One test shows that only samples read under the variant in force at
// the end of the body keep their data.
Bytes Ramp(size_t size) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i * 7 + 1);
  return out;
}

InstrumentDesc WithSample(uint8_t index, const SampleDesc& sample) {
  InstrumentDesc instrument;
  instrument.index = index;
  instrument.sample = sample;
  return instrument;
}

TEST(J2bSamples, HeaderFieldsFromTheRecord) {
  struct Case {
    const char* name;
    uint32_t flags;
    uint8_t pan;
    uint8_t volume;
    uint8_t itFlags;
    uint8_t itPan;
    uint8_t itVolume;
  } cases[] = {
      {"plain", 0, 128, 128, 0x01, 64, 64},
      {"16-bit loop", 12, 128, 255, 0x13, 64, 127},
      {"loop ping-pong", 24, 0, 0, 0x51, 0, 0},
      {"pan used", 32, 128, 64, 0x01, 0xC0, 32},
      {"ignored bits", 0xFFC3, 255, 1, 0x01, 127, 0},
  };
  // Flags 12 (16-bit and loop) become 0x13, 24 (loop and ping-pong) become 0x51, and 32 adds 0x80
  // to the pan byte. The bits of 0xFFC3 leave only 0x01. Volume and pan are halved: 128 becomes 64
  // and 255 becomes 127.
  for (Variant variant : {Variant::kAmff, Variant::kAm}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(variant == Variant::kAmff ? "AMFF " : "AM ") + c.name);
      SampleDesc sample;
      sample.flags = c.flags;
      sample.pan = c.pan;
      sample.volume = c.volume;
      sample.data = Ramp(20);
      sample.loopStart = 2;
      sample.loopEnd = 9;
      sample.c5Speed = 22050;
      sample.name = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef";
      auto convertor = j2btest::NewConvertor();
      ASSERT_EQ(j2btest::LoadBody(*convertor, BodyBuilder(variant)
                                                  .VariantTag(variant)
                                                  .Instrument(WithSample(0, sample))
                                                  .Build()),
                0);
      ImageView image(*convertor);
      const uint32_t at = image.SampleAt(0);
      EXPECT_EQ(image.Text(at, 4), "IMPS");
      // The same 12-byte text that converted instruments carry.
      EXPECT_EQ(image.Text(at + 4, 12), std::string("[Wexbridge]\0", 12));
      EXPECT_EQ(image.U8(at + 17), 64);
      EXPECT_EQ(image.U8(at + 18), c.itFlags);
      EXPECT_EQ(image.U8(at + 19), c.itVolume);
      // The 32-character name keeps 26 bytes.
      EXPECT_EQ(image.Text(at + 20, 26), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
      EXPECT_EQ(image.U8(at + 46), 1);
      EXPECT_EQ(image.U8(at + 47), c.itPan);
      // With flag 4 the 20 data bytes count as 10 samples.
      EXPECT_EQ(image.U32(at + 48), (c.flags & 4) ? 10u : 20u);
      EXPECT_EQ(image.U32(at + 52), 2u);
      EXPECT_EQ(image.U32(at + 56), 9u);
      EXPECT_EQ(image.U32(at + 60), 22050u);
      const uint32_t data = image.U32(at + 72);
      // The only sample's data ends the image, and its last byte is the ramp's last byte.
      EXPECT_EQ(image.size(), data + 20);
      EXPECT_EQ(image.U8(data + 19), Ramp(20)[19]);
    }
  }
}

TEST(J2bSamples, SixteenBitDataTakesTwiceItsLength) {
  SampleDesc sample;
  sample.flags = 4;
  sample.data = Ramp(2000);
  auto convertor = j2btest::NewConvertor();
  ASSERT_EQ(j2btest::LoadBody(*convertor, BodyBuilder().Instrument(WithSample(0, sample)).Build()), 0);
  ImageView image(*convertor);
  // 2000 bytes with flag 4 give a length of 1000 and flags 0x03.
  EXPECT_EQ(image.U32(image.SampleAt(0) + 48), 1000u);
  EXPECT_EQ(image.U8(image.SampleAt(0) + 18), 0x03);
  const uint32_t data = image.U32(image.SampleAt(0) + 72);
  EXPECT_EQ(image.size(), data + 2000);
  // The data is copied unchanged.
  EXPECT_TRUE(std::equal(sample.data.begin(), sample.data.end(), convertor->GetImage() + data));
}

// A sample of length 0 has no data, and the walk resumes on the last byte
// of its record, so the next chunk is found.
TEST(J2bSamples, EmptySampleBetweenTwoOthers) {
  SampleDesc a, empty, b;
  a.data = Ramp(30);
  b.data = Bytes(50, 0x55);
  auto convertor = j2btest::NewConvertor();
  ASSERT_EQ(j2btest::LoadBody(*convertor, BodyBuilder(Variant::kAmff)
                                              .VariantTag(Variant::kAmff)
                                              .Instrument(WithSample(0, a))
                                              .Instrument(WithSample(1, empty))
                                              .Instrument(WithSample(2, b))
                                              .Build()),
            0);
  ImageView image(*convertor);
  ASSERT_EQ(image.SmpNum(), 3);
  const uint32_t first = image.U32(image.SampleAt(0) + 72);
  // A sample with no data has data offset 0. The third sample's data follows the first's 30 bytes
  // directly.
  EXPECT_EQ(image.U32(image.SampleAt(1) + 72), 0u);
  EXPECT_EQ(image.U32(image.SampleAt(2) + 72), first + 30);
  EXPECT_EQ(image.U8(first + 30), 0x55);
  // The image ends after 30 + 50 data bytes.
  EXPECT_EQ(image.size(), first + 80);
}

TEST(J2bSamples, VibratoFieldsPerInstrument) {
  InstrumentDesc one;
  one.vibratoType = 1;
  one.vibratoRate = 0x41;
  one.vibratoDepth = 0x0104;
  one.vibratoSpeed = 0x0400;
  InstrumentDesc two;
  two.index = 1;
  two.vibratoType = 3;
  two.vibratoRate = 2;
  two.vibratoDepth = 8;
  two.vibratoSpeed = 0x10;
  for (Variant variant : {Variant::kAmff, Variant::kAm}) {
    auto convertor = j2btest::NewConvertor();
    ASSERT_EQ(j2btest::LoadBody(*convertor,
                                BodyBuilder(variant).VariantTag(variant).Instrument(one).Instrument(two).Build()),
              0);
    ImageView image(*convertor);
    const uint32_t a = image.SampleAt(0), b = image.SampleAt(1);
    // The vibrato bytes are, in order, from speed, rate, depth and type. vibratoSpeed 0x0400
    // becomes 64 and 0x10 becomes 1. The rate is kept, depth 0x0104 keeps its low byte 4, and the
    // type is kept.
    EXPECT_EQ((Bytes{image.U8(a + 76), image.U8(a + 77), image.U8(a + 78), image.U8(a + 79)}),
              (Bytes{64, 0x41, 4, 1}));
    EXPECT_EQ((Bytes{image.U8(b + 76), image.U8(b + 77), image.U8(b + 78), image.U8(b + 79)}),
              (Bytes{1, 2, 8, 3}));
  }
}

// Samples read under AM before the body switched to AMFF are not trusted.
TEST(J2bSamples, OnlyTheVariantInForceAtTheEndKeepsItsSamples) {
  SampleDesc sample;
  sample.data = Ramp(16);
  auto convertor = j2btest::NewConvertor();
  ASSERT_EQ(j2btest::LoadBody(*convertor, BodyBuilder(Variant::kAm)
                                              .VariantTag(Variant::kAm)
                                              .Instrument(WithSample(0, sample))
                                              .VariantTag(Variant::kAmff)
                                              .Instrument(WithSample(1, sample))
                                              .Build()),
            0);
  ImageView image(*convertor);
  // Sample 0 was read under AM before the switch to AMFF. It keeps only default fields: length 0,
  // flags 1 and data offset 0.
  EXPECT_EQ(image.U32(image.SampleAt(0) + 48), 0u);
  EXPECT_EQ(image.U8(image.SampleAt(0) + 18), 1);
  EXPECT_EQ(image.U32(image.SampleAt(0) + 72), 0u);
  EXPECT_EQ(image.U32(image.SampleAt(1) + 48), 16u);
  // Only sample 1's 16 bytes go into the image, ending it.
  EXPECT_EQ(image.size(), image.U32(image.SampleAt(1) + 72) + 16);
}

}  // namespace
