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
// stop at the tables' last entries: 2^(256/192) = 2^(4/3) up, which is the
// pitch table's E-6 entry (165140), and 2^(-4/3) down, its G#4 (26008).
// A note bent that far sounds four thirds of an octave away, and no
// further however far the node lies.
TEST(PitchTables, CoarseSlidesBeyondTheTablesStopAtTheirLastEntry) {
  struct Case { const char* what; int32_t units; uint32_t expected; };
  const Case cases[] = {
      {"up 1024 units, the last entry itself", 1024, 8363u * 165140u >> 16},
      {"up 1028, one step past it", 1028, 8363u * 165140u >> 16},
      {"up 2048, node +64", 2048, 8363u * 165140u >> 16},
      {"up 4064, node +127", 4064, 8363u * 165140u >> 16},
      {"down 1024, the last entry itself", -1024, 8363u * 26008u >> 16},
      {"down 1028", -1028, 8363u * 26008u >> 16},
      {"down 4096, node -128", -4096, 8363u * 26008u >> 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LinearSlide(8363, c.units), c.expected);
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
