#include "song_player.h"

#include "module.h"

namespace cli {
namespace {

constexpr float kVolume = 0.3f;  // the window's starting volume

}  // namespace

SongPlayer::SongPlayer(std::shared_ptr<const audio::Module> module, uint32_t sampleRate,
                       uint32_t passes, Interpolation interpolation)
    : module_(module),
      sampleRate_(sampleRate),
      renderer_(std::move(module), sampleRate),
      output_(*this, sampleRate) {
  renderer_.SetPassLimit(passes);
  renderer_.SetInterpolation(interpolation);
  shown_ = RendererPosition();
  output_.SetVolume(kVolume);
}

SongPlayer::~SongPlayer() = default;

bool SongPlayer::Start() { return output_.Start(); }

std::string SongPlayer::OutputName() const { return output_.Name(); }

void SongPlayer::SetPaused(bool paused) { output_.SetPaused(paused); }

audio::SourcePosition SongPlayer::RendererPosition() const {
  audio::SourcePosition position;
  position.tag = kTag;
  position.order = renderer_.Order();
  position.row = renderer_.Row();
  position.tempo = renderer_.Tempo();
  position.speed = renderer_.Speed();
  position.frames = renderer_.PlayedFrames();
  return position;
}

void SongPlayer::SeekOrders(int step) {
  const PlayerStatus now = TakeStatus();
  audio::LiveOutput::SourceGuard guard(output_);
  // The last order byte is the list's terminator.
  const int listEnd = module_->orders.empty() ? 0 : static_cast<int>(module_->orders.size()) - 1;
  int target = now.order;
  do {
    target += step;
  } while (target >= 0 && target < listEnd && module_->orders[static_cast<std::size_t>(target)] == 254);
  if (target < 0 || target >= listEnd || module_->orders[static_cast<std::size_t>(target)] >= 200) {
    return;  // nothing playable that way
  }
  renderer_.SeekToOrder(static_cast<uint16_t>(target));
  output_.Flush();
  shown_ = RendererPosition();
}

PlayerStatus SongPlayer::TakeStatus() {
  const audio::BlockInfo heard = output_.Heard();
  const bool current = heard.epoch == output_.Epoch();
  const audio::SourcePosition* where = current ? heard.Find(kTag) : nullptr;
  const audio::SourcePosition& at = where != nullptr ? *where : shown_;
  PlayerStatus s;
  s.order = at.order;
  s.row = at.row;
  s.tempo = at.tempo;
  s.speed = at.speed;
  s.seconds = static_cast<double>(at.frames) / sampleRate_;
  output_.TakePeaks(&s.peakLeft, &s.peakRight);
  s.finished = current && heard.last != 0;
  s.outputLost = output_.State() == audio::OutputState::kLost;
  return s;
}

std::size_t SongPlayer::RenderBlock(float* out, std::size_t frames, audio::BlockInfo& info) {
  audio::SourcePosition position = RendererPosition();
  const std::size_t rendered = renderer_.Render(out, frames);
  if (rendered < frames) info.last = 1;
  const audio::StereoFrame last = renderer_.LastFrame();
  position.left = last.left;
  position.right = last.right;
  info.sources[0] = position;
  return rendered;
}

}  // namespace cli
