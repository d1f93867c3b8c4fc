#include "module_player.h"

#include "pcm_block.h"

#include <algorithm>
#include <cmath>

namespace audio {

ModulePlayer::ModulePlayer() = default;
ModulePlayer::~ModulePlayer() = default;

bool ModulePlayer::Load(std::shared_ptr<const Module> module) {
  if (module == nullptr) return false;
  module_ = std::move(module);
  durationPasses_ = 0;
  MakeRenderer(0);
  return true;
}

LoadError ModulePlayer::LoadImage(const uint8_t* image, std::size_t size, std::string* detail) {
  LoadResult loaded = LoadModule(image, size);
  if (!loaded) {
    if (detail != nullptr) *detail = std::move(loaded.detail);
    return loaded.error;
  }
  Load(std::move(loaded.module));
  return LoadError::kNone;
}

void ModulePlayer::Unload() {
  renderer_.reset();
  module_.reset();
  DropBlock();
  durationPasses_ = 0;
}

void ModulePlayer::MakeRenderer(uint64_t keepFrames) {
  renderer_ = std::make_unique<Renderer>(module_, sampleRate_);
  renderer_->SetInterpolation(interpolation_);
  renderer_->SetPassLimit(passCount_);
  DropBlock();
  if (keepFrames > 0) finished_ = !renderer_->SeekToFrame(keepFrames);
}

bool ModulePlayer::SetSampleRate(uint32_t hz) {
  if (hz < kMinSampleRate || hz > kMaxSampleRate) return false;
  if (hz == sampleRate_) return true;
  const uint64_t played = renderer_ ? Position().frames : 0;
  const uint32_t oldRate = sampleRate_;
  sampleRate_ = hz;
  if (renderer_) MakeRenderer(played * hz / oldRate);
  return true;
}

void ModulePlayer::SetInterpolation(Interpolation interpolation) {
  interpolation_ = interpolation;
  if (renderer_) renderer_->SetInterpolation(interpolation);
}

void ModulePlayer::SetPassCount(uint32_t passes) {
  passCount_ = passes;
  if (!renderer_) return;
  renderer_->SetPassLimit(passes);
  // A raised limit lets a stopped render go on.
  if (passes == 0 || passes > renderer_->PassesEnded()) finished_ = false;
}

std::size_t ModulePlayer::Render(float* out, std::size_t frames) {
  if (!renderer_) return 0;
  std::size_t done = 0;
  while (done < frames) {
    if (blockUsed_ == blockFrames_) {
      if (finished_) break;
      blockFrames_ = renderer_->Render(block_, kBlockFrames);
      blockUsed_ = 0;
      if (blockFrames_ < kBlockFrames) finished_ = true;
      if (blockFrames_ == 0) break;
    }
    const std::size_t n = std::min(frames - done, blockFrames_ - blockUsed_);
    std::copy_n(block_ + blockUsed_ * 2, n * 2, out + done * 2);
    blockUsed_ += n;
    done += n;
  }
  if (done > 0) last_ = {out[done * 2 - 2], out[done * 2 - 1]};
  return done;
}

void ModulePlayer::DropBlock() {
  blockFrames_ = blockUsed_ = 0;
  finished_ = false;
  last_ = {};
}

std::size_t ModulePlayer::RenderInt16(int16_t* out, std::size_t frames) {
  constexpr std::size_t kChunkFrames = 512;
  float chunk[kChunkFrames * 2];
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t want = std::min(kChunkFrames, frames - done);
    const std::size_t got = Render(chunk, want);
    FloatBlockToPcm16(chunk, got * 2, out + done * 2);  // the sound files' rounding
    done += got;
    if (got < want) break;
  }
  return done;
}

bool ModulePlayer::Finished() const {
  // A song of no length has ended before anything is rendered, whatever
  // the pass count: there is nothing to play, not even once.
  if (renderer_ && renderer_->HasNoLength()) return true;
  return finished_ && blockUsed_ == blockFrames_;
}

void ModulePlayer::Restart() {
  if (!renderer_) return;
  renderer_->Restart();
  DropBlock();
}

bool ModulePlayer::SeekToTime(double seconds) {
  if (!renderer_ || !(seconds >= 0.0 && seconds <= kSeekLimitSeconds)) return false;
  return SeekToFrame(static_cast<uint64_t>(std::llround(seconds * sampleRate_)));
}

bool ModulePlayer::SeekToFrame(uint64_t frame) {
  if (!renderer_ || static_cast<double>(frame) > kSeekLimitSeconds * sampleRate_) return false;
  DropBlock();
  finished_ = !renderer_->SeekToFrame(frame);
  return !finished_;
}

bool ModulePlayer::SeekToOrder(uint16_t order) {
  if (!renderer_) return false;
  DropBlock();
  return renderer_->SeekToOrder(order);
}

PlayPosition ModulePlayer::Position() const {
  PlayPosition p;
  if (!renderer_) return p;
  p.order = renderer_->Order();
  p.row = renderer_->Row();
  p.speed = renderer_->Speed();
  p.tempo = renderer_->Tempo();
  // The rest of the block is mixed but not yet handed out.
  p.frames = renderer_->PlayedFrames() - (blockFrames_ - blockUsed_);
  p.seconds = static_cast<double>(p.frames) / sampleRate_;
  p.passesEnded = renderer_->PassesEnded();
  return p;
}

StereoFrame ModulePlayer::LastFrame() const { return last_; }

std::string ModulePlayer::Title() const { return module_ ? module_->title : std::string(); }
std::size_t ModulePlayer::ChannelCount() const { return module_ ? module_->channelCount : 0; }

std::size_t ModulePlayer::OrderCount() const {
  // The last order byte is the list's terminator; IT does not play it.
  return module_ && !module_->orders.empty() ? module_->orders.size() - 1 : 0;
}

std::size_t ModulePlayer::PatternCount() const { return module_ ? module_->patterns.size() : 0; }
std::size_t ModulePlayer::SampleCount() const { return module_ ? module_->samples.size() : 0; }

std::size_t ModulePlayer::InstrumentCount() const {
  return module_ && module_->UsesInstruments() ? module_->instruments.size() : 0;
}

std::string ModulePlayer::SampleName(std::size_t index) const {
  return index < SampleCount() ? module_->samples[index].name : std::string();
}

std::string ModulePlayer::InstrumentName(std::size_t index) const {
  return index < InstrumentCount() ? module_->instruments[index].name : std::string();
}

SongLength ModulePlayer::Duration() const {
  if (!module_) return {};
  const uint32_t passes = std::max<uint32_t>(passCount_, 1);
  if (durationPasses_ != passes) {
    duration_ = MeasureSongLength(*module_, kDurationLimitSeconds, passes);
    durationPasses_ = passes;
  }
  return duration_;
}

bool ModulePlayer::Loops() const { return Duration().loops; }

}  // namespace audio
