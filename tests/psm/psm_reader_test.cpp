// The chunk walk: header check, the rescan of unknown ids, SONG and its
// sub-chunks, the list of songs, capacities, cut-off files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "psm_reader.h"
#include "psm_writer.h"

namespace {

using fixtures::Bytes;
using fixtures::PsmBuilder;
using fixtures::PsmSong;

// The bytes carry no terminator, so a TITL body built from "found" is five bytes long.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// An unknown chunk head followed by filler up to the next 9-byte step.
Bytes Unknown(const char* id = "JUNK") {
  Bytes out = Text(id);
  // Four id bytes and five zero bytes make 9 in all. The reader steps 9 bytes on from an unknown
  // head, so whatever follows lands on that step.
  out.resize(9, 0);
  return out;
}

// song_ lasts for the whole test and every Read loads into it, so a later case would see the
// earlier load's values unless the reader clears the song first.
class ReaderTest : public testing::Test {
 protected:
  psm::ReadResult Read(const Bytes& file) { return psm::ReadSong(file, *song_); }
  const psm::SongInfo& Info() const { return song_->info; }
  const psm::SongSettings& Settings() const { return song_->info.settings; }
  // Song k, from 1, as listed.
  const psm::SongSettings& Listed(std::size_t k) const { return song_->songs[k - 1]; }
  std::string Title() const { return Info().title; }

  std::unique_ptr<psm::Song> song_ = std::make_unique<psm::Song>();
};

TEST_F(ReaderTest, HeaderCheck) {
  struct Case {
    const char* label;
    Bytes file;
    psm::ReadResult expected;
  };
  const Bytes good = PsmBuilder().Header().Chunk("TITL", Text("x")).Finish();
  // Only the length field separates a refused 0 from an accepted 4 with no chunks. An 11-byte file
  // is one byte short of the 12-byte header.
  const Case cases[] = {
      {"good", good, psm::ReadResult::kOk},
      {"wrong magic", PsmBuilder().Header(fixtures::Tag("PSM!")).Finish(), psm::ReadResult::kNotPsm},
      {"wrong tag", PsmBuilder().Header(fixtures::Tag("PSM "), fixtures::Tag("FILF")).Finish(),
       psm::ReadResult::kNotPsm},
      {"file length 0", PsmBuilder().Header().Finish(0), psm::ReadResult::kNotPsm},
      {"header cut short", Bytes(good.begin(), good.begin() + 11), psm::ReadResult::kNotPsm},
      {"empty file", {}, psm::ReadResult::kNotPsm},
      {"header and nothing else", PsmBuilder().Header().Finish(4), psm::ReadResult::kOk},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.file), c.expected) << c.label;
}

// The header's length counts from byte 12, so the file ends at length + 12. A chunk head is read
// when it starts before that end, even if its body runs past it.
TEST_F(ReaderTest, NoChunkHeadIsReadAtOrAfterTheFileLength) {
  const Bytes first = PsmBuilder().Header().Chunk("TITL", Text("first")).Finish();
  PsmBuilder b;
  b.Header().Chunk("TITL", Text("first")).Chunk("TITL", Text("second"));
  // The second head starts exactly at file length + 12.
  EXPECT_EQ(Read(b.Finish(uint32_t(first.size() - 12))), psm::ReadResult::kOk);
  // With the end placed at the second head's offset, that head is never read and the first title
  // stays.
  EXPECT_EQ(Title(), "first");
  // One byte more and it is read.
  EXPECT_EQ(Read(b.Finish(uint32_t(first.size() - 11))), psm::ReadResult::kOk);
  EXPECT_EQ(Title(), "second");
}

