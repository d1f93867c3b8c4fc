// Effect details that are easy to get wrong, tick by tick against values
// worked out by hand: tremolo and panbrello values, L against a volume
// limit, note delay with pattern delay and S00, envelope freezing,
// instrument-only cells, skipped cells, and sample-mode note off.

#include <gtest/gtest.h>

#include <vector>

#include "pitch_tables.h"
#include "playback_support.h"

namespace {

using namespace playback_test;
using fixtures::ItEvent;
using fixtures::ItInstrument;
using fixtures::ItModule;

ItEvent WithVolume(ItEvent e, int volume) {
  e.volume = volume;
  return e;
}

TEST(Modulation, TremoloAndPanbrelloValues) {
  struct Case {
    const char* name;
    uint16_t flags;
    std::vector<ItEvent> events;
    bool pan;  // read the pan, else the volume
    std::vector<int> values;  // voice 0, ticks 0..
  };
  const std::vector<Case> cases = {
      // R38: speed 12, depth 16 on volume 32: (w x 64 + 128) >> 8 at positions
      // 12, 24, .. 72 (sine 19, 36, 49, 59, 64, 63). Row 1 has a new note: the
      // position runs on to 84 (sine 56, +14) where a reset would give +5.
      {"tremolo", 0x09,
       {WithVolume(NoteFx(0, 60, 'R', 0x38), 32), WithVolume(NoteFx(1, 60, 'R', 0x00), 32)},
       false, {37, 41, 44, 47, 48, 48, 46}},
      // Old effects hold the last value (0) on the row tick.
      {"tremolo, old effects", 0x19, {WithVolume(NoteFx(0, 60, 'R', 0x38), 32)}, false,
       {32, 37, 41}},
      // Y48: speed 4, depth 16 from pan 32; positions 4, 8, .. 24 (sine 6, 12,
      // 19, 24, 30, 36). On row 1 without Y the last offset stays.
      {"panbrello", 0x09, {NoteFx(0, 60, 'Y', 0x48)}, true,
       {34, 35, 37, 38, 40, 41, 41, 41}},
      {"panbrello, old effects steps on tick 0 too", 0x19, {NoteFx(0, 60, 'Y', 0x48)}, true,
       {34, 35, 37}},
  };
  for (const Case& c : cases) {
    ItModule m = OneSampleSong(c.events);
    m.flags = c.flags;
    Song song = Play(m);
    std::vector<int> values;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      song->Tick();
      values.push_back(c.pan ? song.Voice(0).pan : song.Voice(0).volume);
    }
    EXPECT_EQ(values, c.values) << c.name;
  }
}

TEST(Portamento, LStopsWhenItsVolumeSlideHitsALimit) {
  // G08 on row 0 sets the memory (32 units per tick); L on row 1 from volume 64.
  const uint32_t c5 = audio::NoteFrequency(8363, 60);
  auto slid = [&](int ticks) {
    uint32_t f = c5;
    for (int i = 0; i < ticks; ++i) f = audio::LinearSlide(f, 32);
    return f;
  };
  struct Case { const char* name; int parameter; uint32_t frequency; int volume; };
  for (const Case& c : {Case{"L10 at volume 64: one tick of pitch", 0x10, slid(1), 64},
                        Case{"L01 slides on", 0x01, slid(3), 61}}) {
    Song song = Play(OneSampleSong({NoteFx(0, 60, 'G', 0x08), NoteFx(1, 72, 'L', c.parameter)}));
    song.Ticks(6 + 4);
    EXPECT_EQ(song.Voice(0).frequency, c.frequency) << c.name;
    EXPECT_EQ(song.Voice(0).volume, c.volume) << c.name;
  }
}

TEST(Portamento, LOnAChannelThatIsOffIgnoresTheCell) {
  Song song = Play(OneSampleSong({WithVolume(NoteFx(0, 60, 'L', 0x00), 20)}));
  song.Ticks(6);
  EXPECT_FALSE(song.Voice(0).on);
  EXPECT_EQ(song.Channel(0).noteVolume, 0);
}

// Ticks on which voice 0 was (re)started, clearing the flag after each tick
// as the renderer does.
std::vector<int> NoteStarts(Song& song, int ticks) {
  std::vector<int> out;
  for (int i = 0; i < ticks; ++i) {
    song->Tick();
    audio::Voice& v = song->Voices()[0];
    if (v.newNote) out.push_back(i);
    v.newNote = false;
  }
  return out;
}

