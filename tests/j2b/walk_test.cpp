// The walk over the unpacked body: variants, captures, the one-byte scan,
// the walk's bound, and what happens to files that exceed a capacity or
// run past the body.

#include "it_reader.h"
#include "j2b_test_support.h"

namespace {

using fixtures::j2b::BodyBuilder;
using fixtures::j2b::Bytes;
using fixtures::j2b::InstrumentDesc;
using fixtures::j2b::SampleDesc;
using fixtures::j2b::SongDesc;
using fixtures::j2b::Variant;
using j2btest::ImageView;

constexpr uint8_t kOk = 0, kInvalid = 2;

// One pattern whose first row holds one note event on channel 0, so the
// pattern's bytes show which PATT chunk filled a slot.
Bytes OneNote(uint8_t note) {
  fixtures::j2b::Event event;
  event.note = note;
  event.instrument = 1;
  return fixtures::j2b::PackRows({{event}, {}});
}

// Bytes of the converted pattern p in the image (head excluded).
Bytes PatternData(const ImageView& image, unsigned p) {
  const uint32_t at = image.PatternAt(p);
  Bytes out;
  for (uint32_t i = 0; i < image.U16(at); ++i) out.push_back(image.U8(at + 8 + i));
  return out;
}

InstrumentDesc Inst(uint8_t index, const std::string& name) {
  InstrumentDesc instrument;
  instrument.index = index;
  instrument.name = name;
  SampleDesc sample;
  sample.data = Bytes(10, 7);
  instrument.sample = sample;
  return instrument;
}

TEST(J2bWalk, VariantTagSelectsTheInstrumentLayout) {
  struct Case {
    const char* name;
    bool amffTag;
    bool amTag;
    Variant layout;
  } cases[] = {
      {"AMFF tag", true, false, Variant::kAmff},
      {"AM tag", false, true, Variant::kAm},
      {"no tag reads AM", false, false, Variant::kAm},
  };
  auto convertor = j2btest::NewConvertor();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BodyBuilder builder(c.layout);
    if (c.amffTag) builder.VariantTag(Variant::kAmff);
    if (c.amTag) builder.VariantTag(Variant::kAm);
    builder.Song({}).Orders({0}).Instrument(Inst(0, "Lead")).Pattern(0, 1, OneNote(49));
    ASSERT_EQ(j2btest::LoadBody(*convertor, builder.Build()), kOk);
    ImageView image(*convertor);
    EXPECT_EQ(image.Text(image.InstrumentAt(0) + 32, 4), "Lead");
    EXPECT_EQ(image.U32(image.SampleAt(0) + 48), 10u);
    EXPECT_EQ(PatternData(image, 0), (Bytes{0x81, 0x03, 48, 1, 0, 0, 0}));
  }
}

TEST(J2bWalk, OrderChunkTakesItsCountFromTheLength) {
  auto convertor = j2btest::NewConvertor();
  const Bytes body = BodyBuilder().Orders({0, 2, 1, 3}, /*storedByte=*/99).Build();
  ASSERT_EQ(j2btest::LoadBody(*convertor, body), kOk);
  ImageView image(*convertor);
  EXPECT_EQ(image.OrdNum(), 5);
  EXPECT_EQ(image.Text(192, 5), std::string("\0\2\1\3\xFF", 5));
  EXPECT_EQ(image.PatNum(), 4);
}

TEST(J2bWalk, SongChunkIsReadWhateverItsIdOrLength) {
  auto convertor = j2btest::NewConvertor();
  SongDesc song;
  song.name = "Tune";
  song.channels = 2;
  song.pans = {0, 255};
  song.speed = 5;
  song.tempo = 140;
  song.globalVolume = 100;
  for (const char* id : {"MAIN", "INIT"}) {
    for (const Bytes& extra : {Bytes{}, Bytes{'P', 'A', 'T', 'X', 1, 2, 3}}) {
      SCOPED_TRACE(std::string(id) + " extra " + std::to_string(extra.size()));
      song.extra = extra;
      ASSERT_EQ(j2btest::LoadBody(*convertor, BodyBuilder().Song(song, id).Build()), kOk);
      ImageView image(*convertor);
      EXPECT_EQ(image.Text(4, 4), "Tune");
      EXPECT_EQ(image.U8(50), 5);
      EXPECT_EQ(image.U8(51), 140);
      EXPECT_EQ(image.U8(48), 100);
      EXPECT_EQ(image.U8(64), 0);
      EXPECT_EQ(image.U8(65), 127);
      EXPECT_EQ(image.U8(66), 255);
    }
  }
}

