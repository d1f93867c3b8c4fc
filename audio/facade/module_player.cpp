/*
 * Wraps one Renderer per loaded module and hands its output out of a fixed block of kBlockFrames,
 * so callers slicing requests differently get the same samples. Loads and rate changes rebuild the
 * renderer through MakeRenderer, which reapplies every stored control so settings survive; seeks
 * and restarts only drop the pending block. Render copies from the block and applies stereo width
 * and gain to the copy, while Position subtracts the part of the block not yet handed out from the
 * renderer's count. Duration is measured lazily and cached per pass count.
 */
#include "module_player.h"

#include "pcm_block.h"

#include <algorithm>
#include <cmath>

namespace audio {

ModulePlayer::ModulePlayer() = default;
ModulePlayer::~ModulePlayer() = default;

// Resetting durationPasses_ to 0 forces a fresh measurement, since Duration never asks for 0
// passes; MakeRenderer(0) starts at the song's beginning without a seek.
bool ModulePlayer::Load(std::shared_ptr<const Module> module) {
  if (module == nullptr) return false;
  module_ = std::move(module);
  durationPasses_ = 0;
  clippedSamples_ = 0;
  MakeRenderer(0);
  return true;
}

// On a failed parse the current module and renderer are left alone; only *detail is written.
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

// A fresh renderer gets every stored setting, since the rate is fixed at construction; a nonzero
// keepFrames seeks there and marks the song finished when that frame lies past the last pass.
void ModulePlayer::MakeRenderer(uint64_t keepFrames) {
  renderer_ = std::make_unique<Renderer>(module_, sampleRate_);
  renderer_->SetInterpolation(interpolation_);
  renderer_->SetPassLimit(passCount_);
  renderer_->SetTempoFactor(tempoFactor_);
  renderer_->SetMetering(metering_);
  UpdateMutes();
  DropBlock();
  if (keepFrames > 0) finished_ = !renderer_->SeekToFrame(keepFrames);
}

bool ModulePlayer::SetSampleRate(uint32_t hz) {
  if (hz < kMinSampleRate || hz > kMaxSampleRate) return false;
  if (hz == sampleRate_) return true;
  // Song time is kept by scaling the frame count: 22050 frames played at 44100 Hz become frame
  // 44100 at 88200 Hz.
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
  // A limit that would not have stopped the render there lets it go on.
  if (!renderer_->Stopped()) finished_ = false;
}

void ModulePlayer::SetGainDb(double db) {
  if (!std::isfinite(db)) return;
  gainDb_ = db;
  // Decibels to linear: -6 dB gives about 0.501 and +20 dB gives 10.
  gain_ = static_cast<float>(std::pow(10.0, db / 20.0));
  if (!renderer_ || Position().frames == 0) {
    gainNow_ = gain_;
    gainGlideLeft_ = 0;
    return;
  }
  // At 44100 Hz the glide lasts about 441 frames, each moving gainNow_ one step toward gain_; the
  // max keeps at least one frame at low rates.
  gainGlideLeft_ = std::max<uint32_t>(1, static_cast<uint32_t>(kGainGlideSeconds * sampleRate_));
  gainStep_ = (gain_ - gainNow_) / static_cast<float>(gainGlideLeft_);
}

// Values above 200 become 200; exactly 100 skips the mid-side pass in ApplyControls.
void ModulePlayer::SetStereoSeparation(uint32_t percent) { separation_ = std::min(percent, kMaxStereoSeparation); }

bool ModulePlayer::SetChannelMute(uint32_t channel, bool mute) {
  if (channel >= kChannels) return false;
  muted_[channel] = mute;
  UpdateMutes();
  return true;
}

bool ModulePlayer::SetChannelSolo(uint32_t channel, bool solo) {
  if (channel >= kChannels) return false;
  soloed_[channel] = solo;
  UpdateMutes();
  return true;
}

bool ModulePlayer::ChannelMuted(uint32_t channel) const {
  return channel < kChannels && (muted_[channel] || (soloed_.any() && !soloed_[channel]));
}

void ModulePlayer::UpdateMutes() {
  if (!renderer_) return;
  std::bitset<kChannels> muted = muted_;
  // With any solo set, every channel outside the solo set is muted on top of the explicit mutes;
  // muted_ and soloed_ themselves stay as the caller set them.
  if (soloed_.any()) muted |= ~soloed_;
  renderer_->SetMutedChannels(muted);
}

bool ModulePlayer::SetTempoFactor(double factor) {
  if (!(factor >= kMinTempoFactor && factor <= kMaxTempoFactor)) return false;
  tempoFactor_ = factor;
  if (renderer_) renderer_->SetTempoFactor(factor);
  return true;
}

float ModulePlayer::ChannelLevel(uint32_t channel) const {
  if (!renderer_) return 0.0f;
  // The first call only switches metering on, for this renderer and for later ones through
  // MakeRenderer, and answers 0 because no block has been measured yet.
  if (!metering_) {
    metering_ = true;
    renderer_->SetMetering(true);
    return 0.0f;
  }
  // No block mixed since the last drop, so there is nothing to report.
  if (blockFrames_ == 0) return 0.0f;
  return std::min(1.0f, renderer_->ChannelLevel(channel) * gainNow_);
}

void ModulePlayer::ApplyControls(float* frames, std::size_t count) {
  if (separation_ != 100) {
    // Mid and side: the side is scaled, so 0 leaves left and right equal.
    const float width = static_cast<float>(separation_) / 100.0f;
    // With separation 0, left 1.0 and right 0.0 both become 0.5; at 200 the side doubles, giving
    // 1.5 and -0.5.
    for (std::size_t i = 0; i < count; ++i) {
      const float mid = (frames[2 * i] + frames[2 * i + 1]) * 0.5f;
      const float side = (frames[2 * i] - frames[2 * i + 1]) * 0.5f * width;
      frames[2 * i] = mid + side;
      frames[2 * i + 1] = mid - side;
    }
  }
  std::size_t i = 0;
  for (; i < count && gainGlideLeft_ > 0; ++i) {
    // The glide's final frame lands exactly on gain_, so the float steps cannot leave gainNow_
    // slightly off target.
    gainNow_ = --gainGlideLeft_ == 0 ? gain_ : gainNow_ + gainStep_;
    frames[2 * i] *= gainNow_;
    frames[2 * i + 1] *= gainNow_;
  }
  // At unity gain with the glide done, the second multiply pass is skipped.
  if (gainNow_ == 1.0f) return;
  for (; i < count; ++i) {
    frames[2 * i] *= gainNow_;
    frames[2 * i + 1] *= gainNow_;
  }
}

std::size_t ModulePlayer::Render(float* out, std::size_t frames) {
  if (!renderer_) return 0;
  std::size_t done = 0;
  while (done < frames) {
    // The block is refilled only once it is used up, so mixing is always split at kBlockFrames
    // whatever the callers ask; a short block is the last, and an empty one ends the loop.
    if (blockUsed_ == blockFrames_) {
      if (finished_) break;
      blockFrames_ = renderer_->Render(block_, kBlockFrames);
      blockUsed_ = 0;
      if (blockFrames_ < kBlockFrames) finished_ = true;
      if (blockFrames_ == 0) break;
    }
    const std::size_t n = std::min(frames - done, blockFrames_ - blockUsed_);
    std::copy_n(block_ + blockUsed_ * 2, n * 2, out + done * 2);
    ApplyControls(out + done * 2, n);
    blockUsed_ += n;
    done += n;
  }
  // last_ is the final frame after width and gain, as handed out.
  if (done > 0) last_ = {out[done * 2 - 2], out[done * 2 - 1]};
  return done;
}

void ModulePlayer::DropBlock() {
  blockFrames_ = blockUsed_ = 0;
  finished_ = false;
  last_ = {};
}

// Converts through a 512-frame float buffer on the stack; a chunk shorter than asked means the
// song ended, so the loop stops.
std::size_t ModulePlayer::RenderInt16(int16_t* out, std::size_t frames) {
  constexpr std::size_t kChunkFrames = 512;
  float chunk[kChunkFrames * 2];
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t want = std::min(kChunkFrames, frames - done);
    const std::size_t got = Render(chunk, want);
    clippedSamples_ += FloatBlockToPcm16(chunk, got * 2, out + done * 2);  // the sound files' rounding
    done += got;
    if (got < want) break;
  }
  return done;
}

