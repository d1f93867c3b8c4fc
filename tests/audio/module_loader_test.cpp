// The IT module loader: valid files of every kind the format allows come
// back as the model the writer described; malformed ones fail cleanly.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "it_writer.h"
#include "module.h"
#include "module_loader_decompress.h"

namespace {

using fixtures::ItCompression;
using fixtures::ItEvent;
using fixtures::ItModule;
using fixtures::ItSample;

// Loads an image and reports any failure with EXPECT rather than ASSERT, so the function can still
// return a value; the message names the error and its detail. On failure the returned module is
// whatever the result holds, so callers assert the pointer before touching it.
std::shared_ptr<const audio::Module> Load(const std::vector<uint8_t>& bytes) {
  const audio::LoadResult result = audio::LoadModule(bytes.data(), bytes.size());
  EXPECT_TRUE(result) << audio::LoadErrorText(result.error) << ": " << result.detail;
  return result.module;
}

// Builds one pattern event. Passing -1 for note, instrument, volume or command leaves that field
// out of the cell, as the tests below show: Event(6, 0, -1, -1, -1, 20, 0x80) loads with only
// kHasCommand set.
ItEvent Event(uint16_t row, uint8_t channel, int note, int instrument = -1, int volume = -1,
              int command = -1, int parameter = 0) {
  return {row, channel, note, instrument, volume, command, parameter};
}

TEST(ModuleLoader, SongHeaderAndOrders) {
  ItModule m;
  m.title = "Header test";
  // For this mask the three accessors checked below report true and UsesInstruments reports false,
  // so the loader's accessors are tested against the raw bits it copies through.
  m.flags = 0x01 | 0x08 | 0x10 | 0x20;
  m.globalVolume = 100;
  m.mixVolume = 80;
  m.speed = 3;
  m.tempo = 150;
  m.separation = 64;
  m.channelPan[5] = 100;
  // The high bit is set on top of a pan of 10; the loader must keep the byte whole rather than
  // strip the bit.
  m.channelPan[6] = 0x80 | 10;
  m.channelVolume[7] = 20;
  // Three orders are written, yet four come back: the loader ends the list with 255, and the 254
  // in the middle passes through unchanged.
  m.orders = {0, 254, 0};
  const auto mod = Load(fixtures::WriteIt(m));
  ASSERT_TRUE(mod);
  EXPECT_EQ(mod->title, "Header test");
  EXPECT_EQ(mod->flags, m.flags);
  EXPECT_TRUE(mod->LinearSlides());
  EXPECT_TRUE(mod->OldEffects());
  EXPECT_TRUE(mod->CompatibleGxx());
  EXPECT_FALSE(mod->UsesInstruments());
  EXPECT_EQ(mod->globalVolume, 100);
  EXPECT_EQ(mod->mixVolume, 80);
  EXPECT_EQ(mod->initialSpeed, 3);
  EXPECT_EQ(mod->initialTempo, 150);
  EXPECT_EQ(mod->separation, 64);
  EXPECT_EQ(mod->channelPan[5], 100);
  EXPECT_EQ(mod->channelPan[6], 0x80 | 10);
  EXPECT_EQ(mod->channelVolume[7], 20);
  EXPECT_EQ(mod->orders, (std::vector<uint8_t>{0, 254, 0, 255}));
  // With no embedded configuration flagged, the loader fills the MIDI strings with defaults;
  // fixed[15] still has one while fixed[16] is empty.
  EXPECT_EQ(mod->midiConfig.embedded, false);
  EXPECT_EQ(mod->midiConfig.parametric[0], "F0F000z");
  EXPECT_EQ(mod->midiConfig.fixed[1], "F0F00108");
  EXPECT_EQ(mod->midiConfig.fixed[15], "F0F00178");
  EXPECT_EQ(mod->midiConfig.fixed[16], "");
}

// The cell of `channel` in `row`: its only entry there (an empty cell when
// the row has none for it).
audio::Cell CellAt(const audio::Pattern& p, std::size_t row, uint8_t channel) {
  // found starts as a default Cell, so a channel with no entry in the row yields an empty cell; if
  // several entries match, the last one wins.
  audio::Cell found;
  int seen = 0;
  for (const audio::PatternEntry& e : p.RowEntries(row)) {
    if (e.channel == channel) {
      found = e.cell;
      ++seen;
    }
  }
  // More than one entry for a channel in a row fails the test here, though a row may hold several
  // (see ARowKeepsEveryEntryInTheOrderWritten).
  EXPECT_LE(seen, 1) << "row " << row << ", channel " << int{channel};
  return found;
}

// Packed with and without the mask/value memory, the same cells come back.
TEST(ModuleLoader, PatternsUnpackTheSameWithOrWithoutMemory) {
  // Each pass writes the same events, once with every field stored explicitly and once letting the
  // writer reuse the previous mask and values per channel; both must decode to identical cells.
  for (const bool memory : {false, true}) {
    SCOPED_TRACE(memory ? "with memory" : "explicit");
    ItModule m;
    m.patterns[0].rows = 32;
    m.patterns[0].packWithMemory = memory;
    m.patterns[0].events = {
        Event(0, 0, 60, 1, 64, 1, 6),  Event(1, 0, 60, 1, 64, 1, 6),  // repeats every field
        Event(2, 0, 62, 1),             Event(3, 0, 62, 1),            // same mask, one value new
        Event(4, 9, 255),               Event(5, 9, 254),
        Event(31, 3, -1, -1, 0xC1),     Event(6, 0, -1, -1, -1, 20, 0x80),
    };
    const auto mod = Load(fixtures::WriteIt(m));
    ASSERT_TRUE(mod);
    // Channel 9 is the highest one used, so the loader counts 10 channels.
    ASSERT_EQ(mod->channelCount, 10u);
    const audio::Pattern& p = mod->patterns[0];
    ASSERT_EQ(p.rows, 32);
    ASSERT_TRUE(p.present);
    // Rows 0 and 1 carry identical events, so with memory on, row 1 is stored as pure reuse; has
    // 0x0F means note, instrument, volume and command are all present.
    for (int row : {0, 1}) {
      const audio::Cell c = CellAt(p, row, 0);
      EXPECT_EQ(c.has, 0x0F);
      EXPECT_EQ(c.note, 60);
      EXPECT_EQ(c.instrument, 1);
      EXPECT_EQ(c.volume, 64);
      EXPECT_EQ(c.command, 1);
      EXPECT_EQ(c.parameter, 6);
    }
    // Row 3 repeats row 2's mask with a note of its own, so the mask is reused but the note must
    // still read 62.
    EXPECT_EQ(CellAt(p, 3, 0).has, audio::Cell::kHasNote | audio::Cell::kHasInstrument);
    EXPECT_EQ(CellAt(p, 3, 0).note, 62);
    // Notes 255 and 254 load as the model's note-off and note-cut markers, not as pitches.
    EXPECT_EQ(CellAt(p, 4, 9).note, audio::kNoteOff);
    EXPECT_EQ(CellAt(p, 5, 9).note, audio::kNoteCut);
    // Row 31 is the last of the 32 rows; a volume-only cell there checks that the unpacker reaches
    // the pattern's end.
    EXPECT_EQ(CellAt(p, 31, 3).has, audio::Cell::kHasVolume);
    EXPECT_EQ(CellAt(p, 31, 3).volume, 0xC1);
    // The row-6 event was listed after the row-31 one, yet it is found on row 6.
    EXPECT_EQ(CellAt(p, 6, 0).has, audio::Cell::kHasCommand);
    EXPECT_EQ(CellAt(p, 6, 0).command, 20);
    EXPECT_EQ(CellAt(p, 6, 0).parameter, 0x80);
    // Row 7 has no event on channel 0, so CellAt returns an empty cell with no bits set.
    EXPECT_EQ(CellAt(p, 7, 0).has, 0);
  }
}

TEST(ModuleLoader, ARowKeepsEveryEntryInTheOrderWritten) {
  // Row 1 lists channel 2, then channel 0 twice; the row's list keeps them
  // all, in that order.
  ItModule m;
  // All three events start default-constructed and are then put on row 1; first and second keep
  // the default channel, which the checks below show is 0.
  ItEvent high, first, second;
  high.row = first.row = second.row = 1;
  high.channel = 2;
  high.note = 50;
  first.note = 60;
  first.instrument = 1;
  second.volume = 20;
  // m is reused across the two passes; each pass resets the pattern's rows and events before
  // writing.
  for (const bool memory : {false, true}) {
    SCOPED_TRACE(memory ? "packed with memory" : "packed plainly");
    m.patterns[0].rows = 4;
    m.patterns[0].events = {high, first, second};
    m.patterns[0].packWithMemory = memory;
    const auto mod = Load(fixtures::WriteIt(m));
    ASSERT_TRUE(mod);
    const audio::Pattern& p = mod->patterns[0];
    const auto row = p.RowEntries(1);
    // A row holds a list of entries rather than one cell per channel, so both channel-0 events
    // survive instead of the second overwriting the first.
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0].channel, 2);
    EXPECT_EQ(row[0].cell.note, 50);
    EXPECT_EQ(row[1].channel, 0);
    EXPECT_EQ(row[1].cell.has, audio::Cell::kHasNote | audio::Cell::kHasInstrument);
    EXPECT_EQ(row[2].channel, 0);
    EXPECT_EQ(row[2].cell.has, audio::Cell::kHasVolume);
    EXPECT_EQ(row[2].cell.volume, 20);
    for (const std::size_t empty : {0, 2, 3}) EXPECT_TRUE(p.RowEntries(empty).empty());
    // Row 4 is one past the last of 4 rows; asking for it returns an empty list instead of
    // failing.
    EXPECT_TRUE(p.RowEntries(4).empty());  // past the last row
  }
}

