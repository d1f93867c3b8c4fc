// Deviations from IT-PLAYBACK.md (the reference renders play these so):
// - Notes are cut from 32768 x the output rate (a signed 16.16 step), half the limit of IT's unsigned step.
// - A new note is tested against that limit at its set frequency, before its pitch envelope.
// - A sound cut at that limit stops dead, without the fade of other cuts.

// The offline render layer: runs the sequencer tick by tick and has the
// mixer play each tick's frames, handing voice changes over in between.

#include "renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "mixer.h"
#include "module.h"
#include "sequencer.h"
#include "song_length.h"

namespace audio {

struct Renderer::Impl {
  Impl(std::shared_ptr<const Module> m, uint32_t rate)
      : module(std::move(m)),
        sequencer(*module),
        mixer(rate, kVoiceLimit),
        sampleRate(rate),
        songGain(SongMixGain(*module)) {
    lastFilter.fill(kNoFilterSet);
  }

  void Restart() {
    sequencer.Restart();
    mixer.Reset();
    lastFilter.fill(kNoFilterSet);
    tickFramesLeft = 0;
    scaledTickFraction = 0;
    stopped = false;
    passesEnded = 0;
    loops = false;
    lastEndJumpedBack = false;
    playedFrames = 0;
    last = {};
  }

  // Runs one replayer tick and passes the voices on to the mixer. False
  // when the song ended and rendering is to stop there.
  bool NextTick() {
    const uint16_t order = sequencer.Order();
    const uint16_t row = sequencer.Row();
    const bool goesOn = sequencer.Tick();
    if (goesOn) {
      SyncVoices();
      tickFramesLeft = TickLength();
      return true;
    }
    ++passesEnded;
    const bool jumpedBack = !sequencer.Empty() && EndIsJumpBack(*module, order, row);
    loops = loops || jumpedBack;
    lastEndJumpedBack = jumpedBack;
    // The tick has run: its frames are kept for a later Render that goes on
    // after a pass limit was raised.
    SyncVoices();
    tickFramesLeft = TickLength();
    return !PassLimitReached(jumpedBack);
  }

  // Frames of the tick just run: 2.5 / tempo seconds, divided by the tempo
  // factor. At factor 1 the sequencer times it, as the reference renders
  // do; otherwise the same fixed point with its own carried fraction.
  uint32_t TickLength() {
    if (tempoFactor == 1.0) return sequencer.TickFrames(sampleRate);
    constexpr int kFractionBits = 31;
    const double frames = 2.5 * sampleRate / (sequencer.Tempo() * tempoFactor);
    scaledTickFraction += static_cast<uint64_t>(std::llround(std::ldexp(frames, kFractionBits)));
    const uint64_t whole = scaledTickFraction >> kFractionBits;
    scaledTickFraction &= (uint64_t{1} << kFractionBits) - 1;
    return static_cast<uint32_t>(whole);
  }

  // Voices of muted channels are flagged as the sequencer flags those of a
  // channel the header disables, so they, their background voices and
  // their cut sounds' fades play silent; unmuting clears only that flag.
  void ApplyChannelMutes() {
    if (!mutesSet) return;
    for (Voice& v : sequencer.Voices()) {
      if (!v.on) continue;
      const uint8_t host = v.host & 63;
      if (mutedChannels[host]) {
        v.muted = true;
      } else if (v.muted && (module->channelPan[host] & kChannelDisabled) == 0) {
        v.muted = false;
      }
    }
  }

  // Before a mix: the gain each voice slot starts it with.
  void NoteMeterStarts() {
    const std::size_t inUse = mixer.VoicesInUse();
    for (std::size_t i = 0; i < inUse; ++i) {
      const MixVoice& m = mixer.Voice(i);
      meterStart[i] = {m.active, m.position, std::max(std::fabs(m.gainLeft), std::fabs(m.gainRight))};
    }
  }

  // After a mix of `frames` frames: each voice that sounded adds the peak of
  // the sample frames it stepped over, times its larger gain, to its
  // channel's level.
  void MeterVoices(std::size_t frames) {
    const std::size_t inUse = mixer.VoicesInUse();
    const auto& voices = sequencer.Voices();
    for (std::size_t i = 0; i < inUse; ++i) {
      const MeterStart& start = meterStart[i];
      const MixVoice& m = mixer.Voice(i);
      if (!start.active || m.frames == nullptr || m.length == 0) continue;
      const float gain = std::max({start.gain, std::fabs(m.gainLeft), std::fabs(m.gainRight)});
      if (gain == 0.0f) continue;
      const uint64_t stepped = (static_cast<uint64_t>(frames) * m.step >> kPositionFractionBits) + 1;
      uint32_t from = FrameOfPosition(std::min(start.position, m.position));
      uint64_t to = uint64_t{FrameOfPosition(std::max(start.position, m.position))} + 1;
      // A voice that went round its loop (or turned in it) covered all of it.
      if (m.loop.mode != LoopMode::kNone && stepped > to - from) {
        from = std::min(from, m.loop.begin);
        to = std::max<uint64_t>(to, m.loop.end);
      }
      const float level = gain * SamplePeak(m, from, std::min<uint64_t>(to, m.length));
      channelLevels[voices[i].host & 63] += level;
    }
  }

