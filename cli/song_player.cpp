#include "song_player.h"

#include <algorithm>
#include <cmath>

#include "module.h"
#include "sdl_output.h"
#include "silent_output.h"

namespace cli {
namespace {

constexpr float kVolume = 0.3f;  // the window's starting volume

}  // namespace

SongPlayer::SongPlayer(std::shared_ptr<const audio::Module> module, uint32_t sampleRate,
                       uint32_t passes, Interpolation interpolation)
    : module_(module), sampleRate_(sampleRate), renderer_(std::move(module), sampleRate) {
  renderer_.SetPassLimit(passes);
  renderer_.SetInterpolation(interpolation);
}

SongPlayer::~SongPlayer() { output_.reset(); }

bool SongPlayer::Start() {
  output_ = audio::OpenSdlOutput(sampleRate_, *this);
  if (!output_) output_ = audio::OpenSilentOutput(sampleRate_, *this);
  return output_ != nullptr;
}

const char* SongPlayer::OutputName() const { return output_ ? output_->Name() : "none"; }

void SongPlayer::SetPaused(bool paused) {
  std::lock_guard<std::mutex> hold(lock_);
  paused_ = paused;
}

void SongPlayer::SeekOrders(int step) {
  std::lock_guard<std::mutex> hold(lock_);
  // The last order byte is the list's terminator.
  const int listEnd = module_->orders.empty() ? 0 : static_cast<int>(module_->orders.size()) - 1;
  int target = renderer_.Order();
  do {
    target += step;
  } while (target >= 0 && target < listEnd && module_->orders[static_cast<std::size_t>(target)] == 254);
  if (target < 0 || target >= listEnd || module_->orders[static_cast<std::size_t>(target)] >= 200) {
    return;  // nothing playable that way
  }
  renderer_.SeekToOrder(static_cast<uint16_t>(target));
  finished_ = false;
}

PlayerStatus SongPlayer::TakeStatus() {
  std::lock_guard<std::mutex> hold(lock_);
  PlayerStatus s;
  s.order = renderer_.Order();
  s.row = renderer_.Row();
  s.tempo = renderer_.Tempo();
  s.speed = renderer_.Speed();
  s.seconds = static_cast<double>(renderer_.PlayedFrames()) / sampleRate_;
  s.peakLeft = peakLeft_;
  s.peakRight = peakRight_;
  s.finished = finished_;
  peakLeft_ = peakRight_ = 0.0f;
  return s;
}

void SongPlayer::PullFrames(float* out, std::size_t frames) {
  std::fill(out, out + frames * 2, 0.0f);
  std::lock_guard<std::mutex> hold(lock_);
  if (paused_ || finished_) return;
  const std::size_t got = renderer_.Render(out, frames);
  if (got < frames) finished_ = true;
  for (std::size_t i = 0; i < got; ++i) {
    peakLeft_ = std::max(peakLeft_, std::fabs(out[2 * i]));
    peakRight_ = std::max(peakRight_, std::fabs(out[2 * i + 1]));
  }
  for (std::size_t i = 0; i < got * 2; ++i) out[i] *= kVolume;
}

}  // namespace cli
