// The engine facade on SDL's dummy driver (and the silent output where no
// device opens): every operation, the harmless calls with no music, and
// positions and levels moving only while a music plays.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine.h"
#include "eventually.h"
#include "output_test_modules.h"

namespace audio {
namespace {

// The sample rate used for every output opened in this file.
constexpr uint32_t kRate = 44100;

// A position packs the order in its low 16 bits and the row in the next 16; e.g. 0x00030001 is
// order 1, row 3.
uint16_t OrderOf(uint64_t position) { return static_cast<uint16_t>(position & 0xFFFF); }
uint16_t RowOf(uint64_t position) { return static_cast<uint16_t>((position >> 16) & 0xFFFF); }

using testsupport::Eventually;

// Every test starts with the output already open on the dummy driver. The ASSERT in SetUp stops
// the test before its body if that fails.
class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    // Also set by CTest; repeated so the binary works when run by hand.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(engine_.OpenOutput(kRate));
  }

  // A result of 0 means the image was refused.
  uint32_t MakeMusic(const std::vector<uint8_t>& image) {
    return engine_.CreateMusic(image.data(), static_cast<uint32_t>(image.size()));
  }

  Engine engine_;
};

TEST_F(EngineTest, UsesSdlsDummyDriver) { EXPECT_STREQ(engine_.OutputName(), "SDL2 (dummy)"); }

TEST_F(EngineTest, BadImagesGiveNoMusic) {
  const std::vector<uint8_t> loud = LoudModuleImage();
  std::vector<uint8_t> badMagic = loud;
  badMagic[0] = 'X';
  const std::vector<uint8_t> truncated(loud.begin(), loud.begin() + static_cast<long>(loud.size() / 2));
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
  };
  // Each image must be refused with handle 0: empty, the magic alone, a corrupt first byte, the
  // first half of a valid module, and plain text.
  const Case cases[] = {
      {"empty", {}},
      {"magic only", {'I', 'M', 'P', 'M'}},
      {"wrong magic", badMagic},
      {"cut in half", truncated},
      {"text", std::vector<uint8_t>(200, 'a')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeMusic(c.image), 0u) << c.name;
  }
  // A null pointer with a nonzero size, and valid data with a size of 0, are refused the same way.
  EXPECT_EQ(engine_.CreateMusic(nullptr, 1000), 0u);
  EXPECT_EQ(engine_.CreateMusic(loud.data(), 0), 0u);
}

// Every per-music call with something that is not a live music must do
// nothing, answer "no music" and leave the caller's buffers alone.
void ExpectHarmless(Engine& engine, uint32_t handle, const std::string& what) {
  // The values 42 and {7, 8} are sentinels: any write to the caller's buffers would change them.
  SCOPED_TRACE(what);
  engine.PlayMusic(handle, true);
  engine.PlayMusic(handle, false);
  engine.PauseMusic(handle);
  engine.StopMusic(handle);
  engine.FreeMusic(handle);
  EXPECT_EQ(engine.GetMusicPosition(handle), 0u);
  float value = 42.0f;
  EXPECT_FALSE(engine.GetMusicAttribute(handle, MusicAttribute::kTempo, &value));
  EXPECT_FALSE(engine.GetMusicAttribute(handle, MusicAttribute::kSpeed, &value));
  EXPECT_EQ(value, 42.0f);
  float levels[2] = {7.0f, 8.0f};
  // A handle that is not a live music answers -1 for levels, where a live music answers 8.
  EXPECT_EQ(engine.GetMusicLevels(handle, levels), -1);
  EXPECT_EQ(levels[0], 7.0f);
  EXPECT_EQ(levels[1], 8.0f);
}

TEST_F(EngineTest, CallsWithoutALiveMusicAreHarmless) {
  const uint32_t freed = MakeMusic(LoudModuleImage());
  ASSERT_NE(freed, 0u);
  engine_.PlayMusic(freed, true);
  engine_.FreeMusic(freed);
  const uint32_t other = MakeMusic(LoudModuleImage());
  ASSERT_NE(other, 0u);
  // Creating right after a free must hand out a new value, so a stale handle can never reach
  // another music.
  EXPECT_NE(other, freed) << "a freed handle must not come back";

  ExpectHarmless(engine_, 0, "handle 0");
  ExpectHarmless(engine_, freed, "freed handle");
  ExpectHarmless(engine_, 0xDEADBEEF, "never made");

  engine_.ReleaseOutput();
  // After ReleaseOutput the handle 'other' counts as gone, although it was never freed.
  ExpectHarmless(engine_, other, "after release");
  engine_.ReleaseOutput();  // twice is harmless
  // With no output, CreateMusic refuses and the name reads "none".
  EXPECT_EQ(MakeMusic(LoudModuleImage()), 0u) << "no output, no music";
  EXPECT_STREQ(engine_.OutputName(), "none");
}