  // The largest magnitude among frames [from, to) of a voice's sample, read
  // at no more than kMeterReads places so a fast voice costs no more.
  static float SamplePeak(const MixVoice& m, uint32_t from, uint64_t to) {
    constexpr uint64_t kMeterReads = 64;
    if (to <= from) return 0.0f;
    const uint64_t stride = std::max<uint64_t>(1, (to - from) / kMeterReads);
    float peak = 0.0f;
    for (uint64_t f = from; f < to; f += stride) {
      peak = std::max(peak, std::fabs(m.frames[f]));
      if (m.framesRight != nullptr) peak = std::max(peak, std::fabs(m.framesRight[f]));
    }
    return peak;
  }

  bool PassLimitReached(bool jumpedBack) const {
    return passLimit != 0 && (passesEnded >= passLimit || !jumpedBack);
  }

  // The mixer's gains for a final volume and pan.
  struct VoiceGains {
    float left, right;
    bool surround;
  };
  VoiceGains GainsFor(int32_t finalVolume, int32_t finalPan, bool muted) const {
    const StereoGains gains = PanGains(muted ? 0u : static_cast<uint32_t>(finalVolume),
                                       static_cast<uint8_t>(finalPan), songGain, module->Stereo());
    return {gains.left, gains.right, module->Stereo() && finalPan == kPanSurround};
  }

  // The loop the sequencer chose for a voice.
  static LoopRegion LoopOf(const Voice& v) {
    if (!v.loop) return {};
    return {v.pingPong ? LoopMode::kPingPong : LoopMode::kForward, v.loopBegin, v.loopEnd};
  }

  void SyncVoices() {
    ApplyChannelMutes();
    auto& voices = sequencer.Voices();
    // A note is cut where its 16.16 step would not fit a signed 32-bit word.
    const uint64_t frequencyLimit = uint64_t{32768} * sampleRate;
    const std::size_t mixerInUse = mixer.VoicesInUse();
    for (int i = 0; i < kVoiceLimit; ++i) {
      Voice& v = voices[i];
      // An off voice whose mixer slot has not sounded since the mixer's
      // reset has nothing to hand over (its slot is off too).
      if (!v.on && static_cast<std::size_t>(i) >= mixerInUse) {
        v.cutFade = CutFade{};
        continue;
      }
      MixVoice& m = mixer.Voice(static_cast<std::size_t>(i));
      // A sound cut or replaced this tick fades out from the pitch, volume
      // and pan the tick gave it, not the ones it had.
      const CutFade fade = std::exchange(v.cutFade, CutFade{});
      if (fade.set && m.active) {
        if (fade.frequency != 0 && fade.frequency < frequencyLimit) m.step = StepFromFrequency(fade.frequency, sampleRate);
        const VoiceGains g = GainsFor(fade.volume, fade.pan, fade.muted);
        mixer.JumpGains(static_cast<std::size_t>(i), g.left, g.right, g.surround);
      }
      if (!v.on) {
        if (m.active) mixer.CutVoice(static_cast<std::size_t>(i));
        continue;
      }
      const Sample* sample = module->SampleAt(static_cast<std::size_t>(v.sampleNumber));
      // A new note is tested at its set frequency: one that starts beyond
      // the limit never sounds, even when its pitch envelope would bring
      // it under on this tick.
      const bool beyondLimit = v.frequency >= frequencyLimit || (v.newNote && v.setFrequency >= frequencyLimit);
      if (sample == nullptr || beyondLimit) {
        // Beyond what a signed 16.16 step can hold the mixer cuts the note.
        // A sound that was playing stops dead there, with no fade; a note
        // that never started leaves the sound it replaced to its own fade.
        sequencer.StopVoice(i);
        if (sample != nullptr && !v.newNote) mixer.JumpGains(static_cast<std::size_t>(i), 0.0f, 0.0f, false);
        mixer.CutVoice(static_cast<std::size_t>(i));
        continue;
      }
      const LoopRegion loop = LoopOf(v);
      if (v.newNote && v.sampleSwitch) {
        mixer.SwitchSample(static_cast<std::size_t>(i), *sample, loop);
        v.newNote = v.sampleSwitch = false;
      } else if (v.newNote) {
        mixer.StartNote(static_cast<std::size_t>(i), *sample, loop);
        lastFilter[i] = kNoFilterSet;
        v.newNote = false;
        v.positionSet = v.position != 0;
      }
      if (v.positionSet) {
        m.position = PositionFromFrame(v.position);
        v.positionSet = false;
      }
      mixer.SetLoop(static_cast<std::size_t>(i), loop);
      m.step = StepFromFrequency(v.frequency, sampleRate);
      const VoiceGains g = GainsFor(v.finalVolume, v.finalPan, v.muted);
      m.targetLeft = g.left;
      m.targetRight = g.right;
      m.surround = g.surround;
      const uint32_t cutoffK = uint32_t{v.cutoff} * v.filterEnvelope;
      const uint32_t filterKey = cutoffK << 8 | v.resonance;
      if (filterKey != lastFilter[i]) {
        mixer.SetFilter(static_cast<std::size_t>(i), cutoffK, v.resonance);
        lastFilter[i] = filterKey;
      }
    }
  }

