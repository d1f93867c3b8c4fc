// How a row's entries reach the replayer: every entry in the order the row
// lists it (a channel may be listed twice), the command byte looked up by
// its low five bits, and rows at speed 0.

#include <gtest/gtest.h>

#include <vector>

#include "playback_support.h"
#include "song_length.h"

namespace {

using namespace playback_test;
using fixtures::ItEvent;
using fixtures::ItModule;

ItEvent VolumeOnly(uint16_t row, int volume) {
  ItEvent e;
  e.row = row;
  e.volume = volume;
  return e;
}

TEST(RowEntries, AChannelListedTwiceRunsBothEntriesInOrder) {
  struct Case {
    const char* name;
    std::vector<ItEvent> events;  // all on row 0 of channel 0, in this order
    int ticks;
    uint32_t speed;
    int32_t globalVolume;
    int32_t voiceVolume;
  };
  const std::vector<Case> cases = {
      {"V20 then a note", {Fx(0, 'V', 0x20), Note(0, 60)}, 1, 6, 0x20, 64},
      {"a note then D04", {Note(0, 60, 1, 64), Fx(0, 'D', 0x04)}, 2, 6, 128, 60},
      {"A03 then a note", {Fx(0, 'A', 3), Note(0, 60)}, 1, 3, 128, 64},
      {"a note at volume 10, then volume 50", {Note(0, 60, 1, 10), VolumeOnly(0, 50)}, 1, 6, 128, 50},
      {"volume 50, then a note at volume 10", {VolumeOnly(0, 50), Note(0, 60, 1, 10)}, 1, 6, 128, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Song song = Play(OneSampleSong(c.events, 8));
    song.Ticks(c.ticks);
    EXPECT_TRUE(song.Voice(0).on);
    EXPECT_EQ(song->Speed(), c.speed);
    EXPECT_EQ(song->GlobalVolume(), c.globalVolume);
    EXPECT_EQ(song.Voice(0).volume, c.voiceVolume);
  }
}

TEST(RowEntries, ChannelsRunInTheOrderTheRowListsThem) {
  // Of two jumps on one row the one processed last wins; channel 1 is
  // listed before channel 0, so channel 0's B01 comes last.
  ItModule m = OneSampleSong({Fx(1, 'B', 2, 1), Fx(1, 'B', 1, 0)}, 4);
  m.orders = {0, 1, 2};
  m.patterns.resize(3);
  Song song = Play(m);
  song.Ticks(13);
  EXPECT_EQ(song->Order(), 1);
  EXPECT_EQ(song->Row(), 0);
}

TEST(CommandBytes, ALargerByteActsAsItsLowFiveBits) {
  struct Case {
    const char* name;
    int command;  // the raw byte
    int parameter;
    uint32_t speed;
    int32_t channelVolume;
    int32_t voiceVolume;  // after one effect tick
  };
  const std::vector<Case> cases = {
      {"36 slides like D, on the row and the ticks", 36, 0x04, 6, 64, 28},
      {"68 slides like D", 68, 0x40, 6, 64, 36},
      {"45 sets the channel volume like M", 45, 0x30, 6, 0x30, 32},
      {"33 sets the speed like A", 33, 3, 3, 64, 32},
      {"27 does nothing", 27, 0x04, 6, 64, 32},
      {"59 (27) does nothing", 59, 0x04, 6, 64, 32},
      {"63 (31) does nothing", 63, 0x04, 6, 64, 32},
      {"4 is D itself", 4, 0x04, 6, 64, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItEvent e = Note(0, 60, 1, 32);
    e.command = c.command;
    e.parameter = c.parameter;
    Song song = Play(OneSampleSong({e}, 8));
    song.Ticks(2);
    EXPECT_EQ(song->Speed(), c.speed);
    EXPECT_EQ(song.Channel(0).volume, c.channelVolume);
    EXPECT_EQ(song.Voice(0).volume, c.voiceVolume);
  }
}

TEST(CommandBytes, ALargerByteBreaksLikeC) {
  // 67 & 31 = 3: C02 on row 1 of order 0 leads to row 2 of order 1.
  ItEvent e = Fx(1, 'C', 2);
  e.command = 67;
  ItModule m = OneSampleSong({e}, 8);
  m.orders = {0, 0};
  Song song = Play(m);
  song.Ticks(13);
  EXPECT_EQ(song->Order(), 1);
  EXPECT_EQ(song->Row(), 2);
}

TEST(SpeedZero, ARowLasts65536TicksAndTheLengthScanAgrees) {
  struct Case {
    const char* name;
    std::vector<ItEvent> events;
    int rowTicks;  // ticks of row 0
  };
  const std::vector<Case> cases = {
      {"initial speed 0", {Note(0, 60)}, 65536},
      {"A03 on the row sets its length", {NoteFx(0, 60, 'A', 3)}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItModule m = OneSampleSong(c.events, 2);
    m.speed = 0;
    m.tempo = 255;
    Song song = Play(m);
    song.Ticks(c.rowTicks);
    EXPECT_EQ(song->Row(), 0);
    song.Ticks(1);
    EXPECT_EQ(song->Row(), 1);
  }
  ItModule m = OneSampleSong({Note(0, 60)}, 2);
  m.speed = 0;
  m.tempo = 255;
  const audio::SongLength length = audio::MeasureSongLength(*LoadIt(m), 3600);
  EXPECT_TRUE(length.ended);
  EXPECT_NEAR(length.seconds, 2 * 65536 * 2.5 / 255, 0.001);
}

}  // namespace