TEST_F(ReaderTest, UnknownIdsAreRescannedNineBytesOn) {
  struct Case {
    const char* label;
    Bytes before;
    std::string title;
  };
  // An unknown chunk's own length is ignored: a TITL placed right after its
  // body is not found, one placed 9 bytes after its head is.
  Bytes skippedByLength = Text("JUNK");
  fixtures::Put32(skippedByLength, 4);
  skippedByLength.insert(skippedByLength.end(), {'a', 'b', 'c', 'd'});
  // One stray byte moves TITL off every 9-byte step. Nine zero bytes are read as one unknown id,
  // which leaves TITL on the step.
  const Case cases[] = {
      {"one unknown id", Unknown(), "found"},
      {"two unknown ids in a row", [] {
         Bytes b = Unknown();
         Bytes c = Unknown("XXXX");
         b.insert(b.end(), c.begin(), c.end());
         return b;
       }(), "found"},
      {"a stray byte", {0}, ""},
      {"nine stray bytes", Bytes(9, 0), "found"},
      {"not skipped by its length", skippedByLength, ""},
  };
  for (const Case& c : cases) {
    const Bytes file = PsmBuilder().Header().Raw(c.before).Chunk("TITL", Text("found")).Finish();
    EXPECT_EQ(Read(file), psm::ReadResult::kOk) << c.label;
    EXPECT_EQ(Title(), c.title) << c.label;
  }
}

TEST_F(ReaderTest, UnknownSubChunksInsideSongAreRescannedToo) {
  PsmSong song;
  song.speed = 9;
  // One unknown 9-byte head before OPLH inside SONG is stepped over, so the speed set in OPLH is
  // still read.
  song.songSubChunksBefore = Unknown();
  ASSERT_EQ(Read(fixtures::BuildPsm(song)), psm::ReadResult::kOk);
  EXPECT_EQ(Settings().initialSpeed, 9);
  song.songSubChunksBefore = {1, 2, 3};  // OPLH no longer on a 9-byte step
  ASSERT_EQ(Read(fixtures::BuildPsm(song)), psm::ReadResult::kOk);
  // OPLH is never seen, so the speed keeps the 0 the load started from.
  EXPECT_EQ(Settings().initialSpeed, 0);
}

TEST_F(ReaderTest, SongFieldsChannelRecordsAndOrders) {
  PsmSong song;
  song.channelCount = 3;
  song.pans = {-128, 0, 127};
  song.speed = 5;
  song.tempo = 140;
  song.orders = {"P0", "P1", "P0"};
  song.date = "1996-01-01";
  ASSERT_EQ(Read(fixtures::BuildPsm(song)), psm::ReadResult::kOk);
  EXPECT_EQ(Settings().channelCount, 3);
  EXPECT_EQ(Settings().channels[0].pan, -128);
  EXPECT_EQ(Settings().channels[2].pan, 127);
  EXPECT_EQ(Settings().channels[2].number, 2);
  EXPECT_EQ(Settings().initialSpeed, 5);
  EXPECT_EQ(Settings().initialTempo, 140);
  ASSERT_EQ(Settings().orderCount, 3);
  EXPECT_EQ(Settings().orders[1].patternId, fixtures::Tag("P1"));
  EXPECT_STREQ(Info().date, "1996-01-01");
}

TEST_F(ReaderTest, OneChannelReadsNoRecordButCountsOne) {
  PsmSong song;
  song.channelCount = 1;
  song.speed = 4;
  song.orders = {"P0", "P1"};
  ASSERT_EQ(Read(fixtures::BuildPsm(song)), psm::ReadResult::kOk);
  EXPECT_EQ(Settings().initialSpeed, 4);  // read right after the 10-byte head
  EXPECT_EQ(Settings().orderCount, 2);    // the count still subtracted 4 bytes
}

// Each OPLH's order list replaces the one before it, also when it is empty.
TEST_F(ReaderTest, ALaterOplhReplacesTheOrderList) {
  PsmSong first;
  first.orders = {"P0", "P1", "P2"};
  // An OPLH sub-chunk with three orders is built by hand as id, 32-bit length and body. It goes
  // before the fixture's own OPLH.
  Bytes earlier;
  fixtures::Put32(earlier, fixtures::Tag("OPLH"));
  const Bytes earlierBody = fixtures::OplhBody(first);
  fixtures::Put32(earlier, uint32_t(earlierBody.size()));
  earlier.insert(earlier.end(), earlierBody.begin(), earlierBody.end());

  struct Case {
    const char* label;
    std::vector<std::string> laterOrders;
  };
  const Case cases[] = {{"later OPLH with no entries", {}}, {"later OPLH with one entry", {"P9"}}};
  for (const Case& c : cases) {
    PsmSong song;
    song.songSubChunksBefore = earlier;
    song.orders = c.laterOrders;
    ASSERT_EQ(Read(fixtures::BuildPsm(song)), psm::ReadResult::kOk) << c.label;
    // The count equals the later list's, even when that is 0, so none of the three earlier entries
    // are kept or appended.
    ASSERT_EQ(Settings().orderCount, c.laterOrders.size()) << c.label;
    if (!c.laterOrders.empty()) {
      EXPECT_EQ(Settings().orders[0].patternId, fixtures::Tag("P9")) << c.label;
    }
  }
}