TEST(NoteTiming, DelaysCutsAndRepetitions) {
  struct Case {
    const char* name;
    std::vector<ItEvent> events;
    std::vector<int> starts;
  };
  const std::vector<Case> cases = {
      {"SD2", {NoteFx(0, 60, 'S', 0xD2)}, {2}},
      {"SD0 acts on tick 1", {NoteFx(0, 60, 'S', 0xD0)}, {1}},
      {"SD6 at speed 6 never plays", {NoteFx(0, 60, 'S', 0xD6)}, {}},
      {"SD2 with SE1: once per repetition", {NoteFx(0, 60, 'S', 0xD2), Fx(0, 'S', 0xE1, 1)},
       {2, 8}},
      {"only the first SEx of a row counts",
       {NoteFx(0, 60, 'S', 0xD2), Fx(0, 'S', 0xE1, 1), Fx(0, 'S', 0xE3, 2)}, {2, 8}},
      {"S00 repeats the last S command", {NoteFx(0, 60, 'S', 0xD2), NoteFx(1, 60, 'S', 0x00)},
       {2, 8}},
      {"SD2 with S62: the row is two ticks longer", {NoteFx(0, 60, 'S', 0xD2), Fx(0, 'S', 0x62, 1),
                                                     Note(1, 60)},
       {2, 8}},
  };
  for (const Case& c : cases) {
    Song song = Play(OneSampleSong(c.events));
    EXPECT_EQ(NoteStarts(song, 24), c.starts) << c.name;
  }
}

TEST(NoteTiming, CutOnTickOneAndPatternDelayRepeatsFineSlides) {
  Song cut = Play(OneSampleSong({NoteFx(0, 60, 'S', 0xC0)}));
  cut.Ticks(1);
  EXPECT_TRUE(cut.Voice(0).on);
  cut.Ticks(1);
  EXPECT_FALSE(cut.Voice(0).on);
  // DF4 on a row played three times: three fine slides, the note once.
  Song fine = Play(OneSampleSong({NoteFx(0, 60, 'D', 0xF4), Fx(0, 'S', 0xE2, 1)}));
  EXPECT_EQ(NoteStarts(fine, 18), std::vector<int>{0});
  EXPECT_EQ(fine.Voice(0).volume, 64 - 12);
}

TEST(EnvelopeControl, S77ToS7CFreezeAndResume) {
  // Pan and pitch: 0 at tick 0 to 32 at tick 8, 4 per tick; volume: 64 down
  // to 0, 8 per tick. Speed 2: row 1 (tick 2) freezes, row 2 (tick 4) resumes.
  struct Case { const char* name; int freeze; std::vector<int> values; };
  for (const Case& c : {Case{"volume", 0x77, {64, 56, 56, 56, 48, 40}},
                        Case{"pan", 0x79, {0, 4, 4, 4, 8, 12}},
                        Case{"pitch", 0x7B, {0, 4, 4, 4, 8, 12}}}) {
    ItInstrument ins;
    ins.volumeEnvelope.flags = ins.panningEnvelope.flags = ins.pitchEnvelope.flags = 1;
    ins.volumeEnvelope.nodes = {{64, 0}, {0, 8}};
    ins.panningEnvelope.nodes = ins.pitchEnvelope.nodes = {{0, 0}, {32, 8}};
    ItModule m = OneSampleSong(
        {Note(0, 60), Fx(1, 'S', c.freeze), Fx(2, 'S', c.freeze + 1)});
    m.instruments.push_back(ins);
    m.useInstruments = true;
    m.speed = 2;
    Song song = Play(m);
    std::vector<int> values;
    for (int i = 0; i < 6; ++i) {
      song->Tick();
      const audio::Voice& v = song.Voice(0);
      const audio::EnvelopeState& e = c.freeze == 0x77   ? v.volumeEnvelope
                                      : c.freeze == 0x79 ? v.panEnvelope
                                                         : v.pitchEnvelope;
      values.push_back(e.value >> 16);
    }
    EXPECT_EQ(values, c.values) << c.name;
  }
}

TEST(Cells, InstrumentOnlyCellsRetriggerUnlessTheSameNoteStillPlays) {
  ItModule m = OneSampleSong({Note(0, 60, 1, 20), Note(1, -1, 1), Note(2, -1, 2)});
  m.samples.push_back(fixtures::ItSample::Constant(32, 256));
  m.samples[1].volume = 50;
  Song song = Play(m);
  // Row 1: no retrigger, the volume resets to the sample's default.
  // Row 2: another sample: the last note starts again with it.
  EXPECT_EQ(NoteStarts(song, 18), (std::vector<int>{0, 12}));
  EXPECT_EQ(song.Voice(0).sampleNumber, 2);
  EXPECT_EQ(song.Voice(0).volume, 50);
  Song row1 = Play(m);
  row1.Ticks(7);
  EXPECT_EQ(row1.Voice(0).volume, 64);
}

