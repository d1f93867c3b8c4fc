// Effects against values worked out by hand, read from the replayer's state
// tick by tick.

#include <gtest/gtest.h>

#include "pitch_tables.h"
#include "playback_support.h"

namespace {

using namespace playback_test;
using fixtures::ItEvent;
using fixtures::ItModule;

// Volume of voice 0 after each of the first n ticks.
std::vector<int> Volumes(Song& song, int n) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i) {
    song->Tick();
    out.push_back(song.Voice(0).volume);
  }
  return out;
}

TEST(VolumeEffects, SlidesAndFineSlides) {
  struct Case {
    const char* name;
    int command;  // on the note at volume 30
    std::vector<int> volumes;  // after ticks 0..5 of row 0
  };
  const std::vector<Case> cases = {
      {"D20 slides up on effect ticks", 0x20, {30, 32, 34, 36, 38, 40}},
      {"D03 slides down", 0x03, {30, 27, 24, 21, 18, 15}},
      {"DF0 also slides on tick 0", 0xF0, {45, 60, 64, 64, 64, 64}},
      {"D0F also slides on tick 0", 0x0F, {15, 0, 0, 0, 0, 0}},
      {"D3F fine up once", 0x3F, {33, 33, 33, 33, 33, 33}},
      {"DF4 fine down once", 0xF4, {26, 26, 26, 26, 26, 26}},
      {"DFF is a fine slide up", 0xFF, {45, 45, 45, 45, 45, 45}},
      {"D55 does nothing", 0x55, {30, 30, 30, 30, 30, 30}},
  };
  for (const Case& c : cases) {
    ItEvent note = Note(0, 60, 1, 30);
    note.command = 'D' - 'A' + 1;
    note.parameter = c.command;
    Song song = Play(OneSampleSong({note}));
    EXPECT_EQ(Volumes(song, 6), c.volumes) << c.name;
  }
}

// A sample's default volume can lie above 64. A fine slide down steps from
// there (only 0 stops it); a fine slide up stops at 64.
TEST(VolumeEffects, FineSlidesFromAVolumeAboveSixtyFour) {
  struct Case {
    const char* name;
    int parameter;  // on rows 0 and 1, the note on row 0
    int afterRow0, afterRow1;
  };
  const Case cases[] = {
      {"DF5 steps down from 103", 0xF5, 98, 93},
      {"D3F stops at 64", 0x3F, 64, 64},
  };
  for (const Case& c : cases) {
    ItModule m = OneSampleSong({NoteFx(0, 60, 'D', c.parameter), Fx(1, 'D', c.parameter)});
    m.samples[0].volume = 103;
    Song song = Play(m);
    song.Ticks(1);
    EXPECT_EQ(song.Voice(0).volume, c.afterRow0) << c.name;
    song.Ticks(6);
    EXPECT_EQ(song.Voice(0).volume, c.afterRow1) << c.name;
  }
}

TEST(VolumeEffects, VolumeColumnSlides) {
  struct Case {
    const char* name;
    int volumeByte;  // on row 1, after a note at volume 30 on row 0
    std::vector<int> volumes;
  };
  const std::vector<Case> cases = {
      {"slide up 3", 85 + 3, {30, 33, 36, 39, 42, 45}},
      {"slide down 9", 95 + 9, {30, 21, 12, 3, 0, 0}},
      {"fine up 5", 65 + 5, {35, 35, 35, 35, 35, 35}},
      {"fine down 4", 75 + 4, {26, 26, 26, 26, 26, 26}},
  };
  for (const Case& c : cases) {
    ItEvent slide;
    slide.row = 1;
    slide.volume = c.volumeByte;
    Song song = Play(OneSampleSong({Note(0, 60, 1, 30), slide}));
    song.Ticks(6);
    EXPECT_EQ(Volumes(song, 6), c.volumes) << c.name;
  }
}

TEST(VolumeEffects, DMemoryIsSharedWithKButNotWithTheVolumeColumn) {
  Song song = Play(OneSampleSong({NoteFx(0, 60, 'D', 0x02), Fx(1, 'D', 0x00), Fx(2, 'K', 0x00)}));
  song.Ticks(6);
  EXPECT_EQ(song.Voice(0).volume, 64 - 10);
  song.Ticks(6);
  EXPECT_EQ(song.Voice(0).volume, 64 - 20);
  song.Ticks(6);
  EXPECT_EQ(song.Voice(0).volume, 64 - 30);
}

