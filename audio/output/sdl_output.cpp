#include "sdl_output.h"

#include <SDL.h>

#include <cstddef>
#include <string>

namespace audio {
namespace {

class SdlOutput final : public OutputDevice {
 public:
  explicit SdlOutput(FrameSource& source) : source_(source) {}

  ~SdlOutput() override {
    // Closing the device waits for a running callback to return, so the
    // source is never pulled after this.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (subsystemUp_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Open(uint32_t sampleRate) {
    // SDL would otherwise take over SIGINT and SIGTERM, and the programs
    // that play would no longer stop on Ctrl+C or kill.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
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
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) return false;

    const char* driver = SDL_GetCurrentAudioDriver();
    name_ = std::string("SDL2 (") + (driver != nullptr ? driver : "unknown") + ")";
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  const char* Name() const override { return name_.c_str(); }

 private:
  static void SDLCALL Callback(void* userdata, Uint8* stream, int length) {
    auto* self = static_cast<SdlOutput*>(userdata);
    // AUDIO_F32SYS with two channels: the stream is whole float frames,
    // aligned for float by SDL.
    const auto frames = static_cast<std::size_t>(length) / (2 * sizeof(float));
    self->source_.PullFrames(reinterpret_cast<float*>(stream), frames);
  }

  FrameSource& source_;
  SDL_AudioDeviceID device_ = 0;
  bool subsystemUp_ = false;
  std::string name_;
};

}  // namespace

std::unique_ptr<OutputDevice> OpenSdlOutput(uint32_t sampleRate, FrameSource& source) {
  auto output = std::make_unique<SdlOutput>(source);
  if (!output->Open(sampleRate)) return nullptr;
  return output;
}

}  // namespace audio