TEST(Cells, ANoteMappedToNoSampleSkipsTheWholeCell) {
  ItInstrument ins;
  ins.keyboard.resize(120);
  for (int n = 0; n < 120; ++n) ins.keyboard[n] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n == 61 ? 0 : 1)};
  ItModule m = OneSampleSong({Note(0, 60), NoteFx(1, 61, 'A', 0x02), Fx(1, 'S', 0xE1, 1)});
  m.instruments.push_back(ins);
  m.useInstruments = true;
  Song song = Play(m);
  song.Ticks(7);
  EXPECT_EQ(song->Speed(), 6u) << "the effect of the cell is skipped too";
  EXPECT_EQ(song.Voice(0).note, 60) << "the old note plays on";
  EXPECT_FALSE(song.Channel(0).processed);
}

TEST(Cells, VolumeColumnPitchSlideIsFourTimesItsValueAndSharesTheMemory) {
  // Volume-column pitch up 2 writes EFG = 8: 32 units per effect tick; F00
  // on the next row goes on with the same memory.
  Song song = Play(OneSampleSong({Note(0, 60, 1, 115 + 2), Fx(1, 'F', 0x00)}));
  const uint32_t c5 = audio::NoteFrequency(8363, 60);
  song.Ticks(2);
  EXPECT_EQ(song.Voice(0).frequency, audio::LinearSlide(c5, 32));
  EXPECT_EQ(song.Channel(0).memEFG, 8);
  song.Ticks(4 + 2);
  uint32_t f = c5;
  for (int i = 0; i < 6; ++i) f = audio::LinearSlide(f, 32);
  EXPECT_EQ(song.Voice(0).frequency, f);
}

TEST(SongFlowDetails, APatternLoopJumpSuppressesTheBreakOnItsRow) {
  ItModule m = OneSampleSong({Fx(1, 'S', 0xB0), Fx(2, 'S', 0xB1), Fx(2, 'C', 0x05, 1)}, 8);
  m.orders = {0, 0};
  Song song = Play(m);
  std::vector<std::pair<int, int>> rows;
  for (int i = 0; i < 6; ++i) {
    song.Ticks(6);
    rows.emplace_back(song->Order(), song->Row());
  }
  EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {1, 5}}));
}

TEST(SampleMode, SamplePanSetsTheChannelPanAndNoteOffOnlyReleases) {
  ItModule m = OneSampleSong({Note(0, 60), Note(1, 60, 2), Note(2, 255, -1), Note(3, 120, -1)});
  m.samples[0].defaultPan = 0x80 | 10;
  m.samples.push_back(fixtures::ItSample::Constant(32, 256));
  m.samples[1].sustainLoop = true;
  m.samples[1].susLoopBegin = 0;
  m.samples[1].susLoopEnd = 128;
  Song song = Play(m);
  song.Ticks(1);
  EXPECT_EQ(song.Voice(0).pan, 10);
  EXPECT_EQ(song.Voice(0).setPan, 32) << "the set pan keeps the channel pan it was given";
  EXPECT_EQ(song.Channel(0).pan, 10);
  song.Ticks(6);
  EXPECT_EQ(song.Voice(0).pan, 10) << "a sample without its own pan plays at the channel's";
  EXPECT_EQ(song.Voice(0).loopEnd, 128u);
  song.Ticks(6 * 3);
  EXPECT_TRUE(song.Voice(0).on);
  EXPECT_TRUE(song.Voice(0).released);
  EXPECT_EQ(song.Voice(0).loopEnd, 256u) << "the sustain loop is released";
  EXPECT_EQ(song.Voice(0).fadeout, 1024);
  EXPECT_EQ(song.Voice(0).finalVolume, 32768) << "a released note in sample mode keeps full volume";
}

TEST(AutoVibrato, IsLinearInAmigaModeToo) {
  // As in the linear case: speed 64, depth 16, rate 255; tick 2 is -2 units.
  ItModule m = OneSampleSong({Note(0, 60)});
  m.flags = 0x01;
  m.samples[0].vibratoSpeed = 64;
  m.samples[0].vibratoDepth = 16;
  m.samples[0].vibratoRate = 255;
  Song song = Play(m);
  song.Ticks(3);
  EXPECT_EQ(song.Voice(0).frequency, audio::LinearSlide(audio::NoteFrequency(8363, 60), -2));
}

}  // namespace