TEST(J2bWalk, LaterPatternWithTheSameIndexWins) {
  auto convertor = j2btest::NewConvertor();
  const Bytes body = BodyBuilder().Orders({3}).Pattern(3, 1, OneNote(10)).Pattern(3, 1, OneNote(20)).Build();
  ASSERT_EQ(j2btest::LoadBody(*convertor, body), kOk);
  EXPECT_EQ(PatternData(ImageView(*convertor), 3)[2], 19);
}

TEST(J2bWalk, StrayBytesAndUnknownChunksAreSteppedOver) {
  auto convertor = j2btest::NewConvertor();
  // A PATT id inside an unknown chunk's body is found by the scan.
  Bytes hidden = {'P', 'A', 'T', 'T', 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};  // index 1, P 0
  const Bytes body = BodyBuilder()
                         .Raw({0x11})
                         .Orders({0, 1})
                         .Raw({0x22, 0x33})
                         .Chunk("XTRA", hidden)
                         .Pattern(0, 1, OneNote(30))
                         .Build();
  ASSERT_EQ(j2btest::LoadBody(*convertor, body), kOk);
  ImageView image(*convertor);
  EXPECT_EQ(image.OrdNum(), 3);
  EXPECT_EQ(PatternData(image, 0)[2], 29);
  EXPECT_EQ(image.U16(image.PatternAt(1)), 1);      // packed length: the closing 0
  EXPECT_EQ(image.U16(image.PatternAt(1) + 2), 1);  // row byte 0 -> 1 row
}