bool ModulePlayer::Finished() const {
  // A song of no length has ended before anything is rendered, whatever
  // the pass count: there is nothing to play, not even once.
  if (renderer_ && renderer_->HasNoLength()) return true;
  // Otherwise finished only once the renderer stopped and the last block is fully handed out.
  return finished_ && blockUsed_ == blockFrames_;
}

void ModulePlayer::Restart() {
  if (!renderer_) return;
  renderer_->Restart();
  DropBlock();
}

bool ModulePlayer::SeekToTime(double seconds) {
  if (!renderer_ || !(seconds >= 0.0 && seconds <= kSeekLimitSeconds)) return false;
  // The negated range test also rejects NaN; 2.5 s at 44100 Hz rounds to frame 110250.
  return SeekToFrame(static_cast<uint64_t>(std::llround(seconds * sampleRate_)));
}

bool ModulePlayer::SeekToFrame(uint64_t frame) {
  if (!renderer_ || static_cast<double>(frame) > kSeekLimitSeconds * sampleRate_) return false;
  DropBlock();
  // A false answer from the renderer means the target lies past the last pass, leaving the player
  // finished.
  finished_ = !renderer_->SeekToFrame(frame);
  return !finished_;
}

bool ModulePlayer::SeekToOrder(uint16_t order) {
  // The pending block is dropped only when the renderer accepts the order.
  if (!renderer_ || !renderer_->SeekToOrder(order)) return false;
  DropBlock();
  return true;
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
  // A pass count of 0 plays for ever, so it is measured as one pass; the tempo factor only divides
  // the cached seconds, so 120 s at factor 2 reports 60 s without measuring again.
  const uint32_t passes = std::max<uint32_t>(passCount_, 1);
  if (durationPasses_ != passes) {
    duration_ = MeasureSongLength(*module_, kDurationLimitSeconds, passes);
    durationPasses_ = passes;
  }
  SongLength length = duration_;
  length.seconds /= tempoFactor_;
  return length;
}

SongLength ModulePlayer::DurationOf(const Module& module) const {
  SongLength length = MeasureSongLength(module, kDurationLimitSeconds, std::max<uint32_t>(passCount_, 1));
  length.seconds /= tempoFactor_;
  return length;
}

uint32_t ModulePlayer::CurrentPattern() const {
  const uint16_t order = renderer_ ? renderer_->Order() : 0;
  // An order index beyond the list gives 0 instead of reading past it.
  return module_ && order < module_->orders.size() ? module_->orders[order] : 0;
}

// This may run the full length measurement when the cache is not valid.
bool ModulePlayer::Loops() const { return Duration().loops; }

}  // namespace audio
