// The caller loads, plays, pauses, frees and queries musics as fast as it
// can while the output thread renders them, on both outputs. Run it under
// ThreadSanitizer as well: any unguarded sharing shows up there.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <vector>

#include "engine.h"
#include "output_test_modules.h"

namespace audio {
namespace {

using Clock = std::chrono::steady_clock;

void ChurnFor(Engine& engine, std::chrono::milliseconds runTime) {
  const std::vector<uint8_t> image = LoudModuleImage();
  const auto size = static_cast<uint32_t>(image.size());
  std::deque<uint32_t> alive;
  const auto end = Clock::now() + runTime;
  for (unsigned step = 0; Clock::now() < end; ++step) {
    if (alive.size() < 4) {
      const uint32_t music = engine.CreateMusic(image.data(), size);
      ASSERT_NE(music, 0u);
      engine.PlayMusic(music, true);
      alive.push_back(music);
    }
    const uint32_t music = alive[step % alive.size()];
    switch (step % 7) {
      case 0: engine.PauseMusic(music); break;
      case 1: engine.PlayMusic(music, false); break;
      case 2: engine.PlayMusic(music, true); break;
      case 3: engine.StopMusic(music); break;
      case 4: engine.SetGlobalVolume(static_cast<float>(step % 11) / 10.0f); break;
      case 5:
        if (step % 3 == 0) {
          engine.FreeMusic(alive.front());
          alive.pop_front();
        }
        break;
      default: break;
    }
    for (const uint32_t each : alive) {
      const uint64_t position = engine.GetMusicPosition(each);
      ASSERT_LT(position & 0xFFFF, 256u);
      float value = -1.0f;
      ASSERT_TRUE(engine.GetMusicAttribute(each, MusicAttribute::kTempo, &value));
      ASSERT_GT(value, 0.0f);
      float levels[2] = {};
      ASSERT_EQ(engine.GetMusicLevels(each, levels), 8);
      // The music's own frame, before the global volume: it may overshoot
      // full scale a little, but never turn to garbage.
      ASSERT_TRUE(std::isfinite(levels[0]) && std::fabs(levels[0]) < 4.0f);
      ASSERT_TRUE(std::isfinite(levels[1]) && std::fabs(levels[1]) < 4.0f);
    }
  }
  // Musics still playing when the output is released go with it.
}

class EngineStress : public testing::TestWithParam<const char*> {};

TEST_P(EngineStress, CallerChurnsMusicsWhileTheOutputRenders) {
  setenv("SDL_AUDIODRIVER", GetParam(), 1);
  Engine engine;
  ASSERT_TRUE(engine.OpenOutput(44100));
  ChurnFor(engine, std::chrono::milliseconds(1500));
  engine.ReleaseOutput();
  engine.ReleaseOutput();
}

TEST_P(EngineStress, DestroyedWhilePlaying) {
  setenv("SDL_AUDIODRIVER", GetParam(), 1);
  const std::vector<uint8_t> image = LoudModuleImage();
  for (int round = 0; round < 5; ++round) {
    Engine engine;
    ASSERT_TRUE(engine.OpenOutput(44100));
    for (int i = 0; i < 3; ++i) {
      engine.PlayMusic(engine.CreateMusic(image.data(), static_cast<uint32_t>(image.size())), true);
    }
  }
}

// "dummy" is SDL's device-less driver; an unknown driver makes the engine
// fall back to the silent output.
INSTANTIATE_TEST_SUITE_P(Outputs, EngineStress, testing::Values("dummy", "no-such-driver"));

}  // namespace
}  // namespace audio
