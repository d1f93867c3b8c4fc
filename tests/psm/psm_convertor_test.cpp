// psm2itConvertor end to end: result codes, the values of the image, the
// order list, and what a failed load or an export leaves behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "it_reader.h"
#include "psm2it_convertor.h"
#include "psm_writer.h"

namespace {

using fixtures::Bytes;
using fixtures::PsmSong;

// {{}} below means one empty row, and {} means no rows at all.
fixtures::PsmPattern Pattern(const std::string& id, std::vector<fixtures::PsmRow> rows) {
  fixtures::PsmPattern p;
  p.id = id;
  p.rowList = std::move(rows);
  return p;
}

// Load and LoadBytes go through a real file: BuildPsm serialises the song, WriteTempFile puts it
// on disk, and LoadFile reads it back.
class ConvertorTest : public testing::Test {
 protected:
  uint8_t Load(const PsmSong& song) { return LoadBytes(fixtures::BuildPsm(song)); }
  Bytes ImageBytes() const {
    return Bytes(convertor_->GetImage(), convertor_->GetImage() + convertor_->GetImageSize());
  }
  uint8_t LoadBytes(const Bytes& file) {
    return convertor_->LoadFile(fixtures::WriteTempFile(file, "song.psm").c_str());
  }
  // The layout check and the parse both report through EXPECT, so a malformed image fails the test
  // but still returns whatever was parsed.
  fixtures::ItImage Image() {
    fixtures::ItImage it;
    std::string error;
    EXPECT_EQ(fixtures::CheckItLayout(convertor_->GetImage(), convertor_->GetImageSize()), "");
    EXPECT_TRUE(fixtures::ParseItImage(convertor_->GetImage(), convertor_->GetImageSize(), &it,
                                       &error))
        << error;
    return it;
  }

