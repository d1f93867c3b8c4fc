// Rendered output end to end: the channel filter on a noise sample, and the
// bundled J2B demos converted and played through the engine in-process.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cvtj2b2it.h"
#include "playback_support.h"
#include "renderer.h"
#include "signal_measures.h"

namespace {

using namespace playback_test;
using fixtures::ItModule;

constexpr std::size_t kRowFrames = 6 * 882;

// The left channel's high-band share over `frames` frames from `from`.
double HighBandShare(const std::vector<float>& stereo, std::size_t from, std::size_t frames) {
  return testsupport::HighBandShare(stereo.data() + 2 * from, frames, 2);
}

fixtures::ItSample Noise() {
  fixtures::ItSample s;
  uint32_t state = 12345;
  for (int i = 0; i < 8192; ++i) {
    state = state * 1103515245u + 12345u;
    s.frames.push_back(static_cast<int16_t>(static_cast<int>((state >> 16) & 0xFF) - 128));
  }
  s.loop = true;
  s.loopEnd = 8192;
  s.c5Speed = 44100;  // C-5 plays it at the output rate: the full band
  return s;
}

TEST(FilterResponse, FilteredNoiseLosesItsHighBandUntilTheNextNote) {
  // Row 0 open, row 1 Z20 (about 330 Hz), row 2 Z7F (back to open: the old
  // coefficients keep acting), row 3 a new note clears them.
  ItModule m;
  m.samples.push_back(Noise());
  m.patterns[0].rows = 4;
  m.patterns[0].events = {Note(0, 60), Fx(1, 'Z', 0x20), Fx(2, 'Z', 0x7F), Note(3, 60)};
  audio::Renderer renderer(LoadIt(m), 44100);
  renderer.SetPassLimit(1);
  std::vector<float> out(4 * kRowFrames * 2);
  ASSERT_EQ(renderer.Render(out.data(), 4 * kRowFrames), 4 * kRowFrames);
  // Skip the first 500 frames of each row: ramps and the filter settling.
  double share[4];
  for (int row = 0; row < 4; ++row) share[row] = HighBandShare(out, row * kRowFrames + 500, 4000);
  EXPECT_GT(share[0], 0.5) << "open: noise keeps its high band";
  EXPECT_LT(share[1], 0.05 * share[0]) << "Z20 takes the high band away";
  EXPECT_LT(share[2], 0.05 * share[0]) << "Z7F keeps the last coefficients";
  EXPECT_GT(share[3], 0.5 * share[0]) << "a new note plays unfiltered";
}

TEST(J2bPlayback, TheDemosConvertAndPlayToTheirEnd) {
  for (const char* name : {"demo_am.j2b", "demo_amff.j2b"}) {
    SCOPED_TRACE(name);
    // The converter holds its whole image buffer: too big for the stack.
    auto converter = std::make_unique<j2b2itConvertor>();
    const std::string path = std::string(ORVANE_EXAMPLES) + "/" + name;
    ASSERT_EQ(converter->LoadFile(path.c_str()), 0);
    audio::LoadResult loaded = audio::LoadModule(converter->GetImage(), converter->GetImageSize());
    ASSERT_TRUE(loaded) << loaded.detail;
    EXPECT_TRUE(loaded.module->UsesInstruments());

    audio::Renderer renderer(loaded.module, 44100);
    renderer.SetPassLimit(1);
    std::vector<float> block(4096 * 2);
    std::size_t total = 0;
    float peak = 0.0f;
    bool finite = true;
    int lastOrder = 0;
    const std::size_t limit = 44100 * 600;  // ten minutes: far beyond any demo
    while (total < limit) {
      const std::size_t got = renderer.Render(block.data(), 4096);
      for (std::size_t i = 0; i < got * 2; ++i) {
        finite = finite && std::isfinite(block[i]);
        peak = std::max(peak, std::fabs(block[i]));
      }
      lastOrder = std::max<int>(lastOrder, renderer.Order());
      total += got;
      if (got < 4096) break;
    }
    EXPECT_TRUE(renderer.SongEnded());
    EXPECT_LT(total, limit);
    EXPECT_GT(total, 44100u) << "more than a second of music";
    EXPECT_TRUE(finite);
    EXPECT_GT(peak, 0.01f) << "audible";
    EXPECT_LT(peak, 4.0f);
    EXPECT_GT(lastOrder, 0) << "the song moves through its orders";
  }
}

}  // namespace