TEST(ModuleLoader, AbsentAndEmptyPatternsPlayAs64EmptyRows) {
  ItModule m;
  // Pattern 0 keeps its default size and pattern 1 gets zero rows, so an unstored pattern and an
  // empty one are loaded side by side.
  m.patterns.resize(2);
  m.patterns[1].rows = 0;  // the writer still writes a block, with zero rows
  std::vector<uint8_t> bytes = fixtures::WriteIt(m);
  // Clear the first pattern's offset: "not present".
  fixtures::ItLayout layout;
  // Written again, this time recording where each table lands, so the pattern table's first entry
  // can be found.
  bytes = fixtures::WriteIt(m, &layout);
  // A zero offset in the pattern table marks pattern 0 as not stored.
  std::memset(bytes.data() + layout.patternTableOffset, 0, 4);
  const auto mod = Load(bytes);
  ASSERT_TRUE(mod);
  // Both the unstored pattern and the zero-row one load as not present, with 64 rows of nothing.
  for (const audio::Pattern& p : mod->patterns) {
    EXPECT_FALSE(p.present);
    EXPECT_EQ(p.rows, 64);
    for (std::size_t row = 0; row < 64; ++row) EXPECT_TRUE(p.RowEntries(row).empty());
  }
  // Only two patterns exist, so index 2 is out of range and PatternAt returns null.
  EXPECT_EQ(mod->PatternAt(2), nullptr);
}