TEST_F(EngineTest, NoMusicBeforeTheOutputOpensAndAfterReopeningItWorks) {
  Engine unopened;
  // An engine whose output was never opened refuses music. The rest of the test shows that release
  // and reopen on one engine works again.
  EXPECT_EQ(unopened.CreateMusic(LoudModuleImage().data(), static_cast<uint32_t>(LoudModuleImage().size())),
            0u);
  engine_.ReleaseOutput();
  ASSERT_TRUE(engine_.OpenOutput(kRate));
  EXPECT_NE(MakeMusic(LoudModuleImage()), 0u);
}

TEST_F(EngineTest, RefusesImpossibleRates) {
  Engine other;
  EXPECT_FALSE(other.OpenOutput(0));
  // 0 Hz and ten million Hz are refused, and a failed open leaves the name at "none".
  EXPECT_FALSE(other.OpenOutput(10'000'000));
  EXPECT_STREQ(other.OutputName(), "none");
}

TEST_F(EngineTest, AttributesAreTheModulesTempoAndSpeed) {
  const uint32_t music = MakeMusic(LoudModuleImage());
  ASSERT_NE(music, 0u);
  float tempo = 0.0f;
  float speed = 0.0f;
  EXPECT_TRUE(engine_.GetMusicAttribute(music, MusicAttribute::kTempo, &tempo));
  EXPECT_TRUE(engine_.GetMusicAttribute(music, MusicAttribute::kSpeed, &speed));
  EXPECT_EQ(tempo, static_cast<float>(kLoudModuleTempo));
  EXPECT_EQ(speed, static_cast<float>(kLoudModuleSpeed));
  // An attribute value outside the enum, and a null out-pointer, both answer false.
  EXPECT_FALSE(engine_.GetMusicAttribute(music, static_cast<MusicAttribute>(0x999), &tempo));
  EXPECT_FALSE(engine_.GetMusicAttribute(music, MusicAttribute::kTempo, nullptr));
}

TEST_F(EngineTest, ImageMayBeFreedOnceTheMusicIsMade) {
  auto image = std::make_unique<std::vector<uint8_t>>(LoudModuleImage());
  const uint32_t music = MakeMusic(*image);
  ASSERT_NE(music, 0u);
  // The image is overwritten and freed before play, so a moving position shows the music runs
  // without reading the caller's buffer again.
  std::memset(image->data(), 0xCD, image->size());
  image.reset();
  engine_.PlayMusic(music, true);
  EXPECT_TRUE(Eventually([&] { return engine_.GetMusicPosition(music) != 0; }));
}

TEST_F(EngineTest, PositionMovesWhilePlayingAndStandsStillWhilePaused) {
  const uint32_t music = MakeMusic(LoudModuleImage());
  ASSERT_NE(music, 0u);
  EXPECT_EQ(engine_.GetMusicPosition(music), 0u) << "not started yet";

  engine_.PlayMusic(music, true);
  // Reaching row 2 shows the output thread advances the music on its own.
  ASSERT_TRUE(Eventually([&] { return RowOf(engine_.GetMusicPosition(music)) >= 2; }));

  engine_.PauseMusic(music);
  const uint64_t paused = engine_.GetMusicPosition(music);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // 100 ms paused must leave the position exactly as it was.
  EXPECT_EQ(engine_.GetMusicPosition(music), paused);

  // Resuming carries on from the paused place, not from the start.
  engine_.PlayMusic(music, false);
  const uint64_t resumed = engine_.GetMusicPosition(music);
  // Straight after a resume the position still equals the paused one: PlayMusic with false does
  // not rewind.
  EXPECT_EQ(resumed, paused);
  EXPECT_TRUE(Eventually([&] { return engine_.GetMusicPosition(music) != paused; }));

  // Stop holds the position too; play with restart goes back to the start.
  engine_.StopMusic(music);
  const uint64_t stopped = engine_.GetMusicPosition(music);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(engine_.GetMusicPosition(music), stopped);
  engine_.PlayMusic(music, true);
  const uint64_t restarted = engine_.GetMusicPosition(music);
  EXPECT_EQ(OrderOf(restarted), 0);
  // The restart lands at order 0. Row 1 is allowed because the output may pass a row between the
  // restart and this query.
  EXPECT_LE(RowOf(restarted), 1);
}

