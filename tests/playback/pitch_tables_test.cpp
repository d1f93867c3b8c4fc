// The replayer's arithmetic tables against the values IT uses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "it_random.h"
#include "pitch_tables.h"

namespace {

using namespace audio;

TEST(PitchTables, NotePitchMatchesTheTrackerTable) {
  struct Case { uint8_t note; uint32_t value; };
  for (const Case& c : {Case{0, 2048}, Case{11, 3866}, Case{49, 34716}, Case{60, 65536},
                        Case{69, 110218}, Case{108, 1048576}, Case{119, 1979448}}) {
    EXPECT_EQ(NotePitch(c.note), c.value) << int{c.note};
  }
  EXPECT_EQ(NoteFrequency(8363, 60), 8363u);
  EXPECT_EQ(NoteFrequency(8000, 72), 16000u);
}

// The tables are built at compile time; every entry is the one the
// library's own exp2 and sin give, rounded, apart from IT's typed entries.
TEST(PitchTables, EveryEntryIsTheRoundedPowerOrSine) {
  auto round16 = [](double exponent) { return static_cast<uint32_t>(std::lround(65536.0 * std::exp2(exponent))); };
  for (int n = 0; n < 120; ++n) ASSERT_EQ(NotePitch(static_cast<uint8_t>(n)), round16((n - 60) / 12.0)) << n;
  const std::set<int32_t> typed = {21 * 4, 35 * 4, 108 * 4, 152 * 4, 201 * 4, 243 * 4, -7, -11, -15,
                                   -85 * 4, -132 * 4, -133 * 4, -135 * 4, -214 * 4};
  for (int32_t units = -1024; units <= 1024; ++units) {
    // Coarse entries are reached every fourth unit from 16 on.
    if ((units >= 16 || units <= -16) && units % 4 != 0) continue;
    if (typed.count(units) != 0) continue;
    const double exponent = units / 768.0;
    const uint32_t expected = units < 0 ? std::min<uint32_t>(65535, round16(exponent)) : round16(exponent);
    ASSERT_EQ(LinearSlide(65536, units), expected) << units;
  }
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(WaveformValue(0, static_cast<uint8_t>(i)), std::lround(64.0 * std::sin(2.0 * M_PI * i / 256.0))) << i;
  }
}

TEST(PitchTables, LinearSlidesUseTheTablesWithTheirTypos) {
  struct Case { int32_t units; uint32_t expected; };
  // From 65536 Hz the result is the table entry itself.
  for (const Case& c : {Case{0, 65536}, Case{1, 65595}, Case{15, 66429}, Case{-1, 65477},
                        Case{-7, 65359}, Case{-15, 64645},
                        Case{84, 70693},    // Up[21], a typo in IT's table
                        Case{87, 70693},    // the two low bits are dropped
                        Case{-340, 48128},  // Down[85], a typo
                        Case{768, 131072}}) {  // the last: an octave up
    EXPECT_EQ(LinearSlide(65536, c.units), c.expected) << c.units;
  }
}

// Coarse slides past the 257 entries (pitch envelope nodes beyond +-32)
// read on through IT's data block: the down table's words run into the fine
// down table, the up table and the waveforms, the up table's dwords into the
// fine up table, the waveforms, the note table and the text after it. The
// gaps between the tables read zeros, and the text spaces wherever it was
// not measured.
TEST(PitchTables, CoarseSlidesPastTheTablesReadTheMemoryThatFollows) {
  struct Case { const char* what; int32_t units; uint32_t expected; };
  const Case cases[] = {
      {"down 512: low word of up entry 112", -2048, 98193 & 0xFFFF},
      {"down 768: low word of up entry 240", -3072, 155872 & 0xFFFF},
      {"down 409: high word of up entry 60", -1636, 1},
      {"down 1024: ramp-down bytes 96 and 97 (16, 15)", -4096, 0x0F10},
      {"up 512: note 40 of the pitch table", 2048, 20643},
      {"up 591: note 119, the last", 2364, 1979448},
      {"up 433: square bytes, all 64", 1732, 0x40404040},
      {"up 307: sine bytes 108 to 111 (30, 29, 27, 26)", 1228, 0x1A1B1D1E},
      {"up 280: sine bytes 0 to 3 (0, 2, 3, 5)", 1120, 0x05030200},
      {"down 272: fine down entry 0", -1088, 65535},
      {"down 275: fine down entry 3", -1100, 65359},
      {"down 279: fine down entry 7, its typo", -1116, 65359},
      {"down 287: fine down entry 15, the last before the up table", -1148, 64645},
      {"up 264: fine up entry 0", 1056, 65536},
      {"up 275: fine up entry 11", 1100, 66190},
      {"up 279: fine up entry 15, the last before the sine", 1116, 66429},
      {"down 818: low word of fine up entry 1", -3272, 65595 & 0xFFFF},
      {"down 827: high word of fine up entry 5", -3308, 1},
      {"up 257: unknown gap after the up table", 1028, 0},
      {"down 804: the word at byte 1032 of the up table", -3216, 0},
      {"up 263: its last dword", 1052, 0},
      {"up 592: the first dword past the note table, spaces", 2368, 0x20202020},
      {"up 680: the text there, \" in \"", 2720, 0x206E6920},
      {"up 768: the text there, a letter and three spaces", 3072, 0x20202077},
      {"up 1016: node 127, spaces", 4064, 0x20202020},
      {"down 257: unknown gap after the down table", -1028, 0},
      {"down 271: its last word", -1084, 0},
      {"down 810: unknown gap after the up table", -3240, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // From 65536 Hz the result is the factor read; the two low bits drop.
    EXPECT_EQ(LinearSlide(65536, c.units), c.expected);
    EXPECT_EQ(LinearSlide(65536, c.units + (c.units > 0 ? 3 : -3)), c.expected);
  }
}

TEST(PitchTables, AmigaSlidesWorkOnThePeriodAndCutWhenTooHigh) {
  uint32_t f = 8363;  // period 1712
  ASSERT_TRUE(AmigaSlide(f, 856));  // half the period: an octave up
  EXPECT_EQ(f, 16726u);
  ASSERT_TRUE(AmigaSlide(f, -856));
  EXPECT_EQ(f, 8363u);
  uint32_t high = 8363;
  EXPECT_FALSE(AmigaSlide(high, 1712));  // period 0: the note is cut
  EXPECT_EQ(high, 8363u);
}

TEST(PitchTables, Waveforms) {
  struct Case { uint8_t waveform, position; int expected; };
  for (const Case& c : {Case{0, 0, 0}, Case{0, 64, 64}, Case{0, 192, -64}, Case{0, 16, 24},
                        Case{1, 0, 64}, Case{1, 1, 63}, Case{1, 255, -64}, Case{2, 0, 64},
                        Case{2, 127, 64}, Case{2, 128, 0}}) {
    EXPECT_EQ(WaveformValue(c.waveform, c.position), c.expected)
        << int{c.waveform} << "/" << int{c.position};
  }
}

TEST(ItRandomTest, FirstDrawsMatchTheReplayer) {
  ItRandom random;
  random.Seed();
  for (int expected : {202, 198, 107, 207, 204, 19, 63, 140}) EXPECT_EQ(random.Next(), expected);
}

}  // namespace