// One row of the sample table: the storage options handed to the writer and the number of frames
// to generate.
struct SampleCase {
  const char* name;
  bool sixteenBit;
  ItCompression compression;
  bool unsignedData;
  bool stereo;
  int length = 3000;  // frames; over 16384 spans several compressed blocks
};

// Every storage form of sample data decodes to the same float frames.
TEST(ModuleLoader, SampleDataInEveryForm) {
  const SampleCase cases[] = {
      {"8-bit signed", false, ItCompression::kNone, false, false},
      {"8-bit unsigned", false, ItCompression::kNone, true, false},
      {"16-bit signed", true, ItCompression::kNone, false, false},
      {"16-bit unsigned", true, ItCompression::kNone, true, false},
      {"8-bit IT214", false, ItCompression::kIt214, false, false},
      {"8-bit IT215", false, ItCompression::kIt215, false, false},
      {"16-bit IT214", true, ItCompression::kIt214, false, false},
      {"16-bit IT215", true, ItCompression::kIt215, false, false},
      {"8-bit IT215 unsigned", false, ItCompression::kIt215, true, false},
      {"16-bit IT214 unsigned", true, ItCompression::kIt214, true, false},
      {"16-bit stereo", true, ItCompression::kNone, false, true},
      {"8-bit unsigned stereo", false, ItCompression::kNone, true, true},
      {"8-bit IT214 stereo", false, ItCompression::kIt214, false, true},
      // The right half's block chain starts where the left half's ends.
      {"16-bit IT215 stereo over several blocks", true, ItCompression::kIt215, false, true, 40000},
  };
  // Each case builds a one-sample module and checks both halves frame by frame against what was
  // written.
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    ItSample s;
    s.sixteenBit = c.sixteenBit;
    s.compression = c.compression;
    s.unsignedData = c.unsignedData;
    s.stereo = c.stereo;
    // Seeded afresh per case with a fixed value, so every case's noise is the same and a failure
    // reproduces.
    std::mt19937 random(7);
    const int limit = c.sixteenBit ? 32767 : 127;
    // The first 1500 of every 3000 frames are a full-amplitude sine, the rest uniform noise:
    // random() % (2 * limit + 2) gives 0 to 2 * limit + 1, and subtracting limit + 1 maps that to
    // -limit - 1 through limit; for 8-bit, 0..255 becomes -128..127.
    for (int i = 0; i < c.length; ++i) {
      // A mix of smooth and jumpy stretches exercises every code width.
      const int value = i % 3000 < 1500 ? static_cast<int>(limit * std::sin(i * 0.05))
                                 : static_cast<int>(random() % (2 * limit + 2)) - limit - 1;
      s.frames.push_back(static_cast<int16_t>(value));
      // The right half is the left negated and halved, so a loader that returned the left half
      // twice would fail the right-half check.
      s.rightFrames.push_back(static_cast<int16_t>(-value / 2));
    }
    s.c5Speed = 22050;
    ItModule m;
    m.samples.push_back(s);
    const auto mod = Load(fixtures::WriteIt(m));
    ASSERT_TRUE(mod);
    const audio::Sample& got = mod->samples[0];
    ASSERT_EQ(got.length, s.frames.size());
    ASSERT_TRUE(got.HasFrames());
    EXPECT_EQ(got.c5Speed, 22050u);
    // Dividing any 16-bit value by a power of two is exact in float, so exact equality holds: at 8
    // bits, -128 must read -1.0 and 127 must read 0.9921875.
    const float scale = c.sixteenBit ? 32768.0f : 128.0f;
    for (std::size_t i = 0; i < s.frames.size(); ++i) {
      ASSERT_EQ(got.Frames()[i], s.frames[i] / scale) << "frame " << i;
    }
    // A stereo sample keeps its right half beside the left one.
    ASSERT_EQ(got.FramesRight() != nullptr, c.stereo);
    if (c.stereo) {
      ASSERT_EQ(got.dataRight.size(), got.data.size());
      for (std::size_t i = 0; i < s.rightFrames.size(); ++i) {
        ASSERT_EQ(got.FramesRight()[i], s.rightFrames[i] / scale) << "right frame " << i;
      }
    }
    // Padding around the frames is silence.
    EXPECT_EQ(got.data.size(), got.length + 2 * audio::kSamplePadFrames);
    EXPECT_EQ(got.data.front(), 0.0f);
    EXPECT_EQ(got.data.back(), 0.0f);
  }
}

