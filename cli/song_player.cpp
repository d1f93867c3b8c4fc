/*
 * Feeds a ModulePlayer to a LiveOutput and reports what the listener hears rather than what has
 * been rendered. The output calls RenderBlock on its render thread, and each block is tagged with
 * the player's position. HeardTracker pairs those positions with the sound played, so TakeStatus
 * and SeekOrders work from the heard order. SeekOrders takes the output's source guard before
 * touching the player.
 */
#include "song_player.h"

#include <vector>

#include "module.h"

namespace cli {
namespace {

constexpr float kVolume = 0.3f;  // the window's starting volume

}  // namespace

// Member order matters here. output_ is built with this object as its source and heard_ from
// output_, so both must follow player_ and sampleRate_.
SongPlayer::SongPlayer(std::shared_ptr<const audio::Module> module, uint32_t sampleRate,
                       uint32_t passes, Interpolation interpolation)
    : sampleRate_(sampleRate), output_(*this, sampleRate), heard_(output_, kTag) {
  player_.SetSampleRate(sampleRate);
  player_.SetPassCount(passes);
  player_.SetInterpolation(interpolation);
  player_.Load(std::move(module));
  // The tracker starts from the loaded song's position before any block is rendered.
  heard_.Restarted(PlayerPosition());
  output_.SetVolume(kVolume);
}

SongPlayer::~SongPlayer() = default;

bool SongPlayer::Start() { return output_.Start(); }

std::string SongPlayer::OutputName() const { return output_.Name(); }

void SongPlayer::SetPaused(bool paused) { output_.SetPaused(paused); }

audio::SourcePosition SongPlayer::PlayerPosition() const {
  return audio::QueuedPosition(player_.Position(), kTag);
}

void SongPlayer::SeekOrders(int step) {
  const uint16_t heardOrder = heard_.Now().order;
  audio::LiveOutput::SourceGuard guard(output_);
  const std::vector<uint8_t>& orders = player_.LoadedModule()->orders;
  // The last order byte is the list's terminator.
  const int listEnd = orders.empty() ? 0 : static_cast<int>(orders.size()) - 1;
  int target = heardOrder;
  // Entries of 254 are stepped over. An entry of 200 or more where the step lands, or running off
  // either end, leaves the song where it is. Example: orders {0, 254, 3, 255} gives listEnd 3, and
  // from heard order 0 a step of +1 skips entry 1 and seeks to entry 2.
  do {
    target += step;
  } while (target >= 0 && target < listEnd && orders[static_cast<std::size_t>(target)] == 254);
  if (target < 0 || target >= listEnd || orders[static_cast<std::size_t>(target)] >= 200) {
    return;  // nothing playable that way
  }
  player_.SeekToOrder(static_cast<uint16_t>(target));
  // Queued blocks from the old position are dropped and the tracker restarted from the new one.
  output_.Flush();
  heard_.Restarted(PlayerPosition());
}

PlayerStatus SongPlayer::TakeStatus() {
  PlayerStatus s;
  const audio::SourcePosition at = heard_.Now(&s.finished);
  s.order = at.order;
  s.row = at.row;
  s.tempo = at.tempo;
  s.speed = at.speed;
  s.seconds = static_cast<double>(at.frames) / sampleRate_;
  output_.TakePeaks(&s.peakLeft, &s.peakRight);
  s.outputLost = output_.State() == audio::OutputState::kLost;
  return s;
}

std::size_t SongPlayer::RenderBlock(float* out, std::size_t frames, audio::BlockInfo& info) {
  // Taken before Render, so the tag describes where this block begins.
  audio::SourcePosition position = PlayerPosition();
  const std::size_t rendered = player_.Render(out, frames);
  // A short block tells the output that the song has ended.
  if (rendered < frames) info.last = 1;
  // The last frame's levels travel with the position.
  const audio::StereoFrame last = player_.LastFrame();
  position.left = last.left;
  position.right = last.right;
  info.sources[0] = position;
  return rendered;
}

}  // namespace cli
