// SDL2 is loaded on first use of the live output instead of being linked.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "sdl_library.h"

namespace audio {
namespace {

// Every entry of the table is called as the live output calls it, on SDL's
// dummy driver: an entry bound to the wrong symbol shows as a wrong answer.
TEST(SdlLibrary, EveryFunctionWorksAndTheTableIsKept) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);  // also set by CTest
  const SdlLibrary* sdl = LoadSdlLibrary();
  ASSERT_NE(sdl, nullptr);
  EXPECT_EQ(LoadSdlLibrary(), sdl);
  EXPECT_EQ(sdl->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "orvane tests"), SDL_TRUE);
  ASSERT_EQ(sdl->InitSubSystem(SDL_INIT_AUDIO), 0);
  ASSERT_NE(sdl->GetCurrentAudioDriver(), nullptr);
  EXPECT_STREQ(sdl->GetCurrentAudioDriver(), "dummy");
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = [](void*, Uint8* stream, int bytes) { std::memset(stream, 0, bytes); };
  const SDL_AudioDeviceID device = sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
  ASSERT_NE(device, 0u);
  EXPECT_EQ(sdl->GetAudioDeviceStatus(device), SDL_AUDIO_PAUSED) << "a device opens paused";
  sdl->PauseAudioDevice(device, 0);
  EXPECT_EQ(sdl->GetAudioDeviceStatus(device), SDL_AUDIO_PLAYING);
  sdl->CloseAudioDevice(device);
  EXPECT_EQ(sdl->GetAudioDeviceStatus(device), SDL_AUDIO_STOPPED) << "a closed device is gone";
  sdl->QuitSubSystem(SDL_INIT_AUDIO);
  EXPECT_EQ(sdl->GetCurrentAudioDriver(), nullptr) << "audio shut down";
}

TEST(SdlLibrary, AMissingLibraryIsNoTableEveryTime) {
  EXPECT_EQ(LoadSdlLibrary("libSDL2-missing.so.0"), nullptr);
  EXPECT_EQ(LoadSdlLibrary("libSDL2-missing.so.0"), nullptr);
  // A library that loads but lacks the functions is no table either.
  EXPECT_EQ(LoadSdlLibrary("libc.so.6"), nullptr);
}

}  // namespace
}  // namespace audio