  // Voices that ran off their sample's end stop in the sequencer too.
  void CollectEndedVoices() {
    auto& voices = sequencer.Voices();
    for (int i = 0; i < kVoiceLimit; ++i) {
      if (voices[i].on && !mixer.Voice(static_cast<std::size_t>(i)).active) {
        sequencer.StopVoice(i);
      }
    }
  }

  static constexpr uint32_t kNoFilterSet = 0xFFFFFFFFu;

  std::shared_ptr<const Module> module;
  Sequencer sequencer;
  Mixer mixer;
  uint32_t sampleRate;
  float songGain;  // mix volume and pre-amp, see SongMixGain
  bool stopped = false;
  uint32_t passLimit = 0;    // 0: no limit
  uint32_t passesEnded = 0;
  bool loops = false;        // a song end was a jump back
  uint64_t playedFrames = 0;
  uint32_t tickFramesLeft = 0;
  std::array<uint32_t, kVoiceLimit> lastFilter{};
  StereoFrame last;
  bool lastEndJumpedBack = false;  // the last song end was a jump back
  std::bitset<64> mutedChannels;
  bool mutesSet = false;  // a mute was ever set: voices are then checked each tick
  double tempoFactor = 1.0;
  uint64_t scaledTickFraction = 0;  // carried fraction of a frame at a tempo factor, 33.31
  struct MeterStart {
    bool active = false;
    int64_t position = 0;
    float gain = 0.0f;
  };
  bool metering = false;
  std::array<MeterStart, kVoiceLimit> meterStart{};
  std::array<float, 64> channelLevels{};  // of the last Render, summed per channel
};

Renderer::Renderer(std::shared_ptr<const Module> module, uint32_t sampleRate)
    : impl_(std::make_unique<Impl>(std::move(module), sampleRate)) {}

Renderer::~Renderer() = default;

void Renderer::Restart() { impl_->Restart(); }
void Renderer::SetInterpolation(Interpolation interpolation) { impl_->mixer.SetInterpolation(interpolation); }

void Renderer::SetPassLimit(uint32_t passes) {
  Impl& r = *impl_;
  r.passLimit = passes;
  // A stop at a pass end left that end's tick ready to play.
  if (r.stopped && !r.sequencer.Empty() && r.passesEnded > 0 && !r.PassLimitReached(r.lastEndJumpedBack)) {
    r.stopped = false;
  }
}

bool Renderer::Stopped() const { return impl_->stopped; }

void Renderer::SetMutedChannels(const std::bitset<64>& muted) {
  impl_->mutedChannels = muted;
  impl_->mutesSet = impl_->mutesSet || muted.any();
}

void Renderer::SetMetering(bool on) {
  impl_->metering = on;
  impl_->channelLevels.fill(0.0f);
}

void Renderer::SetTempoFactor(double factor) { impl_->tempoFactor = std::clamp(factor, 0.25, 4.0); }

float Renderer::ChannelLevel(uint32_t channel) const {
  return channel < 64 ? std::min(impl_->channelLevels[channel], 1.0f) : 0.0f;
}

namespace {

// Ten hours of ticks at the fastest tempo: more than any one pass.
constexpr uint32_t kSeekTickLimit = 10u * 3600u * 100u;

// Whether one pass through the song reaches order list entry `order`, found
// on a sequencer of its own so a seek that fails changes nothing.
bool PassReachesOrder(const Module& module, uint16_t order) {
  const auto probe = std::make_unique<Sequencer>(module);
  if (probe->Empty()) return false;
  for (uint32_t tick = 0; tick < kSeekTickLimit; ++tick) {
    if (!probe->Tick()) return false;
    if (probe->Order() == order) return true;
  }
  return false;
}

}  // namespace

bool Renderer::SeekToOrder(uint16_t order) {
  Impl& r = *impl_;
  if (!PassReachesOrder(*r.module, order)) return false;
  r.Restart();
  for (uint32_t tick = 0; tick < kSeekTickLimit; ++tick) {
    if (!r.sequencer.Tick()) break;
    if (r.sequencer.Order() == order) {
      for (int i = 0; i < kVoiceLimit; ++i) {
        if (r.sequencer.Voices()[i].on && !r.sequencer.Voices()[i].newNote) r.sequencer.StopVoice(i);
      }
      r.SyncVoices();
      r.tickFramesLeft = r.TickLength();
      return true;
    }
    // Voices are handed over without being mixed, so the mixer never
    // restarts a note that began (and maybe ended) before the target.
    r.SyncVoices();
    r.mixer.Reset();
    r.playedFrames += r.TickLength();
  }
  r.Restart();
  return false;
}

bool Renderer::SeekToFrame(uint64_t frame) {
  Impl& r = *impl_;
  r.Restart();
  if (r.sequencer.Empty()) return frame == 0;  // it ends where it starts
  for (;;) {
    if (!r.NextTick()) {
      r.stopped = true;
      return false;
    }
    if (r.playedFrames + r.tickFramesLeft > frame) break;
    // Not mixed: the mixer starts each tick's notes afresh, so a note that
    // began (and maybe ended) before the target never sounds.
    r.mixer.Reset();
    r.playedFrames += r.tickFramesLeft;
    r.tickFramesLeft = 0;
  }
  // The part of the landing tick before the target is mixed and dropped so
  // the notes it starts are at the right point when rendering resumes.
  constexpr std::size_t kScratchFrames = 256;
  float scratch[kScratchFrames * 2];
  uint64_t skip = frame - r.playedFrames;
  while (skip > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(skip, kScratchFrames));
    r.mixer.Mix(scratch, n);
    r.tickFramesLeft -= static_cast<uint32_t>(n);
    r.playedFrames += n;
    skip -= n;
  }
  r.CollectEndedVoices();
  return true;
}