  // The converter is large, so it lives on the heap, and each test gets a fresh one.
  std::unique_ptr<psm2itConvertor> convertor_ = std::make_unique<psm2itConvertor>();
};

TEST_F(ConvertorTest, ResultCodes) {
  // Result 1 is for a path that cannot be opened. Result 2 covers anything that opens but is not
  // an acceptable PSM: a folder, the bare magic, a wrong file tag or 32 samples.
  EXPECT_EQ(convertor_->LoadFile(fixtures::TempPath("missing.psm").c_str()), 1);
  EXPECT_EQ(convertor_->LoadFile(fixtures::TempPath("").c_str()), 2);  // a folder: no PSM in it
  EXPECT_EQ(LoadBytes({'P', 'S', 'M', ' '}), 2);
  PsmSong wrongTag;
  wrongTag.tag = fixtures::Tag("FILX");
  EXPECT_EQ(Load(wrongTag), 2);
  PsmSong tooMany;
  tooMany.samples.resize(32);
  EXPECT_EQ(Load(tooMany), 2);
  // None of the refused loads built an image, so there is still none.
  EXPECT_EQ(convertor_->GetImage(), nullptr);
  EXPECT_EQ(Load(PsmSong{}), 0);
  EXPECT_NE(convertor_->GetImage(), nullptr);
}

TEST_F(ConvertorTest, SongHeaderValues) {
  PsmSong song;
  song.title = "Orvane";
  song.channelCount = 3;
  // Pans map onto 0..63 as (pan + 128) / 4: -128 gives 0, 0 gives 32, and 127 gives 255 / 4 = 63.
  song.pans = {-128, 0, 127};  // bytes 0x80, 0x00, 0x7F
  song.speed = 5;
  song.tempo = 150;
  song.orders = {"A", "B"};
  song.patterns = {Pattern("A", {{}}), Pattern("B", {{}, {}})};
  song.samples.resize(2);
  ASSERT_EQ(Load(song), 0);
  const fixtures::ItImage it = Image();
  EXPECT_EQ(it.magic, "IMPM");
  EXPECT_EQ(it.songName, std::string("Orvane") + std::string(20, '\0'));
  EXPECT_EQ(it.highlight, 0x1004);
  // Two order entries plus the closing 255 make 3.
  EXPECT_EQ(it.ordNum, 3);
  EXPECT_EQ(it.insNum, 0);
  EXPECT_EQ(it.smpNum, 2);
  EXPECT_EQ(it.patNum, 2);
  EXPECT_EQ(it.cwtv, 0x0217);
  EXPECT_EQ(it.cmwt, 0x0200);
  EXPECT_EQ(it.flags, 1);
  EXPECT_EQ(it.special, 0);
  EXPECT_EQ(it.globalVolume, 128);
  EXPECT_EQ(it.mixVolume, 48);
  EXPECT_EQ(it.initialSpeed, 5);
  EXPECT_EQ(it.initialTempo, 150);
  EXPECT_EQ(it.separation, 128);
  EXPECT_EQ(it.pitchWheelDepth, 0);
  EXPECT_EQ(it.messageLength, 0);
  EXPECT_EQ(it.messageOffset, 0u);
  EXPECT_EQ(it.reserved, 0u);
  EXPECT_EQ(it.channelPan[0], 0);
  EXPECT_EQ(it.channelPan[1], 32);
  EXPECT_EQ(it.channelPan[2], 63);
  // Channels past the song's three are marked 255, while all 64 volumes stay 64.
  for (int c = 3; c < 64; ++c) EXPECT_EQ(it.channelPan[c], 255) << c;
  for (int c = 0; c < 64; ++c) EXPECT_EQ(it.channelVolume[c], 64) << c;
  EXPECT_EQ(it.patterns[1].rows, 2);
  EXPECT_EQ(it.patterns[1].data, (Bytes{0, 0, 0, 0}));
}

TEST_F(ConvertorTest, SongName) {
  struct Case {
    const char* label;
    std::optional<std::string> title;
    std::string name;
  };
  // The name field is 26 bytes. A missing or empty title gives "Untitled Song" followed by 13
  // zeros. A 30-character title is cut to 25 characters so that a 0 byte still ends it.
  const Case cases[] = {
      {"no TITL", std::nullopt, std::string("Untitled Song") + std::string(13, '\0')},
      {"empty TITL", std::string(), std::string("Untitled Song") + std::string(13, '\0')},
      {"30 characters", std::string("abcdefghijklmnopqrstuvwxyz1234"),
       std::string("abcdefghijklmnopqrstuvwxy") + '\0'},
  };
  for (const Case& c : cases) {
    PsmSong song;
    song.title = c.title;
    ASSERT_EQ(Load(song), 0) << c.label;
    EXPECT_EQ(Image().songName, c.name) << c.label;
  }
}

TEST_F(ConvertorTest, SampleHeaders) {
  struct Case {
    uint8_t flags, volume;
    uint8_t itFlags, itVolume;
  };
  // The expected volumes fit volume / 2 + 1 (127 gives 64, 0 gives 1, 255 gives 128). The 0x80
  // flag bit alone decides whether 0x10 joins 0x01.
  const Case cases[] = {{0x80, 127, 0x11, 64}, {0x7F, 0, 0x01, 1}, {0xFF, 255, 0x11, 128}};
  PsmSong song;
  for (const Case& c : cases) {
    fixtures::PsmSample s;
    s.flags = c.flags;
    s.volume = c.volume;
    s.fileName = "FILENAME";
    s.name = "abcdefghijklmnopqrstuvwxyzABCDEF";  // 32 letters
    s.c5Speed = 16000;
    s.loopStart = 2;
    s.loopEnd = 5;
    s.values = {1, 2, 3, 4, 5, 6};
    song.samples.push_back(s);
  }
  // A sample with no data, then a copy of the first, shows how sample data is laid out.
  song.samples.push_back(fixtures::PsmSample{});  // no data
  song.samples.push_back(song.samples[0]);
  ASSERT_EQ(Load(song), 0);
  const fixtures::ItImage it = Image();
  ASSERT_EQ(it.samples.size(), 5u);
  for (std::size_t k = 0; k < 3; ++k) {
    const fixtures::ItSample& s = it.samples[k];
    EXPECT_EQ(s.magic, "IMPS");
    EXPECT_EQ(s.dosFileName, std::string("FILENAME\0\0\0\0", 12));
    EXPECT_EQ(s.zero, 0);
    EXPECT_EQ(s.globalVolume, 64);
    EXPECT_EQ(s.flags, cases[k].itFlags) << k;
    EXPECT_EQ(s.volume, cases[k].itVolume) << k;
    // The 32-letter name keeps only 26 letters, and unlike the song name no 0 byte ends it.
    EXPECT_EQ(s.name, "abcdefghijklmnopqrstuvwxyz");  // cut, no 0 byte
    EXPECT_EQ(s.convert, 1);
    EXPECT_EQ(s.defaultPan, 64);
    EXPECT_EQ(s.length, 6u);
    EXPECT_EQ(s.loopBegin, 2u);
    EXPECT_EQ(s.loopEnd, 5u);
    EXPECT_EQ(s.c5Speed, 16000u);
    EXPECT_EQ(s.susLoopBegin, 0u);
    EXPECT_EQ(s.vibratoSpeed + s.vibratoDepth + s.vibratoRate + s.vibratoType, 0);
    EXPECT_EQ(s.data, (Bytes{1, 2, 3, 4, 5, 6}));
  }
  EXPECT_EQ(it.samples[3].length, 0u);
  EXPECT_EQ(it.samples[3].samplePointer, 0u);
  // Sample data is packed end to end. The empty sample takes no room and has pointer 0, so sample
  // 4 starts right after sample 2's six bytes.
  EXPECT_EQ(it.samples[4].samplePointer, it.samples[2].samplePointer + 6);
}

TEST_F(ConvertorTest, OrderList) {
  struct Case {
    const char* label;
    std::vector<std::string> orders;
    std::vector<fixtures::PsmPattern> patterns;
    Bytes expected;
  };
  // Orders are looked up by id and ended by 255. When two patterns share an id, the later index
  // wins. An id with no pattern stands as 254 rather than being dropped.
  const Case cases[] = {
      {"no entries", {}, {}, {255}},
      {"by id, in pattern order", {"B", "A", "B"}, {Pattern("A", {}), Pattern("B", {})},
       {1, 0, 1, 255}},
      {"the later of two patterns with one id", {"A", "C"},
       {Pattern("A", {}), Pattern("C", {}), Pattern("A", {})}, {2, 1, 255}},
      {"an id with no pattern is skipped", {"A", "Z", "A"}, {Pattern("A", {})}, {0, 254, 0, 255}},
  };
  for (const Case& c : cases) {
    PsmSong song;
    song.orders = c.orders;
    song.patterns = c.patterns;
    ASSERT_EQ(Load(song), 0) << c.label;
    const fixtures::ItImage it = Image();
    EXPECT_EQ(it.ordNum, c.expected.size()) << c.label;
    EXPECT_EQ(it.orders, c.expected) << c.label;
  }
}

TEST_F(ConvertorTest, PatternsAreConvertedIntoTheImage) {
  fixtures::PsmEvent note{.flag = 0xF0, .channel = 1, .note = 0x25, .instrument = 0,
                          .volume = 128, .effect = 21, .param = 0x44};
  fixtures::PsmEvent slide{.flag = 0x10, .channel = 0, .effect = 1, .param = 2};
  PsmSong song;
  song.orders = {"P0"};
  fixtures::PsmRow first, empty, third;
  first.events = {note};
  third.events = {slide};
  song.patterns = {Pattern("P0", {first, empty, third})};
  ASSERT_EQ(Load(song), 0);
  const fixtures::ItImage it = Image();
  std::vector<std::vector<fixtures::ItEvent>> rows;
  // The decoder is told to read 3 rows, and the empty middle row must stay as an empty row.
  ASSERT_TRUE(fixtures::DecodeItPattern(it.patterns[0].data, 3, &rows));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<fixtures::ItEvent>{{1, 15, 41, 1, 64, 8, 0x44}}));
  EXPECT_TRUE(rows[1].empty());
  EXPECT_EQ(rows[2], (std::vector<fixtures::ItEvent>{{0, 8, 0, 0, 0, 4, 0x2F}}));
}