TEST_F(ReaderTest, ByteC1EndsTheChannelRecords) {
  PsmSong song;
  song.channelCount = 4;
  song.speed = 7;
  song.orders = {"P0"};
  // One 4-byte record, channel 0 with pan 0x40, is followed by 0xC1, which ends the records
  // although channelCount is 4. The speed and the single order are still read correctly.
  song.rawChannelRecords = Bytes{0, 0x40, 0, 0, 0xC1, 0xEE, 0xEE};
  ASSERT_EQ(Read(fixtures::BuildPsm(song)), psm::ReadResult::kOk);
  EXPECT_EQ(Settings().channels[0].pan, 0x40);
  EXPECT_EQ(Settings().initialSpeed, 7);
  EXPECT_EQ(Settings().orderCount, 1);
}

TEST_F(ReaderTest, ChannelRecordsWithNoEndStopAtTheEndOfTheSubChunk) {
  PsmSong song;
  song.channelCount = 0;  // no record can be "the last channel's"
  song.speed = 3;
  song.rawChannelRecords = Bytes{0, 0, 0, 0, 1, 9, 0, 0};
  // The OPLH length covers only its 10-byte head and the 8 record bytes. The records therefore end
  // with the sub-chunk, and the order count derived from that length is 0.
  song.oplhLengthField = 10 + 8;
  ASSERT_EQ(Read(fixtures::BuildPsm(song)), psm::ReadResult::kOk);
  EXPECT_EQ(Settings().channels[1].number, 1);
  EXPECT_EQ(Settings().channels[1].pan, 9);
  EXPECT_EQ(Settings().initialSpeed, 3);
  EXPECT_EQ(Settings().orderCount, 0);
}

TEST_F(ReaderTest, SamplesDecodeTheirDeltas) {
  PsmSong song;
  fixtures::PsmSample s;
  s.values = {10, 15, 9};
  const Bytes deltas = fixtures::DsmpBody(s);
  // The fixture stores the three values as the deltas 10, 5 and 250, which the reader must sum
  // back to 10, 15 and 9.
  ASSERT_EQ(Bytes(deltas.end() - 3, deltas.end()), (Bytes{10, 5, 250}));
  // The second sample has no data, yet its flags, rate, loop points and volume are still expected
  // back.
  song.samples = {s, fixtures::PsmSample{}};  // the second has length 0
  song.samples[1].flags = 0x80;
  song.samples[1].c5Speed = 44100;
  song.samples[1].loopStart = 1;
  song.samples[1].loopEnd = 2;
  song.samples[1].volume = 99;
  ASSERT_EQ(Read(fixtures::BuildPsm(song)), psm::ReadResult::kOk);
  ASSERT_EQ(Info().sampleCount, 2);
  EXPECT_EQ(song_->samples[0].length, 3u);
  EXPECT_EQ(Bytes(song_->sampleData[0], song_->sampleData[0] + 3), (Bytes{10, 15, 9}));
  const psm::SampleRecord& empty = song_->samples[1];
  EXPECT_EQ(empty.length, 0u);
  EXPECT_EQ(empty.flags, 0x80);
  EXPECT_EQ(empty.c5Speed, 44100u);
  EXPECT_EQ(empty.loopStart, 1u);
  EXPECT_EQ(empty.loopEnd, 2u);
  EXPECT_EQ(empty.volume, 99);
}