// K is armed for every tick: when its volume slide clamps at 0 the slide
// has nothing left to do, but the vibrato goes on (D and L stop there).
TEST(VolumeEffects, KKeepsVibratingAfterItsSlideClamps) {
  ItEvent note = Note(0, 60, 1, 6);
  note.command = 'H' - 'A' + 1;
  note.parameter = 0x48;
  Song song = Play(OneSampleSong({note, Fx(1, 'K', 0x04)}));
  song.Ticks(6);
  std::vector<int> volumes;
  std::vector<bool> bent;
  for (int tick = 0; tick < 6; ++tick) {
    song->Tick();
    volumes.push_back(song.Voice(0).volume);
    bent.push_back(song.Voice(0).frequency != song.Voice(0).setFrequency);
  }
  EXPECT_EQ(volumes, (std::vector<int>{6, 2, 0, 0, 0, 0}));
  // Vibrato positions 112, 128 (the sine's zero), 144, ...
  EXPECT_EQ(bent, (std::vector<bool>{true, false, true, true, true, true}));
}

TEST(VolumeEffects, ChannelAndGlobalVolume) {
  Song song = Play(OneSampleSong({NoteFx(0, 60, 'M', 0x20), Fx(1, 'N', 0x02), Fx(2, 'M', 0x50),
                                  Fx(3, 'V', 0x40), Fx(4, 'W', 0x0F), Fx(5, 'V', 0x90)}));
  // Each check is on the row tick of the next row, after the effect ticks.
  song.Ticks(1);
  EXPECT_EQ(song.Channel(0).volume, 32);
  EXPECT_EQ(song.Voice(0).channelVolume, 32);
  song.Ticks(6 + 6);  // N02 slid row 1; M50 on row 2 is out of range: ignored
  EXPECT_EQ(song.Channel(0).volume, 32 - 10);
  EXPECT_EQ(song.Voice(0).channelVolume, 22);
  song.Ticks(6);
  EXPECT_EQ(song->GlobalVolume(), 0x40);
  song.Ticks(6 + 6);  // W0F slides 15 down per effect tick; V90 is ignored
  EXPECT_EQ(song->GlobalVolume(), 0);
}

TEST(VolumeEffects, FinalVolumeInSampleMode) {
  // Volume 32, channel volume 32, sample global 64 (x2), global volume 64.
  ItModule m = OneSampleSong({Note(0, 60, 1, 32)});
  m.channelVolume[0] = 32;
  m.globalVolume = 64;
  Song song = Play(m);
  song.Ticks(1);
  // Half note volume, half channel volume, half global volume: an eighth
  // of full scale (32768).
  EXPECT_EQ(song.Voice(0).finalVolume, 4096);
}

TEST(PitchEffects, SlidesPortamentoAndArpeggio) {
  // The sample plays C-5 at 8363 Hz. The expected frequencies are worked
  // out from IT2's tables: fine linear slides multiply by FineUp[v] or
  // FineDown[v] / 65536 and truncate, an Amiga slide down by v gives
  // F * 14317456 / (14317456 + F * v), and a note n semitones up is
  // 8363 * PitchTable[60 + n] >> 16.
  constexpr uint32_t c5 = 8363;
  struct Case {
    const char* name;
    bool linear;
    std::vector<ItEvent> events;
    int ticks;
    uint32_t frequency;
  };
  const std::vector<Case> cases = {
      // 8363 -> 8393 -> 8423 -> 8453 -> 8483 -> 8513 (x 65773 / 65536 each)
      {"F01 linear: 4 units per effect tick", true, {NoteFx(0, 60, 'F', 0x01)}, 6, 8513},
      {"FF2 fine: 8 units once", true, {NoteFx(0, 60, 'F', 0xF2)}, 6, 8423},  // x 66011
      {"EE3 extra fine: 3 units down once", true, {NoteFx(0, 60, 'E', 0xE3)}, 6,
       8340},  // x 65359
      {"E01 Amiga: 4 period units per tick", false, {NoteFx(0, 60, 'E', 0x01)}, 2, 8343},
      {"G reaches the target exactly", true,
       {Note(0, 60), NoteFx(1, 72, 'G', 0xFF)}, 12, 16726},  // one octave up
      {"J47 tick 1 is four semitones up", true, {NoteFx(0, 60, 'J', 0x47)}, 2,
       10536},  // x 82570
      {"J47 tick 2 is seven semitones up", true, {NoteFx(0, 60, 'J', 0x47)}, 3,
       12530},  // x 98193
      {"J47 tick 3 is the base note", true, {NoteFx(0, 60, 'J', 0x47)}, 4, c5},
  };
  for (const Case& c : cases) {
    ItModule m = OneSampleSong(c.events);
    m.flags = c.linear ? 0x09 : 0x01;
    Song song = Play(m);
    song.Ticks(c.ticks);
    EXPECT_EQ(song.Voice(0).frequency, c.frequency) << c.name;
  }
}

