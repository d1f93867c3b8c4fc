#include "sdl_output.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>

#include "sdl_library.h"
#include "thread_priority.h"

namespace audio {
namespace {

// SDL's audio set-up and tear-down are process-wide and not thread-safe;
// outputs open and close on threads of their own, so they take turns here.
std::mutex& SdlSetupLock() {
  static std::mutex lock;
  return lock;
}

class SdlOutput final : public OutputDevice {
 public:
  explicit SdlOutput(FrameSource& source) : source_(source) {}

  ~SdlOutput() override {
    std::lock_guard<std::mutex> setup(SdlSetupLock());
    // Closing the device waits for a running callback to return, so the
    // source is never pulled after this.
    if (device_ != 0) sdl_->CloseAudioDevice(device_);
    if (subsystemUp_) sdl_->QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Open(uint32_t sampleRate) {
    // Without the library there is no device to open, like a machine
    // without sound: the caller reports the output lost and retries.
    sdl_ = LoadSdlLibrary();
    if (sdl_ == nullptr) return false;
    std::lock_guard<std::mutex> setup(SdlSetupLock());
    // SDL would otherwise take over SIGINT and SIGTERM, and the programs
    // that play would no longer stop on Ctrl+C or kill.
    sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL's audio thread asks for real-time scheduling where the system
    // grants it, so that a busy machine does not starve the device.
    sdl_->SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
    if (sdl_->InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystemUp_ = true;

    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(sampleRate);
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = static_cast<Uint16>(kOutputBlockFrames);
    wanted.callback = &SdlOutput::Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No allowed changes: SDL converts to whatever the device really takes,
    // so the engine always renders at the rate it asked for.
    device_ = sdl_->OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) return false;

    // SDL's PulseAudio backend hands the server's requests for more sound
    // to its device thread through an event thread of its own, which it
    // runs at the lowest priority: on a busy machine the requests then
    // come late and the server plays silence. It goes with the device.
    RaiseThreadsNamed("PulseHotplug", kDeviceThreadPriority);

    const char* driver = sdl_->GetCurrentAudioDriver();
    name_ = std::string("SDL2 (") + (driver != nullptr ? driver : "unknown") + ")";
    sdl_->PauseAudioDevice(device_, 0);
    return true;
  }

  const char* Name() const override { return name_.c_str(); }

  // Only what the backend reports counts as a loss: SDL marks a device
  // stopped when it is removed or its stream or server connection fails
  // (and posts SDL_AUDIODEVICEREMOVED, which only reaches an event queue
  // that someone pumps; the status needs no pump). A pause between
  // callbacks is no evidence: a server that holds a second or two of sound
  // (a null sink that rewinds asks again only 1.7 s after its first pull)
  // leaves the callback idle for as long, and closing the device then would
  // throw that sound away and move the song.
  bool Healthy() const override {
    return sdl_->GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED;
  }

 private:
  static void SDLCALL Callback(void* userdata, Uint8* stream, int length) {
    auto* self = static_cast<SdlOutput*>(userdata);
    if (!self->threadRaised_) {
      // SDL asks for a high priority for this thread, but only gets it
      // where a desktop service grants it; where the system lets the
      // program raise it itself, that is done once here.
      RaiseCurrentThreadPriority(kDeviceThreadPriority);
      self->threadRaised_ = true;
    }
    // AUDIO_F32SYS with two channels: the stream is whole float frames,
    // aligned for float by SDL.
    const auto frames = static_cast<std::size_t>(length) / (2 * sizeof(float));
    auto* out = reinterpret_cast<float*>(stream);
    // After a removal SDL keeps calling back at the device's pace and throws
    // the frames away; taking them from the source would lose that music.
    if (self->sdl_->GetAudioDeviceStatus(self->device_) == SDL_AUDIO_STOPPED) {
      std::fill(out, out + frames * 2, 0.0f);
      return;
    }
    self->source_.PullFrames(out, frames);
  }

  FrameSource& source_;
  const SdlLibrary* sdl_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  bool subsystemUp_ = false;
  std::string name_;
  bool threadRaised_ = false;  // the callback's thread only
};

}  // namespace

std::unique_ptr<OutputDevice> OpenSdlOutput(uint32_t sampleRate, FrameSource& source) {
  auto output = std::make_unique<SdlOutput>(source);
  if (!output->Open(sampleRate)) return nullptr;
  return output;
}

}  // namespace audio