TEST_F(ReaderTest, NoPatternsAndNoSongGiveEmptyCounts) {
  // A file that holds only TITL leaves every count at zero.
  ASSERT_EQ(Read(PsmBuilder().Header().Chunk("TITL", Text("t")).Finish()), psm::ReadResult::kOk);
  EXPECT_EQ(Info().patternCount, 0);
  EXPECT_EQ(Info().sampleCount, 0);
  EXPECT_EQ(Settings().orderCount, 0);
}

TEST_F(ReaderTest, ALoadStartsFromAClearedSong) {
  PsmSong full;
  full.title = "first";
  full.orders = {"P0", "P0"};
  full.speed = 3;
  ASSERT_EQ(Read(fixtures::BuildPsm(full)), psm::ReadResult::kOk);
  ASSERT_EQ(Settings().orderCount, 2);
  // The second file holds only an SDFT chunk, so any title, order, speed or channel value left
  // afterwards would have come from the first load.
  ASSERT_EQ(Read(PsmBuilder().Header().Chunk("SDFT", Text("x")).Finish()), psm::ReadResult::kOk);
  EXPECT_EQ(Title(), "");
  EXPECT_EQ(Settings().orderCount, 0);
  EXPECT_EQ(Settings().initialSpeed, 0);
  EXPECT_EQ(Settings().channelCount, 0);
}

// Each case goes one over a capacity that would change the music.
TEST_F(ReaderTest, CapacityOverrunsAreRefused) {
  struct Case {
    const char* label;
    PsmSong song;
  };
  // with starts from a default PsmSong and applies one change to it.
  auto with = [](auto change) {
    PsmSong s;
    change(s);
    return s;
  };
  fixtures::PsmPattern empty;
  // Each limit sits one past a value that ExactCapacitiesAreAccepted loads: 31 samples, 65,536
  // sample bytes, 200 patterns, 65,536 row bytes, 255 orders, 32 channels and channel number 31.
  const Case cases[] = {
      {"32 samples", with([](PsmSong& s) { s.samples.resize(32); })},
      {"sample of 65,537 bytes",
       with([](PsmSong& s) {
         s.samples.resize(1);
         // The length field claims 65,537 bytes, one past the 65,536 that are accepted.
         s.samples[0].lengthField = 65537;
       })},
      {"201 patterns", with([&](PsmSong& s) { s.patterns.assign(201, empty); })},
      {"pattern of 65,537 row bytes", with([](PsmSong& s) {
         fixtures::PsmPattern p;
         p.rawRowData = Bytes(65537, 0);
         s.patterns = {p};
       })},
      {"pattern length below its head", with([](PsmSong& s) {
         fixtures::PsmPattern p;
         p.lengthField = 9;
         s.patterns = {p};
       })},
      {"256 order entries", with([](PsmSong& s) { s.orders.assign(256, "P0"); })},
      {"channel count 33", with([](PsmSong& s) { s.channelCount = 33; })},
      {"channel number 32", with([](PsmSong& s) {
         s.channelCount = 2;
         // The first byte of a record is its channel number, and 32 is one past 31, the highest
         // number that loads.
         s.rawChannelRecords = Bytes{32, 0, 0, 0, 1, 0, 0, 0};
       })},
      {"order count wraps below the fixed fields",
       with([](PsmSong& s) { s.oplhLengthField = 10; })},
  };
  // The last case sets the OPLH length to 10, which leaves nothing for the fixed fields. The order
  // count derived from it must come back as kOverCapacity rather than wrap to a huge count.
  for (const Case& c : cases) {
    EXPECT_EQ(Read(fixtures::BuildPsm(c.song)), psm::ReadResult::kOverCapacity) << c.label;
  }
}