TEST(PitchEffects, PortamentoMemorySharingFollowsTheCompatibleGxxFlag) {
  // F05 then G00: with the flag clear, G slides at speed 5 from the shared memory.
  for (const bool compatible : {false, true}) {
    ItModule m = OneSampleSong({NoteFx(0, 60, 'F', 0x05), NoteFx(1, 72, 'G', 0x00)});
    m.flags = static_cast<uint16_t>(0x09 | (compatible ? 0x20 : 0));
    Song song = Play(m);
    song.Ticks(6);
    const uint32_t before = song.Voice(0).frequency;
    song.Ticks(2);
    if (compatible) {
      EXPECT_EQ(song.Voice(0).frequency, before) << "separate G memory is empty";
    } else {
      EXPECT_EQ(song.Voice(0).frequency, audio::LinearSlide(before, 20));
    }
  }
}

TEST(PitchEffects, VibratoStepsOnTickZeroAndIsTemporary) {
  // H48: speed 16, depth 32; tick 0 already at position 16 (sine 24).
  Song song = Play(OneSampleSong({NoteFx(0, 60, 'H', 0x48)}));
  const uint32_t c5 = audio::NoteFrequency(8363, 60);
  song.Ticks(1);
  const int32_t delta = (24 * 32 * 4 + 128) >> 8;
  EXPECT_EQ(song.Voice(0).frequency, audio::LinearSlide(c5, delta));
  EXPECT_EQ(song.Voice(0).setFrequency, c5);
  // Old effects: inverted, doubled depth, and tick 0 holds the last value (0).
  ItModule m = OneSampleSong({NoteFx(0, 60, 'H', 0x48)});
  m.flags = 0x19;
  Song old = Play(m);
  old.Ticks(1);
  EXPECT_EQ(old.Voice(0).frequency, c5);
  old.Ticks(1);
  const int32_t oldDelta = -((24 * 64 * 4 + 128) >> 8);
  EXPECT_EQ(old.Voice(0).frequency, audio::LinearSlide(c5, oldDelta));
}

// A vibrato slides as E and F do: in Amiga mode a step whose period would
// reach 0 cuts the note. H1F on tick 0: position 4, sine 6 (64 sin(pi/32)),
// depth 60, so 6 period units; from 3 MHz, 3000000 x 6 passes 1712 x 8363.
TEST(PitchEffects, AnAmigaVibratoPastThePeriodLimitCutsTheNote) {
  for (const bool linear : {false, true}) {
    ItModule m = OneSampleSong({NoteFx(0, 60, 'H', 0x1F)});
    m.samples[0].c5Speed = 3000000;
    m.flags = linear ? 0x09 : 0x01;
    Song song = Play(m);
    song.Ticks(1);
    EXPECT_EQ(song.Voice(0).on, linear) << (linear ? "linear slides have no limit" : "Amiga");
    EXPECT_EQ(song.Channel(0).on, linear);
  }
}

TEST(OtherEffects, TremorRetriggerAndNoteTiming) {
  // I21: two ticks on... the first step toggles from off to on.
  Song tremor = Play(OneSampleSong({NoteFx(0, 60, 'I', 0x21, 1)}));
  std::vector<int> v = Volumes(tremor, 6);
  EXPECT_EQ(v, (std::vector<int>{64, 64, 0, 64, 64, 0}));

  // Q: every 2 ticks, volume -8 each time (x = 4).
  Song retrig = Play(OneSampleSong({NoteFx(0, 60, 'Q', 0x42)}));
  EXPECT_EQ(Volumes(retrig, 6), (std::vector<int>{64, 64, 56, 56, 48, 48}));
  // QF1: doubling 64 gives 0 (8-bit arithmetic).
  Song doubled = Play(OneSampleSong({NoteFx(0, 60, 'Q', 0xF1)}));
  EXPECT_EQ(Volumes(doubled, 2), (std::vector<int>{64, 0}));

  // SC3 cuts on tick 3; SD2 starts the note on tick 2; SD9 never plays.
  Song cut = Play(OneSampleSong({NoteFx(0, 60, 'S', 0xC3)}));
  cut.Ticks(3);
  EXPECT_TRUE(cut.Voice(0).on);
  cut.Ticks(1);
  EXPECT_FALSE(cut.Voice(0).on);
  Song delay = Play(OneSampleSong({NoteFx(0, 60, 'S', 0xD2)}));
  delay.Ticks(2);
  EXPECT_FALSE(delay.Voice(0).on);
  delay.Ticks(1);
  EXPECT_TRUE(delay.Voice(0).on);
  Song never = Play(OneSampleSong({NoteFx(0, 60, 'S', 0xD9)}));
  never.Ticks(6);
  EXPECT_FALSE(never.Voice(0).on);
}