TEST_F(EngineTest, TheMusicLoopsPastItsEnd) {
  const uint32_t music = MakeMusic(LoudModuleImage());
  ASSERT_NE(music, 0u);
  engine_.PlayMusic(music, true);
  // The loud module is one short order: reaching its last row and then a
  // row near the start again shows it wrapped instead of falling silent.
  ASSERT_TRUE(Eventually([&] { return RowOf(engine_.GetMusicPosition(music)) >= kLoudModuleRows - 4; }));
  EXPECT_TRUE(Eventually([&] { return RowOf(engine_.GetMusicPosition(music)) < 4; }));
  float levels[2] = {};
  // A level above 0.05 after the wrap shows sound continues.
  EXPECT_TRUE(Eventually([&] {
    return engine_.GetMusicLevels(music, levels) == 8 && std::fabs(levels[0]) > 0.05f;
  }));
}

TEST_F(EngineTest, LevelsFollowTheMusicNotTheGlobalVolume) {
  const uint32_t music = MakeMusic(LoudModuleImage());
  ASSERT_NE(music, 0u);
  float levels[2] = {-5.0f, -5.0f};
  // A live music that has not started answers 8 with levels of exactly 0.
  EXPECT_EQ(engine_.GetMusicLevels(music, levels), 8);
  EXPECT_EQ(levels[0], 0.0f) << "nothing is heard before play";
  EXPECT_EQ(levels[1], 0.0f);

  engine_.SetGlobalVolume(0.0f);  // levels are taken before the global volume
  engine_.PlayMusic(music, true);
  EXPECT_TRUE(Eventually([&] {
    engine_.GetMusicLevels(music, levels);
    return std::fabs(levels[0]) > 0.1f && std::fabs(levels[1]) > 0.1f;
  }));
  // The upper bound catches runaway levels while the global volume is 0.
  EXPECT_LT(std::fabs(levels[0]), 2.0f);

  engine_.PauseMusic(music);
  EXPECT_EQ(engine_.GetMusicLevels(music, levels), 8);
  EXPECT_EQ(levels[0], 0.0f) << "a paused music is not heard";
  EXPECT_EQ(levels[1], 0.0f);
}

TEST_F(EngineTest, TwoMusicsPlayAndFreeIndependently) {
  const uint32_t first = MakeMusic(LoudModuleImage());
  const uint32_t second = MakeMusic(LoudModuleImage());
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  ASSERT_NE(first, second);
  engine_.PlayMusic(first, true);
  engine_.PlayMusic(second, true);
  ASSERT_TRUE(Eventually([&] { return engine_.GetMusicPosition(second) != 0; }));
  // Freeing one music must not disturb the other: the second keeps advancing and the freed handle
  // reads 0.
  engine_.FreeMusic(first);
  const uint64_t before = engine_.GetMusicPosition(second);
  EXPECT_TRUE(Eventually([&] { return engine_.GetMusicPosition(second) != before; }));
  EXPECT_EQ(engine_.GetMusicPosition(first), 0u);
}

// With no usable device the output says it is lost and keeps trying; a
// playing music waits for a device instead of running on unheard.
TEST(EngineWithoutDevice, IsLostAndTheMusicWaits) {
  const char* previous = std::getenv("SDL_AUDIODRIVER");
  // The value is copied because setenv may invalidate the pointer getenv returned.
  const std::string saved = previous != nullptr ? previous : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  Engine engine;
  const bool opened = engine.OpenOutput(kRate);
  // OpenOutput succeeds without a device; the missing device shows only through OutputLost.
  ASSERT_TRUE(opened);
  EXPECT_TRUE(engine.OutputLost());
  EXPECT_STREQ(engine.OutputName(), "none");
  const std::vector<uint8_t> image = LoudModuleImage();
  const uint32_t music = engine.CreateMusic(image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_NE(music, 0u);
  engine.PlayMusic(music, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(engine.GetMusicPosition(music), 0u) << "nothing is heard, so nothing moves";
  float levels[2] = {-1.0f, -1.0f};
  EXPECT_EQ(engine.GetMusicLevels(music, levels), 8);
  EXPECT_EQ(levels[0], 0.0f);

  // A device that appears is found by the next retry, and the music starts.
  setenv("SDL_AUDIODRIVER", saved.empty() ? "dummy" : saved.c_str(), 1);
  // The test makes no further call, so the retry runs by itself and picks up the restored driver.
  EXPECT_TRUE(Eventually([&] { return !engine.OutputLost(); }));
  EXPECT_STREQ(engine.OutputName(), "SDL2 (dummy)");
  EXPECT_TRUE(Eventually([&] { return engine.GetMusicPosition(music) != 0; }));
  // The music is paused and freed before the engine goes out of scope.
  engine.PauseMusic(music);
  engine.FreeMusic(music);
}

}  // namespace
}  // namespace audio