TEST_F(ReaderTest, ExactCapacitiesAreAccepted) {
  PsmSong song;
  song.channelCount = 32;
  song.orders.assign(255, "P0");
  song.samples.resize(31);
  song.samples[30].values.assign(65536, 1);
  fixtures::PsmPattern big;
  big.rawRowData = Bytes(65536, 0);
  // Every even byte becomes 2, so the 65,536 bytes read as 32,768 row words of W = 2, each an
  // empty row.
  for (std::size_t i = 0; i + 1 < 65536; i += 2) big.rawRowData->at(i) = 2;
  song.patterns.assign(200, fixtures::PsmPattern{});
  song.patterns[199] = big;
  ASSERT_EQ(Read(fixtures::BuildPsm(song)), psm::ReadResult::kOk);
  EXPECT_EQ(Settings().orderCount, 255);
  EXPECT_EQ(Info().sampleCount, 31);
  EXPECT_EQ(song_->samples[30].length, 65536u);
  EXPECT_EQ(Info().patternCount, 200);
  EXPECT_EQ(song_->patterns[199].dataSize, 65536u);
  EXPECT_EQ(Settings().channels[31].number, 31);
}

TEST_F(ReaderTest, TextsAndUnusedFieldsAreCutAtCapacity) {
  Bytes patt;
  // The PATT body is a 32-bit 2004 followed by 2000 bytes of 0xAB. Only index 1023 is checked, so
  // at least 1,024 bytes must be kept.
  fixtures::Put32(patt, 2000 + 4);
  patt.resize(patt.size() + 2000, 0xAB);
  Bytes dsam;
  fixtures::Put32(dsam, 4 + 40 * 14);
  // There are 40 DSAM records of 14 bytes each: 8 bytes of text, a 32-bit value equal to the
  // record index, then 16 zero bits.
  for (int r = 0; r < 40; ++r) {
    fixtures::PutText(dsam, "rec" + std::to_string(r), 8);
    fixtures::Put32(dsam, uint32_t(r));
    fixtures::Put16(dsam, 0);
  }
  Bytes subs;
  // Each sub-chunk is written as id, 32-bit length and body, and all three go into SONG before its
  // OPLH.
  for (auto [id, body] : {std::pair{"DATE", Bytes(300, 'd')}, std::pair{"PATT", patt},
                          std::pair{"DSAM", dsam}}) {
    fixtures::Put32(subs, fixtures::Tag(id));
    fixtures::Put32(subs, uint32_t(body.size()));
    subs.insert(subs.end(), body.begin(), body.end());
  }
  PsmSong song;
  song.title = std::string(300, 't');
  song.sdft = std::string(300, 's');
  song.songSubChunksBefore = subs;
  song.speed = 8;
  ASSERT_EQ(Read(fixtures::BuildPsm(song)), psm::ReadResult::kOk);
  // The 300-character title comes back as 255 characters, while SDFT and DATE fill all 256 bytes
  // with no room for a terminator.
  EXPECT_EQ(Title(), std::string(255, 't'));
  EXPECT_EQ(std::string(Info().sdft, 256), std::string(256, 's'));
  EXPECT_EQ(std::string(Info().date, 256), std::string(256, 'd'));
  EXPECT_EQ(Info().pattData[1023], 0xAB);
  EXPECT_EQ(Info().dsam[30].value, 30u);
  EXPECT_EQ(Settings().initialSpeed, 8);  // the walk went on past all of them
}

TEST_F(ReaderTest, EmptyTitleChunkLeavesNoTitle) {
  ASSERT_EQ(Read(PsmBuilder().Header().Chunk("TITL", {}).Finish()), psm::ReadResult::kOk);
  EXPECT_EQ(Title(), "");
}

