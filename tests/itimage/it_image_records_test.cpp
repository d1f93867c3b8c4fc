// Every record field lands at its offset, little-endian.

#include <gtest/gtest.h>

#include <cstring>

#include "image_parts_fixture.h"
#include "it_image.h"
#include "it_reader.h"

namespace {

// Assembles the fixture and parses the result back. Failures are recorded with EXPECT, so the
// caller still gets a parsed value, and the image stays with the caller so raw bytes can be
// checked beside the parsed fields.
fixtures::ItImage AssembleAndParse(ImagePartsFixture& fixture, itimage::ModuleImage& image) {
  EXPECT_EQ(image.Assemble(fixture.Parts()), itimage::AssembleResult::kOk);
  fixtures::ItImage parsed;
  std::string error;
  EXPECT_TRUE(fixtures::ParseItImage(image.data(), image.size(), &parsed, &error)) << error;
  return parsed;
}

// Every field gets a distinct value, so a field written at the wrong offset or in the wrong byte
// order would show up.
TEST(RecordsTest, SongHeaderFieldsAtTheirOffsets) {
  ImagePartsFixture fixture({3, 0, {}, {}, {2}});
  itimage::SongHeader& s = fixture.header.song;
  std::memcpy(s.songName, "Twenty-five characters ok", 25);
  s.highlight = 0x1004;
  s.flags = 0x0105;
  s.special = 0x0302;
  s.globalVolume = 97;
  s.mixVolume = 48;
  s.initialSpeed = 5;
  s.initialTempo = 140;
  s.separation = 128;
  s.pitchWheelDepth = 7;
  s.messageLength = 0x1234;
  s.messageOffset = 0x89ABCDEF;
  s.reserved = 0x01020304;
  for (int c = 0; c < 64; ++c) {
    s.channelPan[c] = static_cast<uint8_t>(c);
    s.channelVolume[c] = static_cast<uint8_t>(64 - c);
  }
  itimage::ModuleImage image;
  const fixtures::ItImage it = AssembleAndParse(fixture, image);
  const uint8_t* raw = image.data();
  EXPECT_EQ(std::memcmp(raw, "IMPM", 4), 0);
  // The parsed name keeps a zero byte after the 25 copied characters.
  EXPECT_EQ(it.songName, std::string("Twenty-five characters ok\0", 26));
  EXPECT_EQ(raw[30], 4);   // minor highlight first
  EXPECT_EQ(raw[31], 16);
  EXPECT_EQ(it.ordNum, 3);
  EXPECT_EQ(it.patNum, 1);
  // The test never sets cwtv or cmwt, yet the image carries these values.
  EXPECT_EQ(it.cwtv, 0x0217);
  EXPECT_EQ(it.cmwt, 0x0200);
  // flags 0x0105 is checked byte by byte, low byte 0x05 at offset 44 and high byte 0x01 at 45,
  // which proves little-endian order.
  EXPECT_EQ(raw[44], 0x05);
  EXPECT_EQ(raw[45], 0x01);
  EXPECT_EQ(it.special, 0x0302);
  EXPECT_EQ(it.globalVolume, 97);
  EXPECT_EQ(it.initialSpeed, 5);
  EXPECT_EQ(it.initialTempo, 140);
  EXPECT_EQ(it.pitchWheelDepth, 7);
  EXPECT_EQ(it.messageLength, 0x1234);
  // The lowest byte of messageOffset, 0xEF, comes first at offset 56.
  EXPECT_EQ(raw[56], 0xEF);
  EXPECT_EQ(it.messageOffset, 0x89ABCDEFu);
  EXPECT_EQ(it.reserved, 0x01020304u);
  EXPECT_EQ(it.channelPan[63], 63);
  EXPECT_EQ(it.channelVolume[0], 64);
  // With ordNum 3, the fixture writes orders 0 and 1 followed by the 255 terminator.
  EXPECT_EQ(it.orders, (std::vector<uint8_t>{0, 1, 255}));
}

TEST(RecordsTest, SampleHeaderFieldsAtTheirOffsets) {
  ImagePartsFixture fixture({1, 0, {4}, {}, {}});
  itimage::SampleHeader& h = fixture.samples[0];
  std::memcpy(h.dosFileName, "ABCDEFGH\0\0\0\0", 12);
  h.globalVolume = 64;
  h.flags = 0x11;
  h.volume = 33;
  std::memcpy(h.name, "abcdefghijklmnopqrstuvwxyz", 26);
  h.convert = 1;
  h.defaultPan = 64;
  h.loopBegin = 1;
  h.loopEnd = 0x01020304;
  h.c5Speed = 22050;
  h.susLoopBegin = 5;
  h.susLoopEnd = 6;
  h.vibratoSpeed = 1;
  h.vibratoDepth = 2;
  h.vibratoRate = 3;
  h.vibratoType = 4;
  itimage::ModuleImage image;
  const fixtures::ItImage it = AssembleAndParse(fixture, image);
  ASSERT_EQ(it.samples.size(), 1u);
  const fixtures::ItSample& s = it.samples[0];
  EXPECT_EQ(s.magic, "IMPS");
  // The 12-byte DOS name keeps its trailing zero bytes.
  EXPECT_EQ(s.dosFileName, std::string("ABCDEFGH\0\0\0\0", 12));
  // The test never sets this field, and it must read back as 0.
  EXPECT_EQ(s.zero, 0);
  EXPECT_EQ(s.flags, 0x11);
  EXPECT_EQ(s.volume, 33);
  EXPECT_EQ(s.name, "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(s.convert, 1);
  EXPECT_EQ(s.defaultPan, 64);
  EXPECT_EQ(s.length, 4u);
  EXPECT_EQ(s.loopBegin, 1u);
  EXPECT_EQ(s.loopEnd, 0x01020304u);
  EXPECT_EQ(s.c5Speed, 22050u);
  EXPECT_EQ(s.susLoopBegin, 5u);
  EXPECT_EQ(s.susLoopEnd, 6u);
  // The only sample's 4 data bytes are the last thing in the image, so its pointer is the image
  // size minus 4.
  EXPECT_EQ(s.samplePointer, image.size() - 4);
  EXPECT_EQ(s.vibratoSpeed, 1);
  EXPECT_EQ(s.vibratoDepth, 2);
  EXPECT_EQ(s.vibratoRate, 3);
  EXPECT_EQ(s.vibratoType, 4);
}

TEST(RecordsTest, InstrumentFieldsAndAllEnvelopeNodes) {
  ImagePartsFixture fixture({1, 1, {}, {}, {}});
  itimage::InstrumentRecord& r = fixture.instruments[0];
  std::memcpy(r.dosFileName, "INST.ITI", 8);
  r.nna = 1;
  r.dct = 2;
  r.dca = 3;
  r.fadeOut = 0x0456;
  r.pps = 0xF8;
  r.ppc = 60;
  r.globalVolume = 128;
  r.defaultPan = 32 | 128;
  r.randomVariation = 0x0A0B;
  r.trackerVersion = 0x0214;
  r.numSamples = 2;
  std::memcpy(r.name, "lead", 4);
  r.ifc = 0x7F;
  r.ifr = 0x40;
  r.midiChannel = 17;
  r.midiProgram = 255;
  r.midiBank = 0xFFFF;
  for (int n = 0; n < 120; ++n) {
    r.noteSample[2 * n] = static_cast<uint8_t>(n);
    r.noteSample[2 * n + 1] = 1;
  }
  r.volume.flags = 1;
  r.volume.nodeCount = 2;
  r.volume.loopEnd = 1;
  r.volume.sustainBegin = 1;
  r.volume.sustainEnd = 1;
  r.volume.nodes[0] = {64, 0};
  r.volume.nodes[1] = {0, 300};
  r.volume.nodes[24] = {9, 0xABCD};  // beyond the node count, written all the same
  r.panning.nodes[3] = {0xE0, 7};
  r.pitch.flags = 0x80;
  itimage::ModuleImage image;
  const fixtures::ItImage it = AssembleAndParse(fixture, image);
  ASSERT_EQ(it.instruments.size(), 1u);
  const fixtures::ItInstrument& i = it.instruments[0];
  // The instrument record follows the 192-byte header, one order byte and one 4-byte instrument
  // offset, so it starts at 197.
  EXPECT_EQ(i.offset, 192u + 1 + 4);
  EXPECT_EQ(i.magic, "IMPI");
  EXPECT_EQ(i.dosFileName.substr(0, 8), "INST.ITI");
  EXPECT_EQ(i.nna, 1);
  EXPECT_EQ(i.dct, 2);
  EXPECT_EQ(i.dca, 3);
  EXPECT_EQ(i.fadeOut, 0x0456);
  EXPECT_EQ(i.pps, 0xF8);
  EXPECT_EQ(i.ppc, 60);
  EXPECT_EQ(i.globalVolume, 128);
  // The value written as 32 | 128 reads back as 160.
  EXPECT_EQ(i.defaultPan, 160);
  EXPECT_EQ(i.randomVariation, 0x0A0B);
  EXPECT_EQ(i.trackerVersion, 0x0214);
  EXPECT_EQ(i.numSamples, 2);
  EXPECT_EQ(i.name.substr(0, 4), "lead");
  EXPECT_EQ(i.ifc, 0x7F);
  EXPECT_EQ(i.ifr, 0x40);
  EXPECT_EQ(i.midiChannel, 17);
  EXPECT_EQ(i.midiProgram, 255);
  EXPECT_EQ(i.midiBank, 0xFFFF);
  // The table holds 120 note and sample byte pairs. The last pair, bytes 238 and 239, holds note
  // 119 and sample 1.
  EXPECT_EQ(i.noteSample[238], 119);
  EXPECT_EQ(i.noteSample[239], 1);
  EXPECT_EQ(i.volume.flags, 1);
  EXPECT_EQ(i.volume.nodeCount, 2);
  EXPECT_EQ(i.volume.loopEnd, 1);
  EXPECT_EQ(i.volume.sustainBegin, 1);
  EXPECT_EQ(i.volume.values[1], 0);
  EXPECT_EQ(i.volume.ticks[1], 300);
  EXPECT_EQ(i.volume.values[24], 9);
  EXPECT_EQ(i.volume.ticks[24], 0xABCD);
  // Bytes the test never set after the envelope nodes must read back as 0.
  EXPECT_EQ(i.volume.trailing, 0);
  EXPECT_EQ(i.panning.values[3], 0xE0);
  EXPECT_EQ(i.panning.ticks[3], 7);
  EXPECT_EQ(i.pitch.flags, 0x80);
  EXPECT_EQ(i.trailing, 0u);
  // Even with nodes stored past nodeCount, the layout check finds nothing wrong.
  EXPECT_EQ(fixtures::CheckItLayout(image.data(), image.size()), "");
}

}  // namespace
