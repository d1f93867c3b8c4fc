// Song flow and timing: tick lengths, speed and tempo, pattern delay, loops,
// jumps, breaks, the order list's markers and song-end detection.

#include <gtest/gtest.h>

#include "playback_support.h"
#include "song_length.h"

namespace {

using namespace playback_test;
using fixtures::ItEvent;
using fixtures::ItModule;

// Frames until the sequencer first reaches (order, row), ticking from the start.
int64_t FramesUntil(Song& song, uint16_t order, uint16_t row, int maxTicks = 20000) {
  int64_t frames = 0;
  for (int i = 0; i < maxTicks; ++i) {
    song->Tick();
    if (song->Order() == order && song->Row() == row) return frames;
    frames += song->TickFrames(44100);
  }
  return -1;
}

TEST(Timing, TickLengthCarriesTheRemainder) {
  Song song = Play(OneSampleSong({}));
  song->Tick();
  EXPECT_EQ(song->TickFrames(44100), 882u);  // 2.5 / 125 s
  // At tempo 150, 735 frames exactly; at 140, 787.5 alternates 787 and 788.
  ItModule m = OneSampleSong({});
  m.tempo = 140;
  Song odd = Play(m);
  uint64_t total = 0;
  for (int i = 0; i < 1000; ++i) {
    odd->Tick();
    total += odd->TickFrames(44100);
  }
  EXPECT_EQ(total, 787500u);
}

TEST(Timing, TickLengthsKeepARoundedFraction) {
  // Tick lengths in fixed point with the fraction rounded to 31 bits, the
  // remainder carried across tempo changes: where the exact time is a whole
  // frame, the row lands one frame before it when the fraction was rounded
  // down, on it when it was rounded up.
  struct Case {
    const char* name;
    uint8_t tempo;
    std::vector<ItEvent> events;
    uint16_t row;
    int64_t frames;
  };
  const std::vector<Case> cases = {
      {"816 2/3 frames a tick: 48 ticks end before 39200", 135, {}, 8, 39199},
      {"the half frame left at tempo 141 carries into tempo 64", 141, {Fx(1, 'T', 0x40)}, 2, 15027},
      {"1002 3/11 frames a tick: 66 ticks end on 66150", 110, {}, 11, 66150},
      {"a whole number of frames stays exact", 150, {}, 8, 48 * 735},
  };
  for (const Case& c : cases) {
    ItModule m = OneSampleSong(c.events);
    m.tempo = c.tempo;
    Song song = Play(m);
    EXPECT_EQ(FramesUntil(song, 0, c.row), c.frames) << c.name;
  }
}

TEST(Timing, RowsLandOnTheRightFrame) {
  struct Case {
    const char* name;
    std::vector<ItEvent> events;
    uint16_t row;
    int64_t frames;
  };
  const int64_t tick = 882;
  const std::vector<Case> cases = {
      {"plain speed 6", {}, 3, 3 * 6 * tick},
      {"A03 from row 0", {Fx(0, 'A', 3)}, 3, 3 * 3 * tick},
      {"S62 adds two ticks", {Fx(1, 'S', 0x62)}, 3, (3 * 6 + 2) * tick},
      {"SE2 plays the row three times", {Fx(1, 'S', 0xE2)}, 3, (3 * 6 + 2 * 6) * tick},
      {"only the first SEx counts", {Fx(1, 'S', 0xE1), Fx(1, 'S', 0xE3, 1)}, 3, (4 * 6) * tick},
      {"T96 shortens ticks", {Fx(0, 'T', 0x96)}, 2, 2 * 6 * 735},
  };
  for (const Case& c : cases) {
    Song song = Play(OneSampleSong(c.events));
    EXPECT_EQ(FramesUntil(song, 0, c.row), c.frames) << c.name;
  }
}

TEST(Timing, TempoSlideStepsOnEffectTicksOnly) {
  Song song = Play(OneSampleSong({Fx(0, 'T', 0x15), Fx(1, 'T', 0x03)}));
  song.Ticks(1);
  EXPECT_EQ(song->Tempo(), 125u);
  song.Ticks(5);
  EXPECT_EQ(song->Tempo(), 150u);
  song.Ticks(6);  // row 1: T03 slides down 3 per effect tick
  EXPECT_EQ(song->Tempo(), 135u);
  // T00 repeats the last tempo command.
  Song floor = Play(OneSampleSong({Fx(0, 'T', 0x20), Fx(1, 'T', 0x0F)}));
  floor.Ticks(12);
  EXPECT_EQ(floor->Tempo(), 32u);
}

TEST(Timing, PatternLoopPlaysTheRowsAgainThenMovesOn) {
  // SB0 on row 1, SB2 on row 2: rows 1-2 three times, then row 3.
  Song song = Play(OneSampleSong({Fx(1, 'S', 0xB0), Fx(2, 'S', 0xB2)}, 8));
  std::vector<uint16_t> rows;
  for (int i = 0; i < 9; ++i) {
    song.Ticks(6);
    rows.push_back(song->Row());
  }
  EXPECT_EQ(rows, (std::vector<uint16_t>{0, 1, 2, 1, 2, 1, 2, 3, 4}));
  EXPECT_FALSE(song->SongEnded());  // a loop under way is not a repeat
}

TEST(Timing, JumpsAndBreaks) {
  struct Case {
    const char* name;
    std::vector<ItEvent> events;
    uint16_t order, row;  // where row 2 leads
  };
  const std::vector<Case> cases = {
      {"C05 breaks to row 5 of the next order", {Fx(1, 'C', 0x05)}, 1, 5},
      {"C10 is hexadecimal", {Fx(1, 'C', 0x10)}, 1, 16},
      {"a break past the end goes to row 0", {Fx(1, 'C', 0x50)}, 1, 0},
      {"B02 jumps to order 2", {Fx(1, 'B', 2)}, 2, 0},
      {"B and C together", {Fx(1, 'B', 2), Fx(1, 'C', 3, 1)}, 2, 3},
  };
  for (const Case& c : cases) {
    ItModule m = OneSampleSong(c.events, 32);
    m.orders = {0, 1, 1};
    m.patterns.push_back(fixtures::ItPattern{});
    Song song = Play(m);
    song.Ticks(13);
    EXPECT_EQ(song->Order(), c.order) << c.name;
    EXPECT_EQ(song->Row(), c.row) << c.name;
  }
}

TEST(Timing, RescanAfterAJumpKnowsTheSkippedInstrument) {
  // Order 1 jumps into row 4 of pattern 1, whose row 2 named sample 2 on a
  // cell without a note; the note on row 4 must play sample 2.
  ItModule m = OneSampleSong({Fx(0, 'C', 4)}, 8);
  m.samples.push_back(fixtures::ItSample::Constant(32, 256));
  fixtures::ItPattern p;
  p.rows = 8;
  ItEvent instrumentOnly;
  instrumentOnly.row = 2;
  instrumentOnly.instrument = 2;
  ItEvent noteOnly;
  noteOnly.row = 4;
  noteOnly.note = 60;
  p.events = {instrumentOnly, noteOnly};
  m.patterns.push_back(p);
  m.orders = {0, 1};
  Song song = Play(m);
  song.Ticks(7);
  EXPECT_EQ(song->Row(), 4);
  EXPECT_EQ(song.Voice(0).sampleNumber, 2);
}

TEST(SongFlow, OrderMarkersAndMissingPatterns) {
  // 254 is skipped, a missing pattern plays as 64 empty rows, 255 ends the song.
  ItModule m = OneSampleSong({}, 4);
  m.orders = {0, 254, 7, 255, 0};
  Song song = Play(m);
  song.Ticks(4 * 6 + 1);
  EXPECT_EQ(song->Order(), 2);
  EXPECT_EQ(song->Row(), 0);
  EXPECT_TRUE(song.Ticks(63 * 6));
  EXPECT_FALSE(song.Ticks(6));  // the end marker: on to order 0
  EXPECT_TRUE(song->SongEnded());
  EXPECT_EQ(song->Order(), 0);
}

TEST(SongFlow, AnOrderListWithNothingToPlayIsASongOfNoLength) {
  for (const std::vector<uint8_t>& orders :
       {std::vector<uint8_t>{255}, std::vector<uint8_t>{254, 254}, std::vector<uint8_t>{200, 0}}) {
    ItModule m = OneSampleSong({});
    m.orders = orders;
    Song song = Play(m);
    EXPECT_TRUE(song->Empty());
    EXPECT_FALSE(song->Tick());
    EXPECT_EQ(audio::MeasureSongLength(*song.module, 60).seconds, 0.0);
  }
}

TEST(SongFlow, ABackwardJumpEndsTheSong) {
  ItModule m = OneSampleSong({Fx(3, 'B', 0)}, 8);
  Song song = Play(m);
  EXPECT_TRUE(song.Ticks(4 * 6));
  EXPECT_FALSE(song.Ticks(1));  // back on order 0 row 0
  EXPECT_TRUE(song->SongEnded());
  const audio::SongLength length = audio::MeasureSongLength(*song.module, 60);
  EXPECT_TRUE(length.ended);
  EXPECT_DOUBLE_EQ(length.seconds, 4 * 6 * 882 / 44100.0);
}

TEST(SongFlow, AnEndIsAJumpBackWhenTheRowPlaysAB) {
  ItEvent aliased = Fx(3, 'B', 0);
  aliased.command = 34;  // 34 & 31 = B
  struct Case {
    const char* name;
    std::vector<ItEvent> events;  // on the last row
    bool jumpBack;
  };
  const std::vector<Case> cases = {
      {"B00", {Fx(3, 'B', 0)}, true},
      {"a byte that reduces to B", {aliased}, true},
      {"B00 in the first of two entries of a channel", {Fx(3, 'B', 0), Note(3, 60)}, true},
      {"no jump: the list runs out", {Note(3, 60)}, false},
  };
  for (const Case& c : cases) {
    const auto module = LoadIt(OneSampleSong(c.events, 4));
    EXPECT_EQ(audio::EndIsJumpBack(*module, 0, 3), c.jumpBack) << c.name;
  }
}

TEST(SongFlow, RestartingKeepsNothing) {
  Song song = Play(OneSampleSong({Note(0, 60), Fx(1, 'A', 2), Fx(1, 'V', 0x20, 1)}));
  song.Ticks(20);
  EXPECT_EQ(song->Speed(), 2u);
  song->Restart();
  EXPECT_EQ(song->Speed(), 6u);
  EXPECT_EQ(song->GlobalVolume(), 128);
  EXPECT_FALSE(song.Voice(0).on);
}

}  // namespace
