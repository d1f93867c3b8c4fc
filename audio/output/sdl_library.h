#pragma once

// SDL2, loaded at run time. Only the live output needs SDL, and linking it
// would make every program (render, convert, the C library) load SDL and
// the ~55 libraries it pulls (X11, Wayland, PulseAudio) at start-up. The
// table holds the few SDL functions the output calls.

#include <SDL.h>

namespace audio {

struct SdlLibrary {
  decltype(&SDL_SetHint) SetHint;
  decltype(&SDL_InitSubSystem) InitSubSystem;
  decltype(&SDL_QuitSubSystem) QuitSubSystem;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
  decltype(&SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;
  decltype(&SDL_GetCurrentAudioDriver) GetCurrentAudioDriver;
};

// The system's SDL2 runtime library.
inline constexpr const char* kSdlLibraryName = "libSDL2-2.0.so.0";

// Loads `libraryName` (once per process; it stays loaded, as SDL's threads
// may outlive any one output) and resolves the table. Null when the library
// is missing or lacks one of the functions. Thread-safe.
const SdlLibrary* LoadSdlLibrary(const char* libraryName = kSdlLibraryName);

}  // namespace audio