TEST(OtherEffects, SampleOffsetComparesWithTheLoopEnd) {
  struct Case { int parameter; bool oldEffects; uint32_t position; };
  // The constant sample loops over 256 frames: O01 = frame 256 is past the end.
  for (const Case& c : {Case{0x00, false, 0}, Case{0x01, false, 0}, Case{0x01, true, 255}}) {
    ItModule m = OneSampleSong({NoteFx(0, 60, 'O', c.parameter)});
    m.samples[0].frames.assign(512, 64);
    m.samples[0].loopEnd = 256;
    if (c.oldEffects) m.flags |= 0x10;
    Song song = Play(m);
    song.Ticks(1);
    EXPECT_EQ(song.Voice(0).position, c.position);
  }
  ItModule big = OneSampleSong({NoteFx(0, 60, 'O', 0x02)});
  big.samples[0].frames.assign(1024, 1);
  big.samples[0].loopEnd = 1024;
  Song moved = Play(big);
  moved.Ticks(1);
  EXPECT_EQ(moved.Voice(0).position, 512u);
}

TEST(PanEffects, SetSlideAndSurround) {
  struct Case { const char* name; std::vector<ItEvent> events; int ticks; int pan; };
  const std::vector<Case> cases = {
      {"X80 is the centre", {NoteFx(0, 60, 'X', 0x80)}, 1, 32},
      {"XFF is hard right", {NoteFx(0, 60, 'X', 0xFF)}, 1, 64},
      {"S8A", {NoteFx(0, 60, 'S', 0x8A)}, 1, 43},
      {"volume column pan 10", {Note(0, 60, 1, 128 + 10)}, 1, 10},
      {"P20 slides left", {NoteFx(0, 60, 'P', 0x20)}, 6, 32 - 10},
      {"P03 slides right", {NoteFx(0, 60, 'P', 0x03)}, 6, 32 + 15},
      {"P2F fine left", {NoteFx(0, 60, 'P', 0x2F)}, 6, 30},
      {"S91 surround", {NoteFx(0, 60, 'S', 0x91)}, 1, audio::kPanSurround},
      {"S90 keeps surround", {NoteFx(0, 60, 'S', 0x91), Fx(1, 'S', 0x90)}, 7, audio::kPanSurround},
      {"X leaves surround", {NoteFx(0, 60, 'S', 0x91), Fx(1, 'X', 0x00)}, 7, 0},
  };
  for (const Case& c : cases) {
    Song song = Play(OneSampleSong(c.events));
    song.Ticks(c.ticks);
    EXPECT_EQ(song.Voice(0).pan, c.pan) << c.name;
  }
}

TEST(PanEffects, SeparationAndDisabledChannels) {
  ItModule m = OneSampleSong({NoteFx(0, 60, 'X', 0x00)});
  m.separation = 64;
  m.channelPan[0] = 0x80 | 32;  // disabled
  Song song = Play(m);
  song.Ticks(1);
  // Separation 64 (half of 128) halves the distance from the middle: X00,
  // hard left, plays at 16.
  EXPECT_EQ(song.Voice(0).finalPan, 16);
  EXPECT_TRUE(song.Voice(0).muted);
}

TEST(Filters, ZxxSetsTheChannelFilterThroughTheDefaultMacros) {
  Song song = Play(OneSampleSong({NoteFx(0, 60, 'Z', 0x40), Fx(1, 'Z', 0x84), Fx(2, 'Z', 0x95)}));
  song.Ticks(1);
  EXPECT_EQ(song.Channel(0).cutoff, 0x40);
  EXPECT_EQ(song.Voice(0).cutoff, 0x40);
  song.Ticks(6);
  EXPECT_EQ(song.Channel(0).resonance, 32);
  song.Ticks(6);
  EXPECT_EQ(song.Channel(0).resonance, 32);  // Z95 has no default macro
}

}  // namespace
