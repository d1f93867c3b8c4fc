// The engine: load an IT image, measure the song's length the way
// `orvane info` does, and render a second with looping on and then to the
// song's end (at most eight seconds) with looping off.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "module.h"
#include "renderer.h"
#include "song_length.h"

namespace {

// A low rate keeps each run short; the mixer's paths are the same.
constexpr uint32_t kRate = 8000;
constexpr std::size_t kBlock = 512;
constexpr std::size_t kLoopedFrames = kRate * 1;
constexpr std::size_t kToEndFrames = kRate * 8;

void CheckFinite(const std::vector<float>& block, std::size_t frames) {
  for (std::size_t i = 0; i < frames * 2; ++i) {
    if (!std::isfinite(block[i])) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const audio::LoadResult loaded = audio::LoadModule(data, size);
  if (!loaded) {
    if (loaded.error == audio::LoadError::kNone) std::abort();
    return 0;
  }
  audio::MeasureSongLength(*loaded.module, 120.0);

  std::vector<float> block(kBlock * 2);
  audio::Renderer renderer(loaded.module, kRate);
  for (std::size_t done = 0; done < kLoopedFrames; done += kBlock) {
    const std::size_t got = renderer.Render(block.data(), kBlock);
    // A song of no length has nothing to play, looping or not; any other
    // song loops for ever without a pass limit.
    if (renderer.HasNoLength()) {
      if (got != 0) std::abort();
      break;
    }
    if (got != kBlock) std::abort();
    CheckFinite(block, kBlock);
  }

  renderer.Restart();
  renderer.SetPassLimit(1);
  for (std::size_t done = 0; done < kToEndFrames;) {
    const std::size_t got = renderer.Render(block.data(), kBlock);
    if (got > kBlock) std::abort();
    CheckFinite(block, got);
    if (got < kBlock) break;
    done += got;
  }
  return 0;
}
