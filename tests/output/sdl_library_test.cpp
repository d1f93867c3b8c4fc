// SDL2 is loaded on first use of the live output instead of being linked.

#include <gtest/gtest.h>

#include "sdl_library.h"

namespace audio {
namespace {

TEST(SdlLibrary, ResolvesEveryFunctionOnceAndKeepsTheTable) {
  const SdlLibrary* sdl = LoadSdlLibrary();
  ASSERT_NE(sdl, nullptr);
  for (const void* function :
       {reinterpret_cast<const void*>(sdl->SetHint), reinterpret_cast<const void*>(sdl->InitSubSystem),
        reinterpret_cast<const void*>(sdl->QuitSubSystem), reinterpret_cast<const void*>(sdl->OpenAudioDevice),
        reinterpret_cast<const void*>(sdl->CloseAudioDevice), reinterpret_cast<const void*>(sdl->PauseAudioDevice),
        reinterpret_cast<const void*>(sdl->GetAudioDeviceStatus),
        reinterpret_cast<const void*>(sdl->GetCurrentAudioDriver)}) {
    EXPECT_NE(function, nullptr);
  }
  EXPECT_EQ(LoadSdlLibrary(), sdl);
}

TEST(SdlLibrary, AMissingLibraryIsNoTableEveryTime) {
  EXPECT_EQ(LoadSdlLibrary("libSDL2-missing.so.0"), nullptr);
  EXPECT_EQ(LoadSdlLibrary("libSDL2-missing.so.0"), nullptr);
}

}  // namespace
}  // namespace audio