// A stereo sample whose right half runs past the image fails as truncated,
// stored plain or compressed (the left half alone is there).
TEST(ModuleLoader, StereoSampleCutInItsRightHalf) {
  // The cut must be caught whether the right half is stored as raw frames or as compressed blocks.
  for (const ItCompression compression : {ItCompression::kNone, ItCompression::kIt214}) {
    SCOPED_TRACE(compression == ItCompression::kNone ? "plain" : "IT214");
    ItSample s;
    s.stereo = true;
    s.compression = compression;
    // With 2000 frames per half the sample data is far longer than the 3 bytes removed, so the cut
    // lands inside the right half, which is stored after the left.
    for (int i = 0; i < 2000; ++i) {
      s.frames.push_back(static_cast<int16_t>(100 * std::sin(i * 0.1)));
      s.rightFrames.push_back(static_cast<int16_t>(i % 200 - 100));
    }
    ItModule m;
    m.samples.push_back(s);
    fixtures::ItLayout layout;
    std::vector<uint8_t> bytes = fixtures::WriteIt(m, &layout);
    // The uncut image must load, so the failure below comes from the cut alone.
    ASSERT_TRUE(audio::LoadModule(bytes.data(), bytes.size()));
    // The sample data is the image's last block: cut a few bytes off it.
    ASSERT_GT(bytes.size(), layout.sampleDataOffsets[0] + 100);
    bytes.resize(bytes.size() - 3);
    const audio::LoadResult result = audio::LoadModule(bytes.data(), bytes.size());
    EXPECT_FALSE(result);
    // The detail string must name the right half, which pins the failure to the second channel
    // rather than the first.
    EXPECT_EQ(result.error, audio::LoadError::kTruncated) << result.detail;
    EXPECT_NE(result.detail.find("right half"), std::string::npos) << result.detail;
  }
}

// Round-trips the compressor fixture against the loader's decompressor directly, without a module,
// for all four mixes of width and variant.
TEST(ModuleLoader, DecompressionRoundTripAcrossBlocks) {
  for (const bool sixteenBit : {false, true}) {
    for (const bool it215 : {false, true}) {
      SCOPED_TRACE(std::string(sixteenBit ? "16-bit" : "8-bit") + (it215 ? " IT215" : " IT214"));
      // The seed is 0 to 3, one per combination, so each gets its own repeatable noise.
      std::mt19937 random(sixteenBit * 2 + it215);
      const int limit = sixteenBit ? 32767 : 127;
      std::vector<int16_t> frames;
      // Longer than two blocks, with silence, extremes, noise and ramps.
      for (int i = 0; i < 70000; ++i) {
        int v;
        // Each run of 5000 frames takes one of four kinds in turn: silence, alternation between
        // the two extremes (the largest possible deltas), uniform noise, and a ramp (i * 37) % (2
        // * limit) - limit that wraps within -limit to limit - 1.
        switch ((i / 5000) % 4) {
          case 0: v = 0; break;
          case 1: v = (i % 2) ? limit : -limit - 1; break;
          case 2: v = static_cast<int>(random() % (2 * limit + 2)) - limit - 1; break;
          default: v = (i * 37) % (2 * limit) - limit; break;
        }
        frames.push_back(static_cast<int16_t>(v));
      }
      const std::vector<uint8_t> packed = fixtures::CompressItSample(frames, sixteenBit, it215);
      std::vector<int16_t> out(frames.size());
      ASSERT_EQ(audio::DecompressItSample(packed.data(), packed.size(), sixteenBit, it215,
                                          static_cast<uint32_t>(frames.size()), out.data()),
                audio::DecompressResult::kOk);
      EXPECT_EQ(out, frames);
      // CheckCompressedBlocks walks the block chain for the frame count without the IT215 flag,
      // and must accept the same bytes the decompressor just read.
      EXPECT_EQ(audio::CheckCompressedBlocks(packed.data(), packed.size(), sixteenBit,
                                             static_cast<uint32_t>(frames.size())),
                audio::DecompressResult::kOk);
      // Any cut in the data is reported, never read past.
      for (const std::size_t cut : {std::size_t{1}, std::size_t{2}, packed.size() / 2, packed.size() - 1}) {
        EXPECT_NE(audio::DecompressItSample(packed.data(), cut, sixteenBit, it215,
                                            static_cast<uint32_t>(frames.size()), out.data()),
                  audio::DecompressResult::kOk);
      }
    }
  }
}

