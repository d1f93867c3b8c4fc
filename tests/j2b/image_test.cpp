// The IT song header of a J2B song, the layout and size rule of the whole
// image, and ExportToFile.

#include <fstream>
#include <iterator>

#include "it_reader.h"
#include "j2b_test_support.h"

namespace {

using fixtures::j2b::BodyBuilder;
using fixtures::j2b::Bytes;
using fixtures::j2b::InstrumentDesc;
using fixtures::j2b::SongDesc;
using fixtures::j2b::Variant;

// Checks the IT image a converter builds: the song header of a J2B song, how a long name is cut,
// the total size rule, and the result codes of ExportToFile. Parse runs the fixture parser and the
// layout checker over the image, fails the test on a parse error or any layout message, and
// returns the parsed fields. LayoutAndSizeRule works out the image length from the counts of
// orders, instruments, samples and patterns, plus the pattern and sample data. Any change to block
// sizes or their order must therefore match that sum.
fixtures::ItImage Parse(const j2b2itConvertor& convertor) {
  fixtures::ItImage image;
  std::string error;
  EXPECT_TRUE(fixtures::ParseItImage(convertor.GetImage(), convertor.GetImageSize(), &image, &error))
      << error;
  EXPECT_EQ(fixtures::CheckItLayout(convertor.GetImage(), convertor.GetImageSize()), "");
  return image;
}

// Reads the whole file as bytes. A path that cannot be opened gives an empty result.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(J2bImage, SongHeader) {
  SongDesc song;
  song.name = "Tune";
  song.channels = 4;
  song.pans = {0, 64, 128, 255};
  song.speed = 4;
  song.tempo = 150;
  song.globalVolume = 90;
  auto convertor = j2btest::NewConvertor();
  // The orders name pattern 2, and patNum comes out as 3, the highest pattern index plus one.
  ASSERT_EQ(j2btest::LoadBody(*convertor, BodyBuilder().Song(song).Orders({0, 2, 1}).Build()), 0);
  const fixtures::ItImage image = Parse(*convertor);
  EXPECT_EQ(image.magic, "IMPM");
  // The 26-byte name field is padded with zeros: "Tune" followed by 22 zero bytes.
  EXPECT_EQ(image.songName, std::string("Tune") + std::string(22, '\0'));
  EXPECT_EQ(image.highlight, 0x1004);
  // ordNum counts the closing 255 appended after the three orders.
  EXPECT_EQ(image.ordNum, 4);
  EXPECT_EQ(image.orders, (Bytes{0, 2, 1, 255}));
  EXPECT_EQ(image.patNum, 3);
  // There is no INST chunk, yet the image still holds one default instrument and one default
  // sample.
  EXPECT_EQ(image.insNum, 1);
  EXPECT_EQ(image.smpNum, 1);
  EXPECT_EQ(image.cwtv, 0x0217);
  EXPECT_EQ(image.cmwt, 0x0200);
  EXPECT_EQ(image.flags, 5);
  EXPECT_EQ(image.special, 0);
  EXPECT_EQ(image.globalVolume, 90);
  EXPECT_EQ(image.mixVolume, 48);
  EXPECT_EQ(image.initialSpeed, 4);
  EXPECT_EQ(image.initialTempo, 150);
  EXPECT_EQ(image.separation, 128);
  EXPECT_EQ(image.pitchWheelDepth, 0);
  EXPECT_EQ(image.messageLength, 0);
  EXPECT_EQ(image.messageOffset, 0u);
  // Source pans are halved: 64 becomes 32, 128 becomes 64 and 255 becomes 127. Channels past
  // song.channels get 255, and every channel's volume is 64.
  const uint8_t pans[] = {0, 32, 64, 127};
  for (int c = 0; c < 64; ++c) {
    EXPECT_EQ(image.channelPan[c], c < 4 ? pans[c] : 255) << c;
    EXPECT_EQ(image.channelVolume[c], 64) << c;
  }
  // Patterns follow in index order, each an empty 8-byte block here.
  ASSERT_EQ(image.patterns.size(), 3u);
  // With no PATT chunks each pattern has packedLength 0, so its block is just the 8-byte header
  // counted in the size rule.
  for (const auto& pattern : image.patterns) EXPECT_EQ(pattern.packedLength, 0);
}

