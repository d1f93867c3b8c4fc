#include "renderer.h"

#include <algorithm>

namespace audio {

// First cut: a renderer that keeps the contract and plays silence, so the
// sound output and the player can link against it.
struct Renderer::Impl {
  std::shared_ptr<const Module> module;
  uint32_t sampleRate = 44100;
  bool looping = true;
  StereoFrame last;
};

Renderer::Renderer(std::shared_ptr<const Module> module, uint32_t sampleRate)
    : impl_(std::make_unique<Impl>()) {
  impl_->module = std::move(module);
  impl_->sampleRate = sampleRate;
}

Renderer::~Renderer() = default;

void Renderer::Restart() { impl_->last = {}; }
void Renderer::SetLooping(bool looping) { impl_->looping = looping; }

std::size_t Renderer::Render(float* out, std::size_t frames) {
  std::fill(out, out + frames * 2, 0.0f);
  impl_->last = {};
  return frames;
}

uint16_t Renderer::Order() const { return 0; }
uint16_t Renderer::Row() const { return 0; }
uint32_t Renderer::Tempo() const { return 125; }
uint32_t Renderer::Speed() const { return 6; }
bool Renderer::SongEnded() const { return false; }
StereoFrame Renderer::LastFrame() const { return impl_->last; }

}  // namespace audio