uint64_t Renderer::PlayedFrames() const { return impl_->playedFrames; }

uint32_t Renderer::PassesEnded() const { return impl_->passesEnded; }
bool Renderer::SongLoops() const { return impl_->loops; }
bool Renderer::HasNoLength() const { return impl_->sequencer.Empty(); }

std::size_t Renderer::Render(float* out, std::size_t frames) {
  Impl& r = *impl_;
  std::size_t written = 0;
  r.channelLevels.fill(0.0f);
  // A song of no length would loop on nothing for ever: it ends at once.
  if (r.sequencer.Empty() || r.stopped) return 0;
  while (written < frames) {
    if (r.tickFramesLeft == 0) {
      if (!r.NextTick()) {
        r.stopped = true;
        break;
      }
      if (r.sequencer.Empty()) {
        std::fill(out + written * 2, out + frames * 2, 0.0f);
        written = frames;
        break;
      }
      continue;
    }
    const std::size_t n = std::min<std::size_t>(r.tickFramesLeft, frames - written);
    if (r.metering) r.NoteMeterStarts();
    r.mixer.Mix(out + written * 2, n);
    if (r.metering) r.MeterVoices(n);
    r.tickFramesLeft -= static_cast<uint32_t>(n);
    written += n;
    if (r.mixer.TakeVoicesStopped()) r.CollectEndedVoices();
  }
  if (written > 0) r.last = {out[written * 2 - 2], out[written * 2 - 1]};
  r.playedFrames += written;
  return written;
}

uint16_t Renderer::Order() const { return impl_->sequencer.Order(); }
uint16_t Renderer::Row() const { return impl_->sequencer.Row(); }
uint32_t Renderer::Tempo() const { return impl_->sequencer.Tempo(); }
uint32_t Renderer::Speed() const { return impl_->sequencer.Speed(); }
bool Renderer::SongEnded() const { return impl_->sequencer.SongEnded(); }
StereoFrame Renderer::LastFrame() const { return impl_->last; }

}  // namespace audio