// A file cut short keeps what came before the cut.
TEST_F(ReaderTest, CutOffFilesKeepWhatWasRead) {
  PsmSong song;
  song.title = "kept";
  song.orders = {"P0"};
  fixtures::PsmSample s;
  s.values.assign(100, 7);
  song.samples = {s};
  fixtures::PsmPattern p;
  p.rowList.resize(4);
  song.patterns = {p};
  const Bytes whole = fixtures::BuildPsm(song);
  // The pattern chunk ends the file: 8 bytes of chunk head, 10 bytes of pattern fields and four
  // 2-byte rows, so this is the offset of its chunk head.
  const std::size_t pbodHead = whole.size() - (8 + 10 + 8);
  // The sample's 100 data bytes end right where the pattern chunk begins.
  const std::size_t sampleData = pbodHead - 100;

  struct Case {
    const char* label;
    std::size_t keep;
    uint16_t patterns, samples;
    uint32_t sampleLength;
  };
  // A cut inside the pattern's rows keeps the pattern, and a cut in its head or chunk head drops
  // it. A cut in the sample data keeps the 40 bytes read, and a cut in the sample fields drops the
  // sample.
  const Case cases[] = {
      {"whole file", whole.size(), 1, 1, 100},
      {"inside the pattern's rows", whole.size() - 3, 1, 1, 100},
      {"inside the pattern's head", pbodHead + 12, 0, 1, 100},
      {"inside a chunk head", pbodHead + 5, 0, 1, 100},
      {"inside the sample data", sampleData + 40, 0, 1, 40},
      {"inside the sample fields", sampleData - 50, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The header still claims the whole length.
    const Bytes cut(whole.begin(), whole.begin() + long(c.keep));
    ASSERT_EQ(Read(cut), psm::ReadResult::kOk) << c.label;
    EXPECT_EQ(Title(), "kept") << c.label;
    EXPECT_EQ(Settings().orderCount, 1) << c.label;
    EXPECT_EQ(Info().patternCount, c.patterns) << c.label;
    EXPECT_EQ(Info().sampleCount, c.samples) << c.label;
    if (c.samples > 0) {
      EXPECT_EQ(song_->samples[0].length, c.sampleLength) << c.label;
    }
    if (c.patterns > 0) {
      // A pattern kept from a cut file holds no more than its 8 row bytes.
      EXPECT_LE(song_->patterns[0].dataSize, 8u) << c.label;
    }
  }
}

TEST_F(ReaderTest, LengthsNearTheTopOfThe32BitRangeDoNotWrapTheWalk) {
  // In 32 bits, 8 + 0xFFFFFFF8 would bring the walk back to this same chunk.
  Bytes file = PsmBuilder().Header().Chunk(fixtures::Tag("TITL"), Text("t"), 0xFFFFFFF8u)
                   .Finish(0xFFFFFFFFu);
  EXPECT_EQ(Read(file), psm::ReadResult::kOk);
  EXPECT_EQ(Title(), "t");
  // A long run of unknown bytes under a huge file length ends at the end of the file.
  file = PsmBuilder().Header().Raw(Bytes(5000, 0x55)).Finish(0xFFFFFFF0u);
  EXPECT_EQ(Read(file), psm::ReadResult::kOk);
}

// Files of several SONG chunks: each is listed with the settings it leaves
// in force.
std::string IdText(const uint8_t* id) {
  // Ids are 8 bytes. The text stops at the first zero byte, or keeps all 8 if there is none.
  std::string text(reinterpret_cast<const char*>(id), 8);
  return text.substr(0, text.find('\0'));
}

// A SONG body of its three fields and nothing else: no OPLH sets anything.
Bytes BareSongBody(const std::string& id, uint8_t channels) {
  // The body is 8 id bytes, a 16-bit zero and the channel count byte.
  Bytes body;
  fixtures::PutText(body, id, 8);
  fixtures::Put16(body, 0);
  body.push_back(channels);
  return body;
}

TEST_F(ReaderTest, EachSongChunkIsListedInFileOrder) {
  // The fixture's three SONG chunks are expected in file order with the values below.
  ASSERT_EQ(Read(fixtures::BuildPsm(fixtures::ThreeSongPsm())), psm::ReadResult::kOk);
  ASSERT_EQ(Info().songChunkCount, 3u);
  struct Case {
    const char* id;
    uint8_t channels, speed, tempo;
    uint16_t orders;
    int8_t lastPan;
  };
  const Case cases[] = {{"FIRST", 4, 6, 125, 3, 127},
                        {"SECOND", 2, 3, 150, 1, 40},
                        {"THIRD", 6, 4, 100, 3, 50}};
  for (std::size_t k = 1; k <= 3; ++k) {
    const Case& c = cases[k - 1];
    const psm::SongSettings& s = Listed(k);
    EXPECT_EQ(IdText(s.songId), c.id);
    EXPECT_EQ(s.channelCount, c.channels) << c.id;
    EXPECT_EQ(s.channels[c.channels - 1].pan, c.lastPan) << c.id;
    EXPECT_EQ(s.initialSpeed, c.speed) << c.id;
    EXPECT_EQ(s.initialTempo, c.tempo) << c.id;
    EXPECT_EQ(s.orderCount, c.orders) << c.id;
  }
  EXPECT_EQ(Listed(3).orders[0].patternId, fixtures::Tag("C"));
  // The settings in force after the walk are the last song's.
  EXPECT_EQ(std::memcmp(&Info().settings, &Listed(3), sizeof(psm::SongSettings)), 0);
}

// A SONG chunk sets only what it holds: with no OPLH, the song keeps the
// speed, tempo and orders of the chunk before it, under its own id.
TEST_F(ReaderTest, ASongWithoutOplhKeepsTheEarlierValues) {
  PsmSong first;
  first.speed = 5;
  first.orders = {"P0", "P1"};
  const Bytes file = fixtures::PsmBuilder()
                         .Header()
                         .Chunk("SONG", fixtures::SongBody(first))
                         .Chunk("SONG", BareSongBody("BARE", 2))
                         .Finish();
  ASSERT_EQ(Read(file), psm::ReadResult::kOk);
  ASSERT_EQ(Info().songChunkCount, 2u);
  EXPECT_EQ(IdText(Listed(2).songId), "BARE");
  EXPECT_EQ(Listed(2).channelCount, 2);
  // Speed 5 and the two orders come from the first chunk and stay in force because BARE holds no
  // OPLH.
  EXPECT_EQ(Listed(2).initialSpeed, 5);
  EXPECT_EQ(Listed(2).orderCount, 2);
}

TEST_F(ReaderTest, ListEdges) {
  struct Case {
    const char* label;
    Bytes file;
    uint32_t chunks;
    uint8_t lastSpeed;  // the settings in force after the walk
  };
  // One SONG chunk more than the list holds: it is counted, and it still
  // sets the default song, but it is not listed.
  fixtures::PsmBuilder many;
  many.Header();
  // k runs from 0 to kMaxSongs, one chunk past the list, each with speed k + 1, so the last
  // chunk's speed is kMaxSongs + 1.
  for (std::size_t k = 0; k <= psm::kMaxSongs; ++k) {
    PsmSong s;
    s.speed = uint8_t(k + 1);
    many.Chunk("SONG", fixtures::SongBody(s));
  }
  // A second SONG chunk cut off inside its OPLH: listed with what it set.
  PsmSong cut = fixtures::ThreeSongPsm();
  // Only one later song is kept, with no patterns or samples, so the 5 bytes trimmed below come
  // from the second SONG chunk.
  cut.laterSongs.resize(1);
  cut.patterns.clear();
  cut.samples.clear();
  Bytes cutFile = fixtures::BuildPsm(cut);
  cutFile.resize(cutFile.size() - 5);  // the second song's tail and last order entry
  // lastSpeed is the setting in force after the walk. kMaxSongs + 1 shows the unlisted chunk still
  // set it, and 3 is the cut song's speed.
  const Case cases[] = {
      {"no SONG chunk", fixtures::PsmBuilder().Header().Chunk("TITL", Bytes{'t'}).Finish(), 0, 0},
      {"over the list", many.Finish(), uint32_t(psm::kMaxSongs + 1), uint8_t(psm::kMaxSongs + 1)},
      {"cut off", cutFile, 2, 3},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Read(c.file), psm::ReadResult::kOk) << c.label;
    EXPECT_EQ(Info().songChunkCount, c.chunks) << c.label;
    // The listed count stops at kMaxSongs while songChunkCount keeps counting.
    EXPECT_EQ(psm::ListedSongCount(Info()), std::min<uint32_t>(c.chunks, psm::kMaxSongs))
        << c.label;
    EXPECT_EQ(Info().settings.initialSpeed, c.lastSpeed) << c.label;
  }
  // song_ still holds the last case, the cut-off file, whose second song kept speed 3.
  EXPECT_EQ(Listed(2).initialSpeed, 3);  // the cut-off file's second song
}

}  // namespace