TEST(J2bImage, LongSongNameIsCutWithoutTerminator) {
  SongDesc song;
  song.name = std::string(64, 'x');
  auto convertor = j2btest::NewConvertor();
  ASSERT_EQ(j2btest::LoadBody(*convertor, BodyBuilder().Song(song).Build()), 0);
  // A 64-character name keeps only its first 26 bytes, with no zero after them.
  EXPECT_EQ(Parse(*convertor).songName, std::string(26, 'x'));
}

// A song with a bit of everything: the layout rules hold and the length is
// the size rule's.
TEST(J2bImage, LayoutAndSizeRule) {
  for (Variant variant : {Variant::kAmff, Variant::kAm}) {
    BodyBuilder builder(variant);
    builder.VariantTag(variant).Song({}).Orders({0, 5});
    for (uint8_t index : {0, 1, 7}) {
      InstrumentDesc instrument;
      instrument.index = index;
      // Flag 4 marks instrument 1's sample as 16-bit, so its 110 bytes give the length 55 checked
      // below.
      instrument.sample->flags = index == 1 ? 4 : 0;
      instrument.sample->data = Bytes(100 + index * 10, index);
      builder.Instrument(instrument);
    }
    fixtures::j2b::Event event;
    event.note = 49;
    event.instrument = 2;
    // Pattern 5 gets row byte 1 and two packed rows; pattern 0 gets row byte 0 and a single zero
    // byte. The orders name pattern 5, so patNum is 6, and patterns 1 to 4 stay empty.
    builder.Pattern(5, 1, fixtures::j2b::PackRows({{event}, {}})).Pattern(0, 0, Bytes{0});
    auto convertor = j2btest::NewConvertor();
    ASSERT_EQ(j2btest::LoadBody(*convertor, builder.Build()), 0);
    const fixtures::ItImage image = Parse(*convertor);
    // Instrument indices 0, 1 and 7 make 8 slots. The unnamed slots are filled with defaults.
    EXPECT_EQ(image.insNum, 8);
    EXPECT_EQ(image.smpNum, 8);
    EXPECT_EQ(image.patNum, 6);
    // The sum is: a 192-byte header; 3 order bytes (0, 5, 255); a 4-byte offset for each of the 8
    // instruments, 8 samples and 6 patterns; then 554 bytes per instrument and 80 per sample
    // header. That makes 5355 bytes before the pattern blocks and the sample data.
    uint64_t size = 192 + 3 + 4 * (8 + 8 + 6) + 554 * 8 + 80 * 8;
    for (const auto& pattern : image.patterns) size += 8 + pattern.packedLength;
    // Sample data for indices 0, 1 and 7: 100, 110 and 170 bytes.
    size += 100 + 110 + 170;
    EXPECT_EQ(convertor->GetImageSize(), size);
    EXPECT_EQ(image.samples[1].length, 55u);
    EXPECT_EQ(image.samples[1].data, Bytes(110, 1));
    EXPECT_EQ(image.patterns[1].packedLength, 0);
    EXPECT_EQ(image.patterns[5].rows, 2);
    EXPECT_EQ(image.instruments[3].globalVolume, 0);  // a default slot
  }
}

TEST(J2bImage, ExportResults) {
  auto convertor = j2btest::NewConvertor();
  j2btest::TempFile out("export.it");
  out.Write(Bytes{1, 2, 3});
  // Before any load, ExportToFile returns 1, and the 3 bytes written earlier are gone.
  EXPECT_EQ(convertor->ExportToFile(out.c_str()), 1);
  EXPECT_TRUE(ReadFile(out.path()).empty());
  // A path that cannot be opened gives 2 even though there is no image yet.
  EXPECT_EQ(convertor->ExportToFile("/nonexistent-folder/out.it"), 2);

  ASSERT_EQ(j2btest::LoadBody(*convertor, BodyBuilder().Orders({0}).Build()), 0);
  // After a good load, ExportToFile returns 0 and writes exactly the image.
  EXPECT_EQ(convertor->ExportToFile(out.c_str()), 0);
  const Bytes written = ReadFile(out.path());
  ASSERT_EQ(written.size(), convertor->GetImageSize());
  EXPECT_TRUE(std::equal(written.begin(), written.end(), convertor->GetImage()));
  EXPECT_EQ(convertor->ExportToFile("/nonexistent-folder/out.it"), 2);
  // A write that cannot complete is reported, not taken for success.
  if (std::ifstream("/dev/full").good()) {
    EXPECT_EQ(convertor->ExportToFile("/dev/full"), 2);
  }
}

}  // namespace
