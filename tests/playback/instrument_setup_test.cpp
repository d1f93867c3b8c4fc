// What a voice takes from its instrument: pan and filter envelopes,
// envelope carry, random variation, pitch-pan separation, the instrument
// filter, and the re-initialisation done by Gxx with an instrument and by
// old-effects note-off cells.

#include <gtest/gtest.h>

#include <vector>

#include "pitch_tables.h"
#include "playback_support.h"

namespace {

using namespace playback_test;
using fixtures::ItEnvelope;
using fixtures::ItEvent;
using fixtures::ItInstrument;
using fixtures::ItModule;

ItEnvelope Env(uint8_t flags, std::vector<fixtures::ItEnvelopeNode> nodes) {
  ItEnvelope e;
  e.flags = flags;
  e.nodes = std::move(nodes);
  return e;
}

ItModule InstrumentSong(std::vector<ItInstrument> instruments, std::vector<ItEvent> events,
                        uint8_t speed = 6) {
  ItModule m = OneSampleSong(std::move(events));
  m.instruments = std::move(instruments);
  m.useInstruments = true;
  m.speed = speed;
  return m;
}

const audio::Voice& ChannelVoice(Song& song, int ch = 0) {
  return song.Voice(song.Channel(ch).voice);
}

TEST(PanEnvelope, SwingsWithinTheDistanceToTheNearerSide) {
  struct Case {
    const char* name;
    uint8_t instrumentPan;
    ItEnvelope envelope;
    std::vector<int> finalPans;  // ticks 0..
  };
  const std::vector<Case> cases = {
      {"centre, 0 to +32", 32, Env(1, {{0, 0}, {32, 4}}), {32, 40, 48, 56, 64}},
      {"pan 48 swings by 16 at most", 48, Env(1, {{-32, 0}, {32, 2}}), {32, 48, 64}},
      {"disabled envelope: no swing", 48, Env(0, {{-32, 0}, {32, 2}}), {48, 48, 48}},
  };
  for (const Case& c : cases) {
    ItInstrument ins;
    ins.defaultPan = c.instrumentPan;
    ins.panningEnvelope = c.envelope;
    Song song = Play(InstrumentSong({ins}, {Note(0, 60)}));
    std::vector<int> pans;
    for (std::size_t i = 0; i < c.finalPans.size(); ++i) {
      song->Tick();
      pans.push_back(ChannelVoice(song).finalPan);
    }
    EXPECT_EQ(pans, c.finalPans) << c.name;
  }
}

TEST(FilterEnvelope, DrivesTheFilterInsteadOfThePitch) {
  struct Case {
    const char* name;
    uint8_t flags;
    std::vector<int> filterValues;  // ticks 0..4
  };
  const std::vector<Case> cases = {
      // node value x 4 + 128, 256 held at 255
      {"enabled", 0x81, {255, 192, 128, 64, 0}},
      // the flag alone gives the envelope's start value 0: half cutoff
      {"flagged but not enabled", 0x80, {128, 128, 128, 128, 128}},
      {"a pitch envelope leaves the filter open", 0x01, {255, 255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    ItInstrument ins;
    ins.pitchEnvelope = Env(c.flags, {{32, 0}, {0, 2}, {-32, 4}});
    Song song = Play(InstrumentSong({ins}, {Note(0, 60)}));
    std::vector<int> values;
    for (int i = 0; i < 5; ++i) {
      song->Tick();
      values.push_back(ChannelVoice(song).filterEnvelope);
      if (c.flags & 0x80) {
        EXPECT_EQ(ChannelVoice(song).frequency, audio::NoteFrequency(8363, 60)) << c.name;
      }
    }
    EXPECT_EQ(values, c.filterValues) << c.name;
  }
}

TEST(EnvelopeCarry, ANewNoteOfTheSameInstrumentGoesOnFromThePreviousOne) {
  // Slope -64/10 per tick, truncated: 64, 57, 51 on the first note; the
  // second note (tick 3) either carries on (44, 38, 32) or starts again.
  // Old effects re-initialise a new note from its instrument once more; the
  // carry holds through that too.
  struct Case {
    const char* name;
    uint8_t flags;
    int secondInstrument;
    bool oldEffects;
    std::vector<int> values;
  };
  const std::vector<Case> cases = {
      {"carry", 1 | 8, 1, false, {64, 57, 51, 44, 38, 32}},
      {"carry, old effects", 1 | 8, 1, true, {64, 57, 51, 44, 38, 32}},
      {"no carry flag", 1, 1, false, {64, 57, 51, 64, 57, 51}},
      {"no carry flag, old effects", 1, 1, true, {64, 57, 51, 64, 57, 51}},
      {"carry, other instrument", 1 | 8, 2, false, {64, 57, 51, 64, 57, 51}},
      {"carry, other instrument, old effects", 1 | 8, 2, true, {64, 57, 51, 64, 57, 51}},
  };
  for (const Case& c : cases) {
    ItInstrument ins;
    ins.volumeEnvelope = Env(c.flags, {{64, 0}, {0, 10}});
    ItModule m = InstrumentSong({ins, ins}, {Note(0, 60), Note(1, 62, c.secondInstrument)}, 3);
    if (c.oldEffects) m.flags |= 0x10;
    Song song = Play(m);
    std::vector<int> values;
    for (int i = 0; i < 6; ++i) {
      song->Tick();
      values.push_back(ChannelVoice(song).volumeEnvelope.value >> 16);
    }
    EXPECT_EQ(values, c.values) << c.name;
  }
}

TEST(RandomVariation, TwoDrawsPerNoteEvenWithoutVariation) {
  // The generator's first bytes are 202, 198, 107, 207 (signed -54, -58,
  // 107, -49). Sample volume starts at (64 x 128) >> 6 = 128, pan at 32.
  ItInstrument plain;
  ItInstrument varied;
  varied.randomVolume = 50;
  varied.randomPan = 32;
  struct Case {
    const char* name;
    std::vector<ItEvent> events;
    int sampleVolume, pan;  // of the voice started on row 1
  };
  const std::vector<Case> cases = {
      // k = ((50 x 107) >> 6) + 1 = 84: 128 + 84 x 128 / 199 clamps to 128;
      // pan 32 + ((32 x -49) >> 7) = 19.
      {"after a plain note", {Note(0, 60, 1), Note(1, 60, 2)}, 128, 19},
      // k = ((50 x -54) >> 6) + 1 = -42: 128 - 27 = 101; pan 32 - 15 = 17.
      {"first draws", {Note(1, 60, 2)}, 101, 17},
  };
  for (const Case& c : cases) {
    Song song = Play(InstrumentSong({plain, varied}, c.events));
    song.Ticks(7);
    EXPECT_EQ(ChannelVoice(song).sampleVolume, c.sampleVolume) << c.name;
    EXPECT_EQ(ChannelVoice(song).pan, c.pan) << c.name;
  }
}

TEST(PitchPanSeparation, MovesThePanByThePatternNote) {
  struct Case { int8_t pps; uint8_t ppc; int note; int pan; };
  for (const Case& c : {Case{8, 60, 72, 44}, Case{8, 60, 48, 20}, Case{-3, 60, 61, 31},
                        Case{32, 60, 119, 64}, Case{0, 60, 0, 32}}) {
    ItInstrument ins;
    ins.pps = c.pps;
    ins.ppc = c.ppc;
    Song song = Play(InstrumentSong({ins}, {Note(0, c.note)}));
    song.Ticks(1);
    EXPECT_EQ(ChannelVoice(song).pan, c.pan) << int{c.pps} << " " << c.note;
  }
}

TEST(InstrumentFilter, AppliesOnlyWithBitSevenAndStaysOnTheChannel) {
  ItInstrument filtered;
  filtered.filterCutoff = 0x80 | 40;
  filtered.filterResonance = 0x80 | 20;
  ItInstrument plain;
  plain.filterCutoff = 10;  // bit 7 clear: leaves the channel as it is
  Song song = Play(InstrumentSong({filtered, plain}, {Note(0, 60, 1), Note(1, 60, 2)}));
  song.Ticks(1);
  EXPECT_EQ(ChannelVoice(song).cutoff, 40);
  EXPECT_EQ(ChannelVoice(song).resonance, 20);
  song.Ticks(6);
  EXPECT_EQ(song.Channel(0).cutoff, 40);
  EXPECT_EQ(ChannelVoice(song).cutoff, 40);
  EXPECT_EQ(ChannelVoice(song).resonance, 20);
}

TEST(InstrumentFilter, TheSongsStartStringRunsAtPlaybackStart) {
  struct Case { std::vector<std::string> config; int cutoff, resonance; };
  for (const Case& c : {Case{{}, 127, 0}, Case{{"F0F00030"}, 0x30, 0},
                        Case{{"F0F00110 F0F00020"}, 0x20, 0x10}, Case{{""}, 127, 0}}) {
    ItModule m = OneSampleSong({Note(0, 60)});
    m.midiConfig = c.config;
    Song song = Play(m);
    EXPECT_EQ(song.Channel(0).cutoff, c.cutoff) << (c.config.empty() ? "default" : c.config[0]);
    EXPECT_EQ(song.Channel(0).resonance, c.resonance);
    song.Ticks(1);
    EXPECT_EQ(song.Voice(0).cutoff, c.cutoff);
  }
}

// Instrument 1 plays sample 1 (C5Speed 8363, global volume 64, no envelope);
// instrument 2 plays sample 2 (C5Speed 16726, global volume 32, default
// volume 40) with global volume 64 and a volume envelope held at 16.
ItModule TwoInstrumentSong(std::vector<ItEvent> events, uint16_t flags) {
  ItInstrument first;
  ItInstrument second;
  second.sample = 2;
  second.globalVolume = 64;
  second.volumeEnvelope = Env(1, {{16, 0}, {16, 10}});
  ItModule m = InstrumentSong({first, second}, std::move(events));
  fixtures::ItSample s2 = fixtures::ItSample::Constant(32, 256);
  s2.c5Speed = 16726;
  s2.globalVolume = 32;
  s2.volume = 40;
  s2.defaultPan = 0x80 | 8;
  m.samples.push_back(s2);
  m.flags = flags;
  return m;
}

TEST(Portamento, GxxWithAnInstrumentChange) {
  struct Case {
    const char* name;
    uint16_t flags;
    int sampleNumber, instrumentNumber, sampleVolume, volume, envelope;
    uint32_t target;
    int pan;
  };
  const std::vector<Case> cases = {
      // The old sample keeps playing; the cell's instrument is set up on it,
      // and the pan comes from the kept sample (no default pan), not the
      // cell's sample.
      {"compatible Gxx", 0x0D | 0x20, 1, 1, (128 * 64) >> 7, 64, 16, 16726, 32},
      // The new sample starts from 0 at the old frequency, with its pan.
      {"normal Gxx", 0x0D, 2, 2, (64 * 64) >> 7, 40, 16, 33452, 8},
  };
  for (const Case& c : cases) {
    Song song = Play(TwoInstrumentSong({Note(0, 60, 1), NoteFx(1, 72, 'G', 0x10, 2)}, c.flags));
    song.Ticks(7);
    const audio::Voice& v = ChannelVoice(song);
    EXPECT_EQ(song.Channel(0).voice, 0) << c.name << ": no new voice";
    EXPECT_EQ(v.sampleNumber, c.sampleNumber) << c.name;
    EXPECT_EQ(v.instrumentNumber, c.instrumentNumber) << c.name;
    EXPECT_EQ(v.instrument, 2) << c.name;
    EXPECT_EQ(v.sampleVolume, c.sampleVolume) << c.name;
    EXPECT_EQ(v.volume, c.volume) << c.name;
    EXPECT_EQ(v.volumeEnvelope.value >> 16, c.envelope) << c.name;
    EXPECT_EQ(v.setFrequency, 8363u) << c.name << ": the frequency is not rescaled";
    EXPECT_EQ(song.Channel(0).portaTarget, c.target) << c.name;
    EXPECT_TRUE(song.Channel(0).portaActive) << c.name;
    EXPECT_EQ(v.pan, c.pan) << c.name;
    // A switched sample reaches the mixer as a switch on the sounding
    // voice, not as a new note with its ramp-in.
    EXPECT_EQ(v.sampleSwitch, c.sampleNumber == 2) << c.name;
  }
}

// In sample mode the mixer treats a portamento's sample change as a new
// note (ramp-in, filter reset), unlike instrument mode above.
TEST(Portamento, GxxSampleChangeInSampleModeIsANewNoteForTheMixer) {
  ItModule m = TwoInstrumentSong({Note(0, 60, 1), NoteFx(1, 72, 'G', 0x10, 2)}, 0x09);
  m.instruments.clear();  // cell numbers now name samples
  m.useInstruments = false;
  Song song = Play(m);
  song.Ticks(7);
  const audio::Voice& v = ChannelVoice(song);
  EXPECT_EQ(v.sampleNumber, 2);
  EXPECT_TRUE(v.newNote);
  EXPECT_FALSE(v.sampleSwitch);
}

TEST(OldEffects, NoteOffWithAnInstrumentReinitialisesFromThatInstrument) {
  struct Case { const char* name; uint16_t flags; bool released; int envelope; };
  for (const Case& c : {Case{"old effects", 0x1D, false, 16}, Case{"normal", 0x0D, true, 64}}) {
    Song song = Play(TwoInstrumentSong({Note(0, 60, 1), Note(1, 255, 2)}, c.flags));
    song.Ticks(7);
    const audio::Voice& v = ChannelVoice(song);
    EXPECT_TRUE(v.on) << c.name;
    EXPECT_EQ(v.released, c.released) << c.name;
    EXPECT_EQ(v.volumeEnvelope.value >> 16, c.envelope) << c.name;
    EXPECT_EQ(v.instrumentNumber, 1) << c.name;
  }
}

}  // namespace
