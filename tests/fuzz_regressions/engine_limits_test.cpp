// Limits no IT image may break: what the loader agrees to allocate, and
// renders of a fixed length that end whatever the song's flow does.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "it_writer.h"
#include "module.h"
#include "renderer.h"
#include "song_length.h"

namespace {

namespace itw = fixtures::itw;

// Sample headers that all claim the largest length a single sample may have
// while their data is a few frames: the loader must refuse the sum before it
// decodes (and allocates) anything.
TEST(EngineLimits, SampleFramesAreBoundedInAll) {
  struct Case {
    int samples;
    audio::LoadError expected;
  };
  const Case cases[] = {
      {2, audio::LoadError::kTruncated},  // exactly the total: refused only for its missing data
      {3, audio::LoadError::kTooMany},
      {99, audio::LoadError::kTooMany},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    itw::Module m;
    for (int i = 0; i < c.samples; ++i) {
      itw::Sample s = itw::Sample::Sine(16);
      s.lengthOverride = static_cast<int>(audio::kMaxSampleFrames);
      m.samples.push_back(s);
    }
    const std::vector<uint8_t> image = itw::WriteIt(m);
    const audio::LoadResult result = audio::LoadModule(image.data(), image.size());
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, c.expected) << result.detail;
  }
}

itw::Event Command(uint16_t row, uint8_t channel, int command, int parameter) {
  return {.row = row, .channel = channel, .command = command, .parameter = parameter};
}

// Song flows that never reach the end of the order list, or have nothing to
// play: a looping render still fills every block (one with nothing to play
// ends at once), a non-looping one stops, and the length walk returns
// within its limit.
TEST(EngineLimits, EveryFlowRendersForAFixedLengthAndEnds) {
  struct Case {
    const char* name;
    std::vector<uint8_t> orders;  // as stored, terminator included
    std::vector<itw::Event> events;
    uint16_t rows;
    bool nothingToPlay = false;
  };
  const Case cases[] = {
      {"no orders at all", {}, {}, 8, true},
      {"only skip markers", {254, 254, 254, 255}, {}, 8, true},
      {"only the terminator", {255}, {}, 8, true},
      {"order names a missing pattern", {7, 255}, {}, 8},
      {"jump to its own order", {0, 255}, {Command(3, 0, 2, 0)}, 8},
      {"break to its own row", {0, 255}, {Command(2, 0, 3, 2)}, 8},
      {"pattern loop on every row", {0, 255}, {Command(0, 0, 19, 0xB0), Command(1, 0, 19, 0xBF)}, 2},
      {"two channels loop against each other", {0, 255},
       {Command(0, 0, 19, 0xB0), Command(0, 1, 19, 0xB0), Command(3, 0, 19, 0xBF), Command(3, 1, 19, 0xB1)}, 4},
      {"speed 0 and lowest tempo", {0, 255}, {Command(0, 0, 1, 0), Command(0, 1, 20, 0x00)}, 8},
      {"tempo slides down every tick", {0, 255}, {Command(0, 0, 20, 0x0F), Command(1, 0, 20, 0x0F)}, 2},
      {"longest pattern delay", {0, 255}, {Command(0, 0, 19, 0xEF), Command(1, 0, 1, 255)}, 2},
  };
  constexpr uint32_t kRate = 8000;
  constexpr std::size_t kBlock = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    itw::Module m;
    m.rawOrders = true;
    m.orders = c.orders;
    m.patterns[0].rows = c.rows;
    m.patterns[0].events = c.events;
    m.samples.push_back(itw::Sample::Sine(16));
    const std::vector<uint8_t> image = itw::WriteIt(m);
    const audio::LoadResult loaded = audio::LoadModule(image.data(), image.size());
    ASSERT_TRUE(loaded) << loaded.detail;

    const audio::SongLength length = audio::MeasureSongLength(*loaded.module, 30.0);
    EXPECT_LE(length.seconds, 30.0 + 3.0);

    std::vector<float> block(kBlock * 2);
    audio::Renderer looping(loaded.module, kRate);
    EXPECT_EQ(looping.HasNoLength(), c.nothingToPlay);
    if (c.nothingToPlay) {
      EXPECT_EQ(length.seconds, 0.0);
      EXPECT_EQ(looping.Render(block.data(), kBlock), 0u);
      continue;
    }
    for (int i = 0; i < 20; ++i) ASSERT_EQ(looping.Render(block.data(), kBlock), kBlock);

    audio::Renderer once(loaded.module, kRate);
    once.SetPassLimit(1);
    // Ten minutes covers any song these patterns make before the end watch
    // sees a row played again.
    constexpr std::size_t kTenMinutes = 10u * 60 * kRate / kBlock;
    std::size_t blocks = 0;
    while (blocks < kTenMinutes && once.Render(block.data(), kBlock) == kBlock) ++blocks;
    EXPECT_LT(blocks, kTenMinutes);
  }
}

// Found by the render fuzzer: an instrument with full resonance and the
// cutoff left open made the filter diverge to infinity at output rates
// below about 16 kHz.
TEST(EngineLimits, ResonantFilterStaysFiniteAtEveryRate) {
  itw::Module m;
  m.samples.push_back(itw::Sample::Constant(100, 64));
  itw::Instrument instrument;
  instrument.filterResonance = 0x80 | 127;
  for (const uint8_t cutoff : {uint8_t{0}, uint8_t{0x80 | 127}, uint8_t{0x80 | 100}}) {
    instrument.filterCutoff = cutoff;
    m.instruments = {instrument};
    m.patterns[0].events = {{.row = 0, .channel = 0, .note = 96, .instrument = 1}};
    const std::vector<uint8_t> image = itw::WriteIt(m);
    const audio::LoadResult loaded = audio::LoadModule(image.data(), image.size());
    ASSERT_TRUE(loaded) << loaded.detail;
    for (const uint32_t rate : {4000u, 8000u, 11025u, 22050u, 44100u, 96000u}) {
      SCOPED_TRACE(testing::Message() << "cutoff " << int{cutoff} << ", rate " << rate);
      audio::Renderer renderer(loaded.module, rate);
      std::vector<float> out(rate / 2 * 2);
      renderer.Render(out.data(), rate / 2);
      std::size_t bad = 0;
      for (const float x : out) bad += std::isfinite(x) && std::fabs(x) < 16.0f ? 0 : 1;
      EXPECT_EQ(bad, 0u);
    }
  }
}

}  // namespace