// The RIFF size bounds where a chunk may begin, not what it may read: a
// chunk whose id starts at or past RIFF size + 8 is not read, one that
// starts below it is read whole, even when its id or its data runs past
// the bound (but not past the body).
TEST(J2bWalk, RiffSizeBoundsTheWalk) {
  auto convertor = j2btest::NewConvertor();
  BodyBuilder builder;
  builder.Orders({0, 1});
  const auto pattAt = static_cast<uint32_t>(builder.size());
  builder.Pattern(1, 0, OneNote(40));
  const auto pattEnd = static_cast<uint32_t>(builder.size());

  struct Case {
    const char* label;
    uint32_t bound;  // RIFF size + 8
    bool read;
  };
  const Case cases[] = {
      {"bound at the id", pattAt, false},
      {"bound after the id's first byte", pattAt + 1, true},
      {"bound after the id's third byte", pattAt + 3, true},
      {"bound inside the chunk length", pattAt + 5, true},
      {"bound inside the packed data", pattAt + 16, true},
      {"bound on the packed data's last byte", pattEnd - 1, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(j2btest::LoadBody(*convertor, builder.Build(c.bound - 8)), kOk) << c.label;
    const ImageView image(*convertor);
    if (c.read) {
      ASSERT_GT(image.U16(image.PatternAt(1)), 3) << c.label;
      EXPECT_EQ(PatternData(image, 1)[2], 39) << c.label;
    } else {
      EXPECT_EQ(image.U16(image.PatternAt(1)), 0) << c.label;
    }
  }
}

TEST(J2bWalk, InstrumentEndingAtTheBoundHasNoSample) {
  auto convertor = j2btest::NewConvertor();
  InstrumentDesc instrument = Inst(0, "Cut");
  instrument.vibratoType = 2;
  BodyBuilder builder(Variant::kAmff);
  builder.VariantTag(Variant::kAmff);
  const auto instAt = static_cast<uint32_t>(builder.size());
  builder.Instrument(instrument);
  const uint32_t recordEnd = instAt + 8 + 225;
  ASSERT_EQ(j2btest::LoadBody(*convertor, builder.Build(recordEnd - 8)), kOk);
  ImageView image(*convertor);
  EXPECT_EQ(image.Text(image.InstrumentAt(0) + 32, 3), "Cut");
  EXPECT_EQ(image.U32(image.SampleAt(0) + 48), 0u);  // Length
  EXPECT_EQ(image.U32(image.SampleAt(0) + 72), 0u);  // no data
  EXPECT_EQ(image.U8(image.SampleAt(0) + 79), 2);    // vibrato of its instrument
}

TEST(J2bWalk, SecondLoadFindsEmptySlots) {
  auto convertor = j2btest::NewConvertor();
  SongDesc song;
  song.name = "First";
  ASSERT_EQ(j2btest::LoadBody(*convertor, BodyBuilder()
                                              .Song(song)
                                              .Orders({5})
                                              .Pattern(5, 3, OneNote(1))
                                              .Instrument(Inst(3, "Old"))
                                              .Build()),
            kOk);
  ASSERT_EQ(j2btest::LoadBody(*convertor, BodyBuilder().Orders({5}).Build()), kOk);
  ImageView image(*convertor);
  EXPECT_EQ(image.U16(image.PatternAt(5)), 0);
  EXPECT_EQ(image.U16(image.PatternAt(5) + 2), 0);
  EXPECT_EQ(image.InsNum(), 1);
  EXPECT_EQ(image.U8(image.InstrumentAt(0) + 32), 0);
  // Song captures start empty too: no name, speed or pans carried over.
  EXPECT_EQ(image.U8(4), 0);
  EXPECT_EQ(image.U8(50), 0);
  EXPECT_EQ(image.U8(64), 255);
}

// Files that would need more room than the converter has, and files whose
// structures run past the unpacked body.
TEST(J2bWalk, CapacityAndTruncationRules) {
  SongDesc wide;
  wide.channels = 33;
  SongDesc widest;
  widest.channels = 32;
  Bytes orders256(256, 0);
  Bytes bigPattern(131073, 0);
  Bytes fullPattern(131072, 0);  // 131072 row ends: too many converted bytes
  struct Case {
    const char* name;
    Bytes body;
    uint8_t result;
  } cases[] = {
      {"33 channels", BodyBuilder().Song(wide).Build(), kInvalid},
      {"32 channels", BodyBuilder().Song(widest).Build(), kOk},
      {"ORDR length 0", BodyBuilder().Chunk("ORDR", {}).Build(), kInvalid},
      {"ORDR length 257", BodyBuilder().Chunk("ORDR", Bytes(257, 0)).Build(), kInvalid},
      {"ORDR length 256", BodyBuilder().Chunk("ORDR", orders256).Build(), kOk},
      {"PATT above the capture", BodyBuilder().Pattern(0, 0, bigPattern).Build(), kInvalid},
      {"PATT over 16-bit packed length", BodyBuilder().Pattern(0, 0, fullPattern).Build(), kInvalid},
      {"RIFF size past the body", BodyBuilder().Orders({0}).Build(0xFFFFFFF0), kOk},
      {"ORDR cut by the body end", Bytes{'R', 'I', 'F', 'F', 100, 0, 0, 0, 'O', 'R', 'D', 'R', 9, 0, 0, 0, 0, 1},
       kOk},
      {"MAIN cut by the body end", Bytes{'R', 'I', 'F', 'F', 100, 0, 0, 0, 'M', 'A', 'I', 'N', 80, 0, 0}, kOk},
      {"RIFF with no size", Bytes{'R', 'I', 'F', 'F', 1}, kOk},
      {"id on the last byte", Bytes{'R', 'I', 'F', 'F', 1, 0, 0, 0, 'P'}, kOk},
  };
  auto convertor = j2btest::NewConvertor();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(j2btest::LoadBody(*convertor, c.body), c.result);
  }
}

TEST(J2bWalk, BodyEndingInsideAStructureBuildsWhatWasRead) {
  auto convertor = j2btest::NewConvertor();
  BodyBuilder builder;
  builder.Orders({0, 1}).Pattern(0, 0, OneNote(50)).Pattern(1, 0, OneNote(60));
  Bytes body = builder.Build();
  body.erase(body.end() - 2, body.end());  // the second pattern's data runs past the end
  ASSERT_EQ(j2btest::LoadBody(*convertor, body), kOk);
  ImageView image(*convertor);
  EXPECT_EQ(image.OrdNum(), 3);
  EXPECT_EQ(PatternData(image, 0)[2], 49);
  EXPECT_EQ(image.U16(image.PatternAt(1)), 0);
}