// Hand-packed 8-bit blocks around the one read that is not a frame's
// field: the extra code after a low-width escape, which may be the last
// thing in a block or cut off by the block's end.
TEST(ModuleLoader, DecompressionEscapeCodeAtTheBlockEnd) {
  // One bit field of the stream: its width and the value written into it.
  struct Field {
    unsigned bits;
    uint32_t value;
  };
  struct Case {
    const char* name;
    std::vector<Field> fields;  // written least significant bit first
    std::size_t blockBytes;     // the block may be cut shorter than its fields
    audio::DecompressResult expected;
    int16_t frame;  // the one frame decoded, when expected is kOk
  };
  // 0x104 at width 9: switch to width 5; then 16 at width 5: escape, and a
  // 3-bit code 1 switches to width 2, where 1 is a delta of +1.
  const std::vector<Field> toWidth2 = {{9, 0x104}, {5, 16}, {3, 1}, {2, 1}};
  // In the second case 9 + 5 = 14 bits fill a 2-byte block and leave 2, one short of the 3-bit
  // code; in the third, 9 + 5 + 3 = 17 bits in 3 bytes leave 7, one short of a width-8 frame; both
  // must report kBadStream.
  const Case cases[] = {
      {"code and frame fit", toWidth2, 3, audio::DecompressResult::kOk, 1},
      {"block ends inside the code", {{9, 0x104}, {5, 16}}, 2, audio::DecompressResult::kBadStream, 0},
      // Code 6 switches to width 8 (width 5 itself is skipped); 7 bits are left.
      {"block ends after the code, inside the frame", {{9, 0x104}, {5, 16}, {3, 6}}, 3,
       audio::DecompressResult::kBadStream, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The block is zero-filled, so only set bits need writing; at() throws if a case's fields run
    // past blockBytes.
    std::vector<uint8_t> block(c.blockBytes, 0);
    unsigned at = 0;
    for (const Field& f : c.fields) {
      for (unsigned b = 0; b < f.bits; ++b, ++at) {
        // Stream bit `at` goes to byte at / 8, position at % 8, least significant first: the 9-bit
        // 0x104 sets bits 2 and 8, which land in byte 0 at position 2 and byte 1 at position 0.
        if ((f.value >> b) & 1) block.at(at / 8) |= static_cast<uint8_t>(1u << (at % 8));
      }
    }
    // The block is prefixed by its byte count as a 16-bit little-endian value; the blocks here are
    // under 256 bytes, so the high byte is 0.
    std::vector<uint8_t> data = {static_cast<uint8_t>(block.size()), 0};
    data.insert(data.end(), block.begin(), block.end());
    int16_t out = 0;
    // Decoded as 8-bit IT214 into a single frame.
    EXPECT_EQ(audio::DecompressItSample(data.data(), data.size(), false, false, 1, &out), c.expected);
    if (c.expected == audio::DecompressResult::kOk) {
      EXPECT_EQ(out, c.frame);
    }
  }
}

// Each case writes the same begin and end into both the loop and the sustain loop, so the two must
// be sanitised alike.
TEST(ModuleLoader, LoopsAreKeptOrSanitised) {
  struct Case {
    const char* name;
    uint32_t begin, end;
    bool kept;
    uint32_t keptEnd;
  };
  const Case cases[] = {
      {"valid", 10, 90, true, 90},
      {"end past length is pulled in", 10, 500, true, 100},
      // Kept as written: a loop of no length plays as silence.
      {"empty loop is kept", 50, 50, true, 50},
      {"reversed loop is kept", 60, 20, true, 20},
      {"loop past the data is pulled in to no length", 120, 500, true, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A 100-frame sample, as the pulled-in ends of 100 below show.
    ItSample s = ItSample::Constant(10, 100);
    s.loopBegin = c.begin;
    s.loopEnd = c.end;
    // Ping-pong is set in every case, so LoopIsPingPong must hold even for the empty and reversed
    // loops.
    s.pingPong = true;
    s.sustainLoop = true;
    s.susLoopBegin = c.begin;
    s.susLoopEnd = c.end;
    ItModule m;
    m.samples.push_back(s);
    const auto mod = Load(fixtures::WriteIt(m));
    ASSERT_TRUE(mod);
    const audio::Sample& got = mod->samples[0];
    EXPECT_EQ(got.HasLoop(), c.kept);
    EXPECT_EQ(got.HasSustainLoop(), c.kept);
    EXPECT_TRUE(got.LoopIsPingPong());
    // Only the ends are compared; the begins are not checked.
    if (c.kept) {
      EXPECT_EQ(got.loopEnd, c.keptEnd);
      EXPECT_EQ(got.susLoopEnd, c.keptEnd);
    }
  }
}

TEST(ModuleLoader, SamplesThatPlayAsSilence) {
  struct Case {
    const char* name;
    int flags, convert;
  };
  const Case cases[] = {
      {"no data flag", 0x10, 1},
      {"unsupported convert bits", 0x01, 0x03},
      {"delta without compression", 0x01, 0x05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItSample s = ItSample::Constant(10, 100);
    // The overrides replace the flag and convert bytes the writer would store in the sample
    // header; each case must load, with the sample silent.
    s.flagsOverride = c.flags;
    s.convertOverride = c.convert;
    ItModule m;
    m.samples.push_back(s);
    // The second sample has no frames and a data pointer of 0; it must load as silence in every
    // case too.
    m.samples.push_back(ItSample{});  // no frames at all: pointer 0
    const auto mod = Load(fixtures::WriteIt(m));
    ASSERT_TRUE(mod);
    for (const audio::Sample& got : mod->samples) {
      EXPECT_FALSE(got.HasFrames());
      EXPECT_EQ(got.length, 0u);
      EXPECT_FALSE(got.HasLoop());
    }
  }
}

TEST(ModuleLoader, NewFormatInstrument) {
  ItModule m;
  m.samples.push_back(ItSample::Constant(10, 100));
  fixtures::ItInstrument ins;
  ins.name = "lead";
  ins.nna = 1;
  ins.dct = 2;
  ins.dca = 1;
  ins.fadeOut = 200;
  ins.pps = -8;
  ins.ppc = 48;
  ins.globalVolume = 90;
  ins.defaultPan = 40;
  ins.randomVolume = 25;
  ins.randomPan = 10;
  ins.filterCutoff = 0x80 | 64;
  ins.filterResonance = 0x80 | 32;
  // All 120 keyboard slots map to note 60 and sample 1, except slot 10, whose note 255 comes back
  // as stored.
  ins.keyboard.assign(120, {60, 1});
  ins.keyboard[10] = {255, 1};
  // Nodes are pairs of value then tick, as the checks on nodes[1].value and nodes[2].tick show.
  ins.volumeEnvelope = {0x07, 1, 2, 0, 1, {{64, 0}, {32, 10}, {0, 20}}};
  ins.panningEnvelope = {0x01, 0, 0, 0, 0, {{-32, 0}, {32, 5}}};
  // With this flag byte the pitch envelope reports IsFilter.
  ins.pitchEnvelope = {0x81, 0, 0, 0, 0, {{0, 0}, {-32, 100}}};
  m.instruments.push_back(ins);
  // The second instrument starts as a copy of the first and then gets the out-of-range values
  // below.
  m.instruments.push_back(ins);
  m.instruments[1].volumeEnvelope.loopEnd = 7;  // names a node past the last
  m.instruments[1].volumeEnvelope.sustainEnd = 25;  // past the node array
  m.instruments[1].panningEnvelope.nodes.clear();  // enabled with no nodes
  m.instruments[1].midiChannel = 200;  // not a MIDI channel
  const auto mod = Load(fixtures::WriteIt(m));
  ASSERT_TRUE(mod);
  EXPECT_TRUE(mod->UsesInstruments());
  const audio::Instrument& a = mod->instruments[0];
  EXPECT_TRUE(a.present);
  EXPECT_EQ(a.name, "lead");
  EXPECT_EQ(a.nna, 1);
  EXPECT_EQ(a.dct, 2);
  EXPECT_EQ(a.dca, 1);
  EXPECT_EQ(a.fadeOut, 200);
  EXPECT_EQ(a.pps, -8);
  EXPECT_EQ(a.ppc, 48);
  EXPECT_EQ(a.globalVolume, 90);
  EXPECT_EQ(a.defaultPan, 40);
  EXPECT_EQ(a.randomVolume, 25);
  EXPECT_EQ(a.randomPan, 10);
  EXPECT_EQ(a.filterCutoff, 0x80 | 64);
  EXPECT_EQ(a.filterResonance, 0x80 | 32);
  EXPECT_EQ(a.keyboard[0].note, 60);
  EXPECT_EQ(a.keyboard[10].note, 255);
  EXPECT_EQ(a.keyboard[119].sample, 1);
  EXPECT_EQ(a.volumeEnvelope.nodeCount, 3);
  EXPECT_TRUE(a.volumeEnvelope.HasLoop());
  EXPECT_TRUE(a.volumeEnvelope.HasSustainLoop());
  EXPECT_EQ(a.volumeEnvelope.nodes[1].value, 32);
  EXPECT_EQ(a.volumeEnvelope.nodes[2].tick, 20);
  EXPECT_EQ(a.panningEnvelope.nodes[0].value, -32);
  EXPECT_TRUE(a.pitchEnvelope.IsFilter());
  EXPECT_EQ(a.pitchEnvelope.nodes[1].tick, 100);
  // Nodes are read from the stored array whatever the count says: a loop
  // end past the count is kept (it never triggers) and an envelope of no
  // nodes stays on; only points past the array turn their loop off.
  const audio::Instrument& b = mod->instruments[1];
  EXPECT_TRUE(b.volumeEnvelope.HasLoop());
  EXPECT_FALSE(b.volumeEnvelope.HasSustainLoop());
  EXPECT_TRUE(b.panningEnvelope.Enabled());
  EXPECT_EQ(b.panningEnvelope.nodeCount, 0);
  // A MIDI channel of 200 is not kept; it loads as 0.
  EXPECT_EQ(b.midiChannel, 0);
}

TEST(ModuleLoader, OldFormatInstrumentIsNormalised) {
  ItModule m;
  // With this compatibility value the writer stores the instrument in the old layout, which must
  // load into the same model as the new one.
  m.compatibleWith = 0x0100;
  m.samples.push_back(ItSample::Constant(10, 100));
  fixtures::ItInstrument ins;
  ins.fadeOut = 60;  // written as 30 on the old scale
  ins.nna = 3;
  ins.dct = 1;
  ins.volumeEnvelope = {0x03, 0, 1, 0, 0, {{64, 0}, {16, 30}, {0, 60}}};
  m.instruments.push_back(ins);
  const auto mod = Load(fixtures::WriteIt(m));
  ASSERT_TRUE(mod);
  const audio::Instrument& a = mod->instruments[0];
  // fadeOut comes back as 60, so the loader doubles the stored 30.
  EXPECT_EQ(a.fadeOut, 60);
  EXPECT_EQ(a.nna, 3);
  EXPECT_EQ(a.dct, 1);
  EXPECT_EQ(a.dca, 0);
  EXPECT_EQ(a.volumeEnvelope.nodeCount, 3);
  EXPECT_EQ(a.volumeEnvelope.nodes[1].value, 16);
  EXPECT_EQ(a.volumeEnvelope.nodes[1].tick, 30);
  EXPECT_TRUE(a.volumeEnvelope.HasLoop());
  // From here on the checks pin the values the loader gives an old-format instrument: ppc 60,
  // global volume 128, default pan 32 with the high bit, no panning envelope and a two-node pitch
  // envelope ending at tick 99.
  EXPECT_EQ(a.ppc, 60);
  EXPECT_EQ(a.globalVolume, 128);
  EXPECT_EQ(a.defaultPan, 32 | 0x80);
  EXPECT_FALSE(a.panningEnvelope.Enabled());
  EXPECT_EQ(a.pitchEnvelope.nodeCount, 2);
  EXPECT_EQ(a.pitchEnvelope.nodes[1].tick, 99);
}

TEST(ModuleLoader, MessageEditHistoryAndMidiConfig) {
  ItModule m;
  // The \r separator must come through unchanged.
  m.message = "line one\rline two";
  m.editHistory = {{1, 2, 3, 0}, {4, 5, 6, 1}};
  // Of the 153 strings, index 0 lands in global[0], 9 in parametric[0] and 25 in fixed[0], so the
  // tables hold 9, 16 and 153 - 25 = 128 entries in that order.
  m.midiConfig.assign(153, "");
  m.midiConfig[0] = "FF";
  m.midiConfig[9] = "F0F001z";  // SF0 sets resonance instead of cutoff
  m.midiConfig[25] = "F0F00040";
  const auto mod = Load(fixtures::WriteIt(m));
  ASSERT_TRUE(mod);
  EXPECT_EQ(mod->message, "line one\rline two");
  ASSERT_EQ(mod->editHistory.size(), 2u);
  // runTime joins the entry's last two fields: 6 as the low 16 bits and 1 as the high, giving
  // 0x10006.
  EXPECT_EQ(mod->editHistory[1].fatDate, 4);
  EXPECT_EQ(mod->editHistory[1].runTime, 0x10006u);
  // Once a configuration is written it loads as embedded, and strings left empty, such as
  // global[3], stay empty.
  EXPECT_TRUE(mod->midiConfig.embedded);
  EXPECT_EQ(mod->midiConfig.global[0], "FF");
  EXPECT_EQ(mod->midiConfig.global[3], "");
  EXPECT_EQ(mod->midiConfig.parametric[0], "F0F001z");
  EXPECT_EQ(mod->midiConfig.fixed[0], "F0F00040");
}

TEST(ModuleLoader, ModelOwnsItsDataAfterTheImageIsGone) {
  ItModule m;
  m.samples.push_back(ItSample::Constant(100, 64));
  m.patterns[0].events = {Event(0, 0, 60, 1)};
  auto bytes = std::make_unique<std::vector<uint8_t>>(fixtures::WriteIt(m));
  const audio::LoadResult result = audio::LoadModule(bytes->data(), bytes->size());
  // The image is overwritten with 0xEE and freed before any check, so a model still pointing into
  // it would read 0xEE or freed memory.
  std::fill(bytes->begin(), bytes->end(), 0xEE);
  bytes.reset();
  ASSERT_TRUE(result);
  // Frame 10 must still read 100 / 128, the constant's value scaled as 8-bit.
  EXPECT_EQ(result.module->samples[0].Frames()[10], 100 / 128.0f);
  ASSERT_EQ(result.module->patterns[0].RowEntries(0).size(), 1u);
  EXPECT_EQ(result.module->patterns[0].RowEntries(0)[0].cell.note, 60);
}

// A module with a little of everything, for the malformed-image cases.
std::vector<uint8_t> RichModule(fixtures::ItLayout* layout) {
  ItModule m;
  m.message = "hello";
  ItSample plain = ItSample::Sine(64, true);
  ItSample packed = ItSample::Sine(300);
  packed.compression = ItCompression::kIt215;
  m.samples = {plain, packed};
  m.instruments.resize(1);
  m.patterns[0].events = {Event(0, 0, 60, 1, 32, 1, 3), Event(1, 1, 61, 1)};
  return fixtures::WriteIt(m, layout);
}

// Writes v little-endian at `at`; the caller must keep at + 4 within the vector, since operator[]
// does no bounds check.
void PutU32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

TEST(ModuleLoader, MalformedImagesFailWithTheRightError) {
  fixtures::ItLayout L;
  const std::vector<uint8_t> good = RichModule(&L);
  ASSERT_TRUE(audio::LoadModule(good.data(), good.size()));
  using audio::LoadError;
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> corrupt;
    LoadError expected;
  };
  // Header fields are reached at fixed offsets and sample headers by offsets from their start, as
  // the case names show; a length of 1 << 24 frames stays under the cap but runs past the data
  // (kTruncated), while 0xFFFFFFFF exceeds the cap (kTooMany).
  const Case cases[] = {
      {"shorter than the header", [](auto& b) { b.resize(100); }, LoadError::kTooSmall},
      {"empty", [](auto& b) { b.clear(); }, LoadError::kTooSmall},
      {"bad magic", [](auto& b) { b[0] = 'X'; }, LoadError::kBadMagic},
      {"257 orders", [](auto& b) { PutU16(b, 0x20, 257); }, LoadError::kTooMany},
      {"65535 samples", [](auto& b) { PutU16(b, 0x24, 0xFFFF); }, LoadError::kTooMany},
      {"tables past the end", [&](auto& b) { b.resize(L.patternTableOffset + 2); }, LoadError::kTruncated},
      {"sample header past the end", [&](auto& b) { PutU32(b, L.sampleTableOffset, 0xFFFFFF00u); }, LoadError::kBadOffset},
      {"sample header wrong magic", [&](auto& b) { b[L.sampleOffsets[0]] = 'X'; }, LoadError::kBadBlock},
      {"sample data past the end", [&](auto& b) { PutU32(b, L.sampleOffsets[0] + 0x48, static_cast<uint32_t>(b.size() - 10)); }, LoadError::kTruncated},
      {"sample data offset past the end", [&](auto& b) { PutU32(b, L.sampleOffsets[0] + 0x48, 0xFFFFFFF0u); }, LoadError::kBadOffset},
      {"sample length past the end", [&](auto& b) { PutU32(b, L.sampleOffsets[0] + 0x30, 1u << 24); }, LoadError::kTruncated},
      {"sample length over the cap", [&](auto& b) { PutU32(b, L.sampleOffsets[0] + 0x30, 0xFFFFFFFFu); }, LoadError::kTooMany},
      {"compressed length beyond its blocks", [&](auto& b) { PutU32(b, L.sampleOffsets[1] + 0x30, 1u << 20); }, LoadError::kBadSampleData},
      {"compressed block longer than the file", [&](auto& b) { PutU16(b, L.sampleDataOffsets[1], 0xFFFF); }, LoadError::kTruncated},
      {"instrument past the end", [&](auto& b) { PutU32(b, L.instrumentTableOffset, static_cast<uint32_t>(b.size() - 100)); }, LoadError::kBadOffset},
      {"instrument wrong magic", [&](auto& b) { b[L.instrumentOffsets[0] + 3] = 'X'; }, LoadError::kBadBlock},
      {"pattern header past the end", [&](auto& b) { PutU32(b, L.patternTableOffset, static_cast<uint32_t>(b.size() - 4)); }, LoadError::kBadOffset},
      {"pattern data past the end", [&](auto& b) { PutU16(b, L.patternOffsets[0], 0xFFF0); }, LoadError::kTruncated},
      {"pattern over 200 rows", [&](auto& b) { PutU16(b, L.patternOffsets[0] + 2, 201); }, LoadError::kTooMany},
      {"event cut short", [&](auto& b) { PutU16(b, L.patternOffsets[0], 3); }, LoadError::kBadPattern},
      {"message past the end", [&](auto& b) { PutU32(b, 0x38, static_cast<uint32_t>(b.size() - 2)); }, LoadError::kTruncated},
      {"MIDI configuration past the end", [](auto& b) { b[0x2E] |= 0x08; b.resize(b.size() > 5000 ? 2000 : b.size()); }, LoadError::kTruncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case corrupts a fresh copy, so corruptions never accumulate across cases.
    std::vector<uint8_t> bytes = good;
    c.corrupt(bytes);
    const audio::LoadResult result = audio::LoadModule(bytes.data(), bytes.size());
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, c.expected) << audio::LoadErrorText(result.error) << ": " << result.detail;
    // Every error kind must come with non-empty text.
    EXPECT_STRNE(audio::LoadErrorText(result.error), "");
  }
}

// Every prefix of a valid file either loads or fails cleanly (run under the
// sanitizers this is the out-of-bounds check).
TEST(ModuleLoader, EveryTruncationFailsCleanly) {
  fixtures::ItLayout layout;
  const std::vector<uint8_t> good = RichModule(&layout);
  // Sizes run from 0 up to one byte short of the full image; a prefix that loads is accepted, one
  // that fails must carry an error other than kNone.
  for (std::size_t size = 0; size < good.size(); ++size) {
    const std::vector<uint8_t> prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    const audio::LoadResult result = audio::LoadModule(prefix.data(), prefix.size());
    if (!result) {
      EXPECT_NE(result.error, audio::LoadError::kNone) << size;
    }
  }
  // A null pointer with size 0 is a failed load, not a crash.
  EXPECT_FALSE(audio::LoadModule(nullptr, 0));
}

}  // namespace