TEST_F(ConvertorTest, OversizedPatternIsRefused) {
  fixtures::PsmPattern p;
  p.rawRowData = Bytes();
  while (p.rawRowData->size() + 3 <= 65536) p.rawRowData->insert(p.rawRowData->end(), {1, 0, 0xF0});
  PsmSong song;
  song.patterns = {p};
  EXPECT_EQ(Load(song), 2);
}

TEST_F(ConvertorTest, FailedLoadKeepsThePreviousImage) {
  PsmSong song;
  song.samples.resize(1);
  // A 500-byte sample makes the first image distinctive, so the byte comparison below shows it
  // survived.
  song.samples[0].values.assign(500, 3);
  ASSERT_EQ(Load(song), 0);
  const Bytes before(convertor_->GetImage(), convertor_->GetImage() + convertor_->GetImageSize());
  PsmSong bad;
  bad.channelCount = 40;
  // Three failures in turn: 40 channels and a file stating length 0 are refused with 2, and a
  // missing file gives 1. None of them may touch the built image.
  EXPECT_EQ(Load(bad), 2);
  EXPECT_EQ(LoadBytes({'P', 'S', 'M', ' ', 0, 0, 0, 0, 'F', 'I', 'L', 'E'}), 2);
  EXPECT_EQ(convertor_->LoadFile(fixtures::TempPath("missing.psm").c_str()), 1);
  ASSERT_EQ(convertor_->GetImageSize(), before.size());
  EXPECT_EQ(Bytes(convertor_->GetImage(), convertor_->GetImage() + before.size()), before);
}