TEST(J2bWalk, SampleDataPastTheBodyIsLeftEmpty) {
  auto convertor = j2btest::NewConvertor();
  InstrumentDesc instrument = Inst(1, "Long");
  instrument.sample->length = 1000;  // only 10 bytes follow
  const Bytes body = BodyBuilder().Instrument(Inst(0, "Fine")).Instrument(instrument).Build();
  ASSERT_EQ(j2btest::LoadBody(*convertor, body), kOk);
  ImageView image(*convertor);
  ASSERT_EQ(image.SmpNum(), 2);
  EXPECT_EQ(image.U32(image.SampleAt(0) + 48), 10u);
  EXPECT_EQ(image.U32(image.SampleAt(1) + 48), 0u);
  EXPECT_EQ(image.U32(image.SampleAt(1) + 72), 0u);
  EXPECT_EQ(image.Text(image.SampleAt(1) + 20, 6), "sample");
  EXPECT_EQ(image.size(), image.U32(image.SampleAt(0) + 72) + 10);
}

// Index 64 and above names no slot: the chunk is stepped over, sample data
// included, and the counts stay below 64.
TEST(J2bWalk, InstrumentIndexOutOfRangeIsSteppedOver) {
  auto convertor = j2btest::NewConvertor();
  InstrumentDesc high = Inst(200, "High");
  // Sample data that holds an INST id: stepping over the data must skip it.
  Bytes trap = {'I', 'N', 'S', 'T'};
  trap.resize(40, 0);
  high.sample->data = trap;
  const Bytes body = BodyBuilder().Instrument(Inst(1, "Low")).Instrument(high).Instrument(Inst(64, "Edge")).Build();
  ASSERT_EQ(j2btest::LoadBody(*convertor, body), kOk);
  ImageView image(*convertor);
  EXPECT_EQ(image.InsNum(), 2);
  EXPECT_EQ(image.SmpNum(), 2);
  EXPECT_EQ(image.Text(image.InstrumentAt(1) + 32, 3), "Low");
}

// Order bytes from 200 up stay in the list but do not count as patterns.
TEST(J2bWalk, HighOrderBytesDoNotRaisePatNum) {
  struct Case {
    Bytes orders;
    uint16_t patNum;
  } cases[] = {
      {{0, 2, 1}, 3},
      {{0, 254, 255}, 1},
      {{199}, 200},
      {{200, 7}, 8},
      {{}, 1},
  };
  auto convertor = j2btest::NewConvertor();
  for (const Case& c : cases) {
    ASSERT_EQ(j2btest::LoadBody(*convertor, BodyBuilder().Orders(c.orders).Build()), kOk);
    ImageView image(*convertor);
    EXPECT_EQ(image.PatNum(), c.patNum);
    EXPECT_EQ(image.OrdNum(), c.orders.size() + 1);
    for (size_t i = 0; i < c.orders.size(); ++i) EXPECT_EQ(image.U8(192 + i), c.orders[i]);
  }
}

}  // namespace

namespace {

// Every prefix of a full song, in each variant, with its RIFF size still
// claiming the whole: each builds an image from what was read, and nothing
// is read past the body (the sanitizer build checks the reads).
TEST(J2bWalk, EveryTruncationBuildsAValidImage) {
  for (Variant variant : {Variant::kAmff, Variant::kAm}) {
    BodyBuilder builder(variant);
    SongDesc song;
    song.channels = 3;
    builder.VariantTag(variant).Song(song).Orders({0, 1});
    InstrumentDesc instrument = Inst(0, "A");
    instrument.sample->flags = 4;
    builder.Instrument(instrument).Pattern(0, 1, OneNote(3)).Pattern(1, 1, OneNote(4));
    builder.Instrument(Inst(1, "B"));
    const Bytes full = builder.Build();
    auto convertor = j2btest::NewConvertor();
    for (size_t size = 8; size <= full.size(); ++size) {
      SCOPED_TRACE(size);
      ASSERT_EQ(j2btest::LoadBody(*convertor, Bytes(full.begin(), full.begin() + size)), kOk);
      EXPECT_EQ(fixtures::CheckItLayout(convertor->GetImage(), convertor->GetImageSize()), "");
    }
  }
}

}  // namespace
