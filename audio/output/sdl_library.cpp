#include "sdl_library.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace audio {
namespace {

template <typename Function>
bool Resolve(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}

std::unique_ptr<SdlLibrary> Open(const char* libraryName) {
  // RTLD_LOCAL: SDL's symbols stay out of the global namespace, so nothing
  // else in the process binds to them by accident.
  void* handle = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  auto library = std::make_unique<SdlLibrary>();
  const bool complete = Resolve(handle, "SDL_SetHint", library->SetHint) &&
                        Resolve(handle, "SDL_InitSubSystem", library->InitSubSystem) &&
                        Resolve(handle, "SDL_QuitSubSystem", library->QuitSubSystem) &&
                        Resolve(handle, "SDL_OpenAudioDevice", library->OpenAudioDevice) &&
                        Resolve(handle, "SDL_CloseAudioDevice", library->CloseAudioDevice) &&
                        Resolve(handle, "SDL_PauseAudioDevice", library->PauseAudioDevice) &&
                        Resolve(handle, "SDL_GetAudioDeviceStatus", library->GetAudioDeviceStatus) &&
                        Resolve(handle, "SDL_GetCurrentAudioDriver", library->GetCurrentAudioDriver);
  if (!complete) {
    dlclose(handle);
    return nullptr;
  }
  return library;
}

}  // namespace

const SdlLibrary* LoadSdlLibrary(const char* libraryName) {
  // A failed load is remembered too: the live output retries its device
  // every few hundred milliseconds, and a missing library stays missing.
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<SdlLibrary>> loaded;
  std::lock_guard<std::mutex> guard(lock);
  auto [entry, inserted] = loaded.try_emplace(libraryName);
  if (inserted) entry->second = Open(libraryName);
  return entry->second.get();
}

}  // namespace audio
