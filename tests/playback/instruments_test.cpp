// Instrument mode: envelopes, note off and fadeout, new note actions, the
// voice pool limit and sample auto-vibrato.

#include <gtest/gtest.h>

#include <algorithm>

#include "it_random.h"
#include "pitch_tables.h"
#include "playback_support.h"

namespace {

using namespace playback_test;
using fixtures::ItEnvelope;
using fixtures::ItEvent;
using fixtures::ItInstrument;
using fixtures::ItModule;

ItModule InstrumentSong(const ItInstrument& instrument, std::vector<ItEvent> events,
                        uint8_t speed = 6) {
  ItModule m = OneSampleSong(std::move(events));
  m.instruments.push_back(instrument);
  m.useInstruments = true;
  m.speed = speed;
  return m;
}

ItEnvelope Envelope(uint8_t flags, std::vector<fixtures::ItEnvelopeNode> nodes) {
  ItEnvelope e;
  e.flags = flags;
  e.nodes = std::move(nodes);
  return e;
}

// The volume envelope's value (node units) of the channel's voice per tick.
std::vector<int> EnvelopeValues(Song& song, int ticks) {
  std::vector<int> out;
  for (int i = 0; i < ticks; ++i) {
    song->Tick();
    const audio::Channel& c = song.Channel(0);
    const bool on = c.voice >= 0 && song.Voice(c.voice).on;
    out.push_back(on ? song.Voice(c.voice).volumeEnvelope.value >> 16 : -1);
  }
  return out;
}

TEST(Envelopes, ValuesTickByTick) {
  struct Case {
    const char* name;
    ItEnvelope envelope;
    std::vector<int> values;  // -1 once the voice is off
  };
  const std::vector<Case> cases = {
      {"a ramp to 0 ends the voice", Envelope(1, {{64, 0}, {0, 4}}), {64, 48, 32, 16, -1, -1}},
      {"a loop takes end - begin + 1 ticks", Envelope(3, {{0, 0}, {32, 2}, {64, 4}}),
       {0, 16, 32, 48, 64, 0, 16, 32, 48, 64, 0}},
      {"a one-node sustain loop holds", Envelope(5, {{64, 0}, {32, 2}, {0, 4}}),
       {64, 48, 32, 32, 32, 32, 32, 32}},
  };
  for (Case c : cases) {
    ItInstrument ins;
    ins.volumeEnvelope = c.envelope;
    if (c.envelope.flags & 2) ins.volumeEnvelope.loopEnd = 2;
    if (c.envelope.flags & 4) ins.volumeEnvelope.sustainBegin = ins.volumeEnvelope.sustainEnd = 1;
    Song song = Play(InstrumentSong(ins, {Note(0, 60)}, 32));
    EXPECT_EQ(EnvelopeValues(song, static_cast<int>(c.values.size())), c.values) << c.name;
  }
}

TEST(Envelopes, NoteOffReleasesTheSustainLoopAndFadesOut) {
  ItInstrument ins;
  ins.volumeEnvelope = Envelope(5, {{64, 0}, {32, 2}, {16, 4}});
  ins.volumeEnvelope.sustainBegin = ins.volumeEnvelope.sustainEnd = 1;
  ins.fadeOut = 512;
  // Note on row 0, note off on row 1 (speed 3): the envelope leaves the
  // sustain and ends at 16 (not 0); the fade starts on that same tick and
  // takes two ticks of 512.
  Song song = Play(InstrumentSong(ins, {Note(0, 60), Note(1, 255, -1)}, 3));
  EXPECT_EQ(EnvelopeValues(song, 8), (std::vector<int>{64, 48, 32, 32, 24, 16, -1, -1}));
}

TEST(Envelopes, WithoutAVolumeEnvelopeNoteOffFadesAtOnce) {
  ItInstrument ins;
  ins.fadeOut = 256;
  Song song = Play(InstrumentSong(ins, {Note(0, 60), Note(1, 255, -1)}, 2));
  std::vector<int> fade;
  for (int i = 0; i < 7; ++i) {
    song->Tick();
    const audio::Voice& v = song.Voice(song.Channel(0).voice);
    fade.push_back(v.on ? v.fadeout : -1);
  }
  EXPECT_EQ(fade, (std::vector<int>{1024, 1024, 768, 512, 256, -1, -1}));
}

TEST(Envelopes, PitchEnvelopeBendsLinearlyEvenInAmigaMode) {
  ItInstrument ins;
  ins.pitchEnvelope = Envelope(1, {{16, 0}, {16, 10}});  // +8 semitones
  ItModule m = InstrumentSong(ins, {Note(0, 60)});
  m.flags = 0x05;  // Amiga slides
  Song song = Play(m);
  song.Ticks(1);
  const uint32_t c5 = audio::NoteFrequency(8363, 60);
  EXPECT_EQ(song.Voice(0).frequency, audio::LinearSlide(c5, 16 * 32));
  EXPECT_EQ(song.Voice(0).setFrequency, c5);
}

// A note off, cut or fade that carries an instrument number loads the
// default volume of the sample of that number; a number past the song's
// samples reads a header of zeros, so the voice it reaches falls silent on
// that tick. The channel keeps the volume for the notes that follow.
TEST(NoteActions, InstrumentNumberBeyondTheSamplesReadsVolumeZero) {
  struct Case { const char* what; int note; int instrument; int volume; };
  const Case cases[] = {
      {"fade, instrument 131 of 1", 128, 131, 0},
      {"off, instrument 99 of 1", 255, 99, 0},
      {"fade, instrument 1: its sample's default volume", 128, 1, 40},
      {"fade, no instrument: volume unchanged", 128, -1, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ItModule m = InstrumentSong(ItInstrument{}, {Note(0, 60, 1, 20), Note(1, c.note, c.instrument)});
    m.samples[0].volume = 40;
    Song song = Play(m);
    song.Ticks(7);
    const audio::Channel& ch = song.Channel(0);
    ASSERT_GE(ch.voice, 0);
    EXPECT_TRUE(song.Voice(ch.voice).on);
    EXPECT_EQ(song.Voice(ch.voice).volume, c.volume);
    EXPECT_EQ(ch.noteVolume, c.volume);
  }
  // The voice is not stopped: a later volume brings it back (the reference
  // renders keep such voices, j2b-musical-0002 among them).
  ItEvent volumeOnly;
  volumeOnly.row = 2;
  volumeOnly.volume = 30;
  Song song = Play(InstrumentSong(ItInstrument{}, {Note(0, 60, 1, 20), Note(1, 128, 131), volumeOnly}));
  song.Ticks(13);
  ASSERT_TRUE(song.Voice(song.Channel(0).voice).on);
  EXPECT_EQ(song.Voice(song.Channel(0).voice).volume, 30);
}

int VoicesOn(Song& song) {
  return static_cast<int>(std::count_if(song->Voices().begin(), song->Voices().end(),
                                        [](const audio::Voice& v) { return v.on; }));
}

TEST(NewNoteActions, ContinueKeepsTheOldNoteCutStopsIt) {
  // Without a volume envelope a released note fades at once.
  struct Case { uint8_t nna; int voicesAfterSecondNote; bool oldReleased; bool oldFading; };
  for (const Case& c : {Case{0, 1, false, false}, Case{1, 2, false, false},
                        Case{2, 2, true, true}, Case{3, 2, false, true}}) {
    ItInstrument ins;
    ins.nna = c.nna;
    Song song = Play(InstrumentSong(ins, {Note(0, 60), Note(1, 64)}));
    song.Ticks(7);
    EXPECT_EQ(VoicesOn(song), c.voicesAfterSecondNote) << int{c.nna};
    // A cut sound still fades out in its slot on the tick that cuts it, so
    // the new note takes the next free slot then.
    EXPECT_EQ(song.Channel(0).voice, 1) << int{c.nna};
    if (c.nna != 0) {
      EXPECT_FALSE(song.Voice(0).owned);
      EXPECT_EQ(song.Voice(0).released, c.oldReleased);
      EXPECT_EQ(song.Voice(0).fading, c.oldFading);
    }
  }
}

// The slot of a sound cut on one tick is free again from the next tick on.
TEST(NewNoteActions, ACutSoundsSlotIsFreeFromTheNextTick) {
  struct Case {
    const char* name;
    std::vector<ItEvent> events;
    int expected;  // the slot of the row 2 note
  };
  const Case cases[] = {
      {"replaced on row 1, a new note on row 2", {Note(0, 60), Note(1, 64), Note(2, 67)}, 0},
      {"cut on row 1 (^^^), a new note on row 2", {Note(0, 60), Note(1, 254, -1), Note(2, 67)}, 0},
  };
  for (const Case& c : cases) {
    Song song = Play(InstrumentSong(ItInstrument{}, c.events));
    song.Ticks(13);
    EXPECT_EQ(song.Channel(0).voice, c.expected) << c.name;
    EXPECT_EQ(VoicesOn(song), 1) << c.name;
  }
}

// A sound that a new note replaces or a cut stops fades out as a voice of
// its own that the tick still updates: no channel effects, but one more step
// of its pitch envelope and sample auto-vibrato. Its fade frequency is what
// the old note would have played on that tick had row 1 been empty; its
// volume and pan are those it played at on the tick before.
TEST(NewNoteActions, AReplacedOrCutSoundFadesAtThePitchTheTickGivesIt) {
  struct Case {
    const char* name;
    bool instruments;
    bool autoVibrato;
    bool pitchEnvelope;
    ItEvent stop;  // on row 1
  };
  const Case cases[] = {
      {"sample mode, new note, auto-vibrato", false, true, false, Note(1, 64)},
      {"instrument mode (cut), new note, auto-vibrato", true, true, false, Note(1, 64)},
      {"instrument mode (cut), new note, pitch envelope", true, false, true, Note(1, 64)},
      {"new note without modulation: the set frequency", true, false, false, Note(1, 64)},
      {"note cut, auto-vibrato", true, true, false, Note(1, 254, -1)},
      {"note cut in sample mode, pitch of the set frequency", false, false, false, Note(1, 254, -1)},
  };
  for (const Case& c : cases) {
    auto song = [&](std::vector<ItEvent> events) {
      ItModule m = OneSampleSong(std::move(events));
      m.samples[0].vibratoSpeed = c.autoVibrato ? 40 : 0;
      m.samples[0].vibratoDepth = c.autoVibrato ? 30 : 0;
      m.samples[0].vibratoRate = c.autoVibrato ? 255 : 0;
      if (c.instruments) {
        ItInstrument ins;
        if (c.pitchEnvelope) ins.pitchEnvelope = Envelope(1, {{0, 0}, {32, 20}});
        m.instruments.push_back(ins);
        m.useInstruments = true;
      }
      return Play(m);
    };
    // The row tick of row 1, with and without the event there.
    Song stopped = song({Note(0, 60), c.stop});
    Song kept = song({Note(0, 60)});
    stopped.Ticks(7);
    kept.Ticks(7);
    const audio::CutFade& fade = stopped.Voice(0).cutFade;
    EXPECT_TRUE(fade.set) << c.name;
    EXPECT_EQ(fade.frequency, kept.Voice(0).frequency) << c.name;
    Song before = song({Note(0, 60)});
    before.Ticks(6);
    if (c.autoVibrato || c.pitchEnvelope) {
      EXPECT_NE(fade.frequency, before.Voice(0).frequency) << c.name;
    }
    EXPECT_EQ(fade.volume, before.Voice(0).finalVolume) << c.name;
    EXPECT_EQ(fade.pan, before.Voice(0).finalPan) << c.name;
  }
}

TEST(NewNoteActions, DuplicateCheckCutsTheSameNote) {
  ItInstrument ins;
  ins.nna = 1;  // continue
  ins.dct = 1;  // same note
  ins.dca = 0;  // cut
  Song song = Play(InstrumentSong(ins, {Note(0, 60), Note(1, 64), Note(2, 60)}));
  song.Ticks(13);
  // The first C-5 is cut by the second, which takes the next free slot (the
  // cut sound still fades out in its own on that tick); E-5 continues.
  EXPECT_EQ(VoicesOn(song), 2);
  EXPECT_FALSE(song.Voice(0).on);
  EXPECT_FALSE(song.Voice(1).owned);
  EXPECT_EQ(song.Voice(1).note, 64);
  EXPECT_TRUE(song.Voice(2).owned);
  EXPECT_EQ(song.Voice(2).note, 60);
}

TEST(NewNoteActions, S7xActsOnBackgroundVoices) {
  ItInstrument ins;
  ins.nna = 1;
  Song song = Play(InstrumentSong(ins, {Note(0, 60), Note(1, 64), Fx(2, 'S', 0x70)}));
  song.Ticks(7);
  EXPECT_EQ(VoicesOn(song), 2);
  song.Ticks(6);
  EXPECT_EQ(VoicesOn(song), 1);
  EXPECT_TRUE(song.Voice(song.Channel(0).voice).on);
}

TEST(VoicePool, TheLimitHoldsAndTheNewNoteStillPlays) {
  ItInstrument ins;
  ins.nna = 1;  // every note continues in the background
  ItModule m = InstrumentSong(ins, {}, 1);
  m.patterns.assign(2, fixtures::ItPattern{});
  for (auto& p : m.patterns) {
    p.rows = 200;
    for (uint16_t row = 0; row < 200; ++row) p.events.push_back(Note(row, 60));
  }
  m.orders = {0, 1};
  Song song = Play(m);
  song.Ticks(audio::kVoiceLimit);
  EXPECT_EQ(VoicesOn(song), audio::kVoiceLimit);
  song.Ticks(20);
  EXPECT_EQ(VoicesOn(song), audio::kVoiceLimit);
  const audio::Channel& c = song.Channel(0);
  ASSERT_GE(c.voice, 0);
  EXPECT_TRUE(song.Voice(c.voice).on);
  EXPECT_TRUE(song.Voice(c.voice).owned);
}

TEST(AutoVibrato, SweepsInAtTheRate) {
  struct Case { uint8_t rate; int ticks; int32_t units; };
  // Speed 64, depth 16: tick 2 is at position 192 (sine -64) with depth
  // 765 >> 8 = 2, so -2 units. Rate 0 means no vibrato at all.
  for (const Case& c : {Case{255, 3, -2}, Case{255, 1, 0}, Case{0, 3, 0}}) {
    ItModule m = OneSampleSong({Note(0, 60)});
    m.samples[0].vibratoSpeed = 64;
    m.samples[0].vibratoDepth = 16;
    m.samples[0].vibratoRate = c.rate;
    Song song = Play(m);
    song.Ticks(c.ticks);
    const uint32_t c5 = audio::NoteFrequency(8363, 60);
    EXPECT_EQ(song.Voice(0).frequency, audio::LinearSlide(c5, c.units)) << int{c.rate};
  }
}

// C-5 (8363 Hz) under a random auto-vibrato on the tick of the given draw.
// IT2's generator, from its seeds, returns 239, 49 and 75 as its 13th to
// 15th numbers; each gives w = (n & 127) - 64 = 47, -15, 11, which at the
// depth of seven ticks at rate 255 (1785 >> 8 = 6) slides (w * 6) >> 6 =
// 4, -2 and 1 units: 8363 x 65773, 65418 or 65595 >> 16.
uint32_t FrequencyAfterDraws(int draws) {
  switch (draws) {
    case 12: return 8393;
    case 13: return 8347;
    case 14: return 8370;
  }
  ADD_FAILURE() << "no worked-out frequency after " << draws << " draws";
  return 0;
}

// The random waveform draws one number per voice per tick, in the order of
// the voice slots, and a sound replaced by a new note or restarted by a Q
// retrigger draws one more as it fades out at the tick's pitch, at its
// slot, before the new note there.
TEST(AutoVibrato, ARandomWaveformDrawsForTheReplacedSoundAtItsSlot) {
  enum { kNewNote, kRetrigger, kSampleSwitch };  // kSampleSwitch: G to another sample (sample mode)
  struct Case {
    const char* name;
    int replaced;  // the channel whose sound is replaced on row 1, or -1
    int watched;   // the channel whose pitch shows its draw
    int draws;     // numbers drawn before the watched channel's on row 1's tick
    int how = kNewNote;  // what row 1 does to the replaced channel
  };
  // Six ticks of two voices (12 draws), then row 1's tick.
  const Case cases[] = {
      {"the notes play on", -1, 1, 13},
      {"channel 0's replaced sound and new note draw before channel 1", 0, 1, 14},
      {"channel 1's replaced sound draws after channel 0", 1, 0, 12},
      {"channel 0's retriggered sound and its restart draw before channel 1", 0, 1, 14, kRetrigger},
      {"channel 0's sound switched by a portamento draws before channel 1", 0, 1, 14, kSampleSwitch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ItEvent> events = {Note(0, 60), Note(0, 60)};
    events[1].channel = 1;
    if (c.how == kRetrigger) {
      events.push_back(Fx(1, 'Q', 0x01, static_cast<uint8_t>(c.replaced)));
    } else if (c.replaced >= 0) {
      events.push_back(c.how == kSampleSwitch ? NoteFx(1, 62, 'G', 0x10, 2) : Note(1, 62));
      events.back().channel = static_cast<uint8_t>(c.replaced);
    }
    ItModule m = OneSampleSong(events);
    m.samples[0].vibratoSpeed = 1;
    m.samples[0].vibratoDepth = 64;
    m.samples[0].vibratoRate = 255;
    m.samples[0].vibratoType = 3;
    m.samples.push_back(m.samples[0]);  // the portamento's other sample
    Song song = Play(m);
    song.Ticks(7);
    EXPECT_EQ(song.Voice(c.watched).frequency, FrequencyAfterDraws(c.draws));
  }
}

}  // namespace


namespace {

// A row that names a channel twice replaces the new note again in the tick
// that started it: the sound that fades is the one that never played, so
// the audible note stops without a fade (as the reference renders do).
TEST(NewNoteActions, ASoundReplacedTwiceInATickLeavesNothingToFade) {
  struct Case {
    const char* name;
    std::vector<ItEvent> events;
    int fadeVolume;
    int note;  // the note that plays on
  };
  const Case cases[] = {
      {"one new note: the old sound fades from its volume", {Note(0, 60), Note(1, 64)}, 32768, 64},
      {"two on one channel: nothing to fade", {Note(0, 60), Note(1, 64), Note(1, 67)}, 0, 67},
  };
  for (const Case& c : cases) {
    Song song = Play(OneSampleSong(c.events));
    song.Ticks(7);
    EXPECT_TRUE(song.Voice(0).cutFade.set) << c.name;
    EXPECT_EQ(song.Voice(0).cutFade.volume, c.fadeVolume) << c.name;
    EXPECT_EQ(song.Voice(0).note, c.note) << c.name;
  }
}

}  // namespace

namespace {

// A voice whose fadeout runs out stops on that tick, and its sound fades
// out as a cut sound's does: at the pitch the tick gave it (here a pitch
// envelope that leaps on that very tick), from the volume it last played at.
TEST(NewNoteActions, ASoundWhoseFadeoutRunsOutFadesAtThePitchOfItsTick) {
  auto song = [](std::vector<ItEvent> events) {
    ItModule m = OneSampleSong(std::move(events));
    ItInstrument ins;
    ins.fadeOut = 1024;  // all of it in one tick
    ins.pitchEnvelope = Envelope(1, {{0, 0}, {0, 5}, {24, 6}});
    m.instruments.push_back(ins);
    m.useInstruments = true;
    return Play(m);
  };
  Song stopped = song({Note(0, 60), Note(1, 255, -1)});
  Song kept = song({Note(0, 60)});
  Song before = song({Note(0, 60)});
  stopped.Ticks(7);
  kept.Ticks(7);
  before.Ticks(6);
  EXPECT_FALSE(stopped.Voice(0).on);
  const audio::CutFade& fade = stopped.Voice(0).cutFade;
  ASSERT_TRUE(fade.set);
  EXPECT_EQ(fade.frequency, kept.Voice(0).frequency);
  EXPECT_NE(fade.frequency, before.Voice(0).frequency);
  EXPECT_EQ(fade.volume, before.Voice(0).finalVolume);
}

}  // namespace