// Nothing of a first song may remain in a later image: not its header
// values, and not its order list when the later song's list is empty.
TEST_F(ConvertorTest, ReloadGivesTheSameImageAsAFreshConverter) {
  PsmSong rich;
  rich.title = "rich";
  rich.orders = {"A", "A", "A"};
  rich.patterns = {Pattern("A", {{}})};
  rich.speed = 3;

  PsmSong noSong;
  // Without a SONG chunk, none of the rich song's speed, title or orders may carry over.
  noSong.writeSongChunk = false;
  noSong.title = "plain";
  PsmSong noEntries;
  noEntries.patterns = {Pattern("A", {{}})};
  struct Case {
    const char* label;
    PsmSong later;
  };
  const Case cases[] = {{"no SONG chunk", noSong}, {"an OPLH with no order entries", noEntries}};
  for (const Case& c : cases) {
    ASSERT_EQ(Load(rich), 0) << c.label;
    ASSERT_EQ(Load(c.later), 0) << c.label;
    const Bytes reloaded(convertor_->GetImage(),
                         convertor_->GetImage() + convertor_->GetImageSize());
    auto fresh = std::make_unique<psm2itConvertor>();
    const std::string path = fixtures::WriteTempFile(fixtures::BuildPsm(c.later), "later.psm");
    ASSERT_EQ(fresh->LoadFile(path.c_str()), 0) << c.label;
    EXPECT_EQ(reloaded, Bytes(fresh->GetImage(), fresh->GetImage() + fresh->GetImageSize()))
        << c.label;
    // Neither later song has order entries, so only the closing 255 may remain.
    EXPECT_EQ(Image().orders, Bytes{255}) << c.label;
  }
}

// Reads the whole file; a missing file reads as empty.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(ConvertorTest, Export) {
  const std::string path = fixtures::TempPath("export.it");
  // Before any load: an empty file and result 1.
  EXPECT_EQ(convertor_->ExportToFile(path.c_str()), 1);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);

  ASSERT_EQ(Load(PsmSong{}), 0);
  EXPECT_EQ(convertor_->ExportToFile(path.c_str()), 0);
  EXPECT_EQ(ReadFile(path),
            Bytes(convertor_->GetImage(), convertor_->GetImage() + convertor_->GetImageSize()));
  // A path inside a folder that does not exist cannot be opened for writing, so the result is 2.
  EXPECT_EQ(convertor_->ExportToFile(fixtures::TempPath("no/such/dir.it").c_str()), 2);
  // /dev/full opens, but writes to it fail, so this reaches the write failure rather than the open
  // failure. It is checked only where the device exists.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_EQ(convertor_->ExportToFile("/dev/full"), 2);
  }
}

// Files with several SONG chunks: the default image stays the one the last
// SONG chunk's values give, and a chosen song's image carries that song's
// values over the shared patterns and samples.
// The image with no song chosen is the one the last SONG chunk's values
// give, byte for byte as a file holding only that chunk converts.
TEST_F(ConvertorTest, DefaultImageIsTheLastSongsAsBefore) {
  const PsmSong three = fixtures::ThreeSongPsm();
  // The reference is the last song alone in its own file. The three-song file must give the same
  // bytes until another song is chosen.
  ASSERT_EQ(Load(fixtures::OnlyLastSong(three)), 0);
  const Bytes lastAlone = ImageBytes();
  EXPECT_EQ(convertor_->SongCount(), 1u);

  ASSERT_EQ(Load(three), 0);
  EXPECT_EQ(ImageBytes(), lastAlone);
  EXPECT_EQ(convertor_->SongCount(), 3u);
  EXPECT_EQ(convertor_->DefaultSong(), 3u);
  // 0 means no song is chosen, and choosing 0 later returns to the default image.
  EXPECT_EQ(convertor_->SelectedSong(), 0u);
  // Choosing song 3 gives the default bytes, because the default is that song's image.
  ASSERT_EQ(convertor_->SelectSong(3), 0);
  EXPECT_EQ(ImageBytes(), lastAlone);
  ASSERT_EQ(convertor_->SelectSong(1), 0);
  EXPECT_NE(ImageBytes(), lastAlone);
  ASSERT_EQ(convertor_->SelectSong(0), 0);
  EXPECT_EQ(ImageBytes(), lastAlone);
}

