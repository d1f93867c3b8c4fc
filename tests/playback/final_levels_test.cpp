// The per-tick final volume and pan against values worked out by hand from
// IT's steps: truncating shifts in IT's order, 16-bit words that wrap, and
// the pan swing within the distance to the nearer side.

#include <gtest/gtest.h>

#include "final_levels.h"
#include "module.h"

namespace {

using namespace audio;

constexpr int32_t kEnvelope(int32_t node) { return node * 65536; }

TEST(FinalLevels, InstrumentVolume) {
  struct Case {
    int32_t volume, channelVolume, fadeout;
    uint8_t sampleVolume;
    int32_t envelope, globalVolume, expected;
    const char* what;
  };
  const Case cases[] = {
      {64, 64, 1024, 128, kEnvelope(64), 128, 32768, "everything full"},
      {32, 64, 1024, 128, kEnvelope(64), 128, 16384, "half note volume"},
      {64, 64, 512, 128, kEnvelope(64), 64, 8192, "half fadeout, half global volume"},
      {64, 64, 1024, 64, kEnvelope(32), 128, 8192, "half sample volume, half envelope"},
      {64, 64, 1024, 128, kEnvelope(64) + 255, 128, 32768, "envelope bits below the factor's are dropped"},
      // 1024 >> 7 = 8; 8 * 127 >> 7 = 7; 7 * 16384 >> 14 = 7; 7 * 127 >> 7 = 6.
      {1, 1, 1024, 127, kEnvelope(64), 127, 6, "each step truncates"},
      {64, 64, 1024, 128, kEnvelope(0), 128, 0, "envelope at 0"},
      // A node stored as 128: 32768 * 32768 >> 14 = 65536, whose low word is
      // 0 before the global volume halves it.
      {64, 64, 1024, 128, kEnvelope(128), 64, 0, "envelope 128 wraps the word"},
      {64, 64, 1024, 128, kEnvelope(64), 256, 0, "global volume 256 wraps the word"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FinalInstrumentVolume(c.volume, c.channelVolume, c.fadeout, c.sampleVolume, c.envelope,
                                    c.globalVolume),
              c.expected)
        << c.what;
  }
}

TEST(FinalLevels, SampleVolume) {
  struct Case { int32_t volume, channelVolume; uint8_t sampleVolume; int32_t globalVolume, expected; };
  const Case cases[] = {
      {64, 64, 128, 128, 32768},
      {32, 64, 128, 64, 8192},
      {64, 64, 128, 0, 0},
      {3, 5, 7, 100, 4},  // 105 >> 4 = 6; 600 >> 7 = 4
      {64, 64, 128, 256, 0},  // 32768 * 256 >> 7 wraps to 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FinalSampleVolume(c.volume, c.channelVolume, c.sampleVolume, c.globalVolume), c.expected)
        << c.volume << ' ' << c.channelVolume << ' ' << int{c.sampleVolume} << ' ' << c.globalVolume;
  }
}

TEST(FinalLevels, Pan) {
  struct Case { int32_t pan, envelope, separation, expected; };
  const Case cases[] = {
      {32, 0, 128, 32}, {0, 0, 128, 0}, {64, 0, 128, 64}, {1, 0, 128, 1},
      // Separation narrows towards the centre: Sep >> 1 over 64.
      {0, 0, 64, 16}, {64, 0, 64, 48}, {0, 0, 0, 32}, {64, 0, 0, 32},
      {0, 0, 127, 0}, {63, 0, 127, 62},  // -2016 >> 6 = -32; 1953 >> 6 = 30
      // The envelope swings by at most the distance to the nearer side.
      {48, 32, 128, 64}, {48, -32, 128, 32}, {16, 8, 128, 20}, {32, -32, 128, 0},
      {16, -1, 128, 15},  // -16 >> 5 = -1: the shift rounds down
      {0, 32, 128, 0}, {64, -32, 128, 64},
      // A pan outside 0..64 is not clamped.
      {80, 0, 128, 80},
      {kPanSurround, 32, 128, kPanSurround}, {kPanSurround, 0, 0, kPanSurround},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FinalPan(c.pan, c.envelope, c.separation), c.expected)
        << c.pan << ' ' << c.envelope << ' ' << c.separation;
  }
}

}  // namespace
