// Which voice a new note takes when the pool is full. Each case fills the
// pool by hand (runs of voices with a sample, a host channel, owned or in
// the background, and a last-tick volume), then plays one note on channel 0
// with instrument 1 (sample 1) and reads which slot the channel got.

#include <gtest/gtest.h>

#include <vector>

#include "playback_support.h"

namespace {

using namespace playback_test;

struct Run {
  int first, last;  // slots, inclusive
  int sample;       // -1: the slot number, a sample no other voice plays
  int host;         // -1: slot % 64
  bool owned;
  int volume;       // final volume 0..128 of the last tick
};

struct Case {
  const char* name;
  std::vector<Run> pool;  // later runs overwrite earlier ones
  int expected;           // slot taken, -1 when the note gets none
};

void Fill(Song& song, const std::vector<Run>& pool) {
  for (const Run& r : pool) {
    for (int i = r.first; i <= r.last; ++i) {
      audio::Voice& v = song->Voices()[i];
      v = audio::Voice{};
      v.on = true;
      v.sampleNumber = r.sample < 0 ? i : r.sample;
      v.instrumentNumber = v.instrument = 1;
      v.host = static_cast<uint8_t>(r.host < 0 ? i % 64 : r.host);
      v.owned = r.owned;
      v.finalVolume = r.volume << 8;
    }
  }
}

TEST(VoiceStealing, TheRulesInTheirOrder) {
  const std::vector<Case> cases = {
      {"most-used sample: its quietest background voice, first of equals",
       {{0, 255, 1, 5, false, 100}, {77, 77, 1, 5, false, 10}, {90, 90, 1, 5, false, 10}}, 77},
      {"most-used samples tie: the lower sample number wins",
       {{0, 127, 3, 5, false, 100}, {128, 255, 2, 5, false, 100},
        {3, 3, 3, 5, false, 1}, {200, 200, 2, 5, false, 50}},
       200},
      {"most-used sample all owned: the busiest channel's quietest shared voice",
       // Sample 2: 200 owned voices. Channel 7 holds 4 of them and 55
       // background voices of sample 3; a quieter voice of its own sample
       // on channel 8 would be the quietest of all.
       {{0, 199, 2, -1, true, 100}, {200, 254, 3, 7, false, 100}, {230, 230, 3, 7, false, 10},
        {255, 255, 4, 8, false, 1}},
       230},
      {"busiest channel without a shared voice is passed over; then the refinement",
       // Channel 60 has 53 background voices each on a sample of its own
       // (one of them silent); channel 61 is next with one shared voice
       // (sample 3), whose quieter twin on channel 62 is taken.
       {{0, 199, 2, -1, true, 100}, {200, 252, -1, 60, false, 100}, {210, 210, -1, 60, false, 0},
        {253, 253, 3, 61, false, 50}, {254, 254, 70, 61, false, 100},
        {255, 255, 3, 62, false, 5}},
       255},
      {"nothing shared: the quietest background voice, last of equals",
       {{0, 63, 2, -1, true, 100}, {64, 255, -1, -1, false, 100}, {100, 100, -1, -1, false, 3},
        {150, 150, -1, -1, false, 3}},
       150},
      {"no background voice at all: the note is dropped", {{0, 255, 2, -1, true, 100}}, -1},
  };
  for (const Case& c : cases) {
    fixtures::ItModule m = OneSampleSong({Note(0, 60)});
    m.instruments.push_back(fixtures::ItInstrument{});
    m.useInstruments = true;
    Song song = Play(m);
    Fill(song, c.pool);
    song->Tick();
    const audio::Channel& ch = song.Channel(0);
    if (c.expected < 0) {
      EXPECT_FALSE(ch.on) << c.name;
      continue;
    }
    EXPECT_TRUE(ch.on) << c.name;
    EXPECT_EQ(ch.voice, c.expected) << c.name;
    EXPECT_EQ(song.Voice(c.expected).sampleNumber, 1) << c.name;
    EXPECT_TRUE(song.Voice(c.expected).owned) << c.name;
  }
}

}  // namespace