TEST_F(ConvertorTest, EachChosenSongHasItsOwnValues) {
  ASSERT_EQ(Load(fixtures::ThreeSongPsm()), 0);
  const fixtures::ItImage first = Image();
  struct Case {
    uint32_t song;
    const char* id;
    uint8_t speed, tempo;
    Bytes orders;
    Bytes pans;  // channels 0.. up to the first unused one (255)
  };
  const Case cases[] = {
      {1, "FIRST", 6, 125, {0, 1, 2, 255}, {0, 16, 48, 63, 255}},
      {2, "SECOND", 3, 150, {1, 255}, {22, 42, 255}},
      {3, "THIRD", 4, 100, {2, 0, 0, 255}, {32, 34, 37, 39, 42, 44, 255}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(convertor_->SelectSong(c.song), 0) << c.id;
    EXPECT_EQ(convertor_->SelectedSong(), c.song);
    EXPECT_EQ(convertor_->SongId(c.song), c.id);
    const fixtures::ItImage it = Image();
    EXPECT_EQ(it.initialSpeed, c.speed) << c.id;
    EXPECT_EQ(it.initialTempo, c.tempo) << c.id;
    EXPECT_EQ(it.ordNum, c.orders.size()) << c.id;
    EXPECT_EQ(it.orders, c.orders) << c.id;
    // Only the channels the song uses are compared, plus channel 63, which every song leaves
    // unused.
    EXPECT_EQ(Bytes(it.channelPan, it.channelPan + c.pans.size()), c.pans) << c.id;
    EXPECT_EQ(it.channelPan[63], 255) << c.id;
    // What the songs share stays as it is.
    EXPECT_EQ(it.songName, first.songName) << c.id;
    EXPECT_EQ(it.patNum, 3) << c.id;
    EXPECT_EQ(it.smpNum, 1) << c.id;
    ASSERT_EQ(it.patterns.size(), first.patterns.size()) << c.id;
    for (std::size_t p = 0; p < it.patterns.size(); ++p) {
      EXPECT_EQ(it.patterns[p].rows, first.patterns[p].rows) << c.id;
      EXPECT_EQ(it.patterns[p].data, first.patterns[p].data) << c.id;
    }
    EXPECT_EQ(it.samples[0].data, first.samples[0].data) << c.id;
  }
}

TEST_F(ConvertorTest, NoSuchSongKeepsTheImage) {
  // With nothing loaded there are no songs, so even 0 is refused with 3.
  EXPECT_EQ(convertor_->SelectSong(0), 3);  // nothing loaded yet
  ASSERT_EQ(Load(fixtures::ThreeSongPsm()), 0);
  ASSERT_EQ(convertor_->SelectSong(2), 0);
  const Bytes second = ImageBytes();
  // An out-of-range choice returns 3 and leaves the image and the chosen song unchanged. SongId
  // gives "" for 0 or for any id past the count.
  EXPECT_EQ(convertor_->SelectSong(4), 3);
  EXPECT_EQ(convertor_->SongId(4), "");
  EXPECT_EQ(convertor_->SongId(0), "");
  EXPECT_EQ(ImageBytes(), second);
  EXPECT_EQ(convertor_->SelectedSong(), 2u);

  // A failed load overwrote the model: no song can be chosen from it, and
  // the image stays the one that was built.
  PsmSong bad;
  bad.channelCount = 40;
  // The refused load clears the song list, yet the image and SelectedSong still show song 2 of the
  // earlier file.
  ASSERT_EQ(Load(bad), 2);
  EXPECT_EQ(convertor_->SongCount(), 0u);
  EXPECT_EQ(convertor_->SelectSong(1), 3);
  EXPECT_EQ(convertor_->SelectSong(0), 3);
  EXPECT_EQ(ImageBytes(), second);
  EXPECT_EQ(convertor_->SelectedSong(), 2u);

  // A file without SONG chunks has no songs, only its default image.
  PsmSong none;
  none.writeSongChunk = false;
  none.title = "no songs";
  ASSERT_EQ(Load(none), 0);
  EXPECT_EQ(convertor_->SongCount(), 0u);
  EXPECT_EQ(convertor_->DefaultSong(), 0u);
  EXPECT_EQ(convertor_->SelectedSong(), 0u);
  EXPECT_EQ(convertor_->SelectSong(1), 3);
  // With no songs, 0 is still accepted, because it picks the default image, which is the only one.
  EXPECT_EQ(convertor_->SelectSong(0), 0);
}


}  // namespace
