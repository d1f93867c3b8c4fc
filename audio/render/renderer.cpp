// The offline render layer: runs the sequencer tick by tick and has the
// mixer play each tick's frames, handing voice changes over in between.

#include "renderer.h"

#include <algorithm>
#include <array>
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
    stopped = false;
    passesEnded = 0;
    loops = false;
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
      tickFramesLeft = sequencer.TickFrames(sampleRate);
      return true;
    }
    if (!looping) return false;
    ++passesEnded;
    const bool jumpedBack = !sequencer.Empty() && EndIsJumpBack(*module, order, row);
    loops = loops || jumpedBack;
    // The tick has run: its frames are kept for a later Render that goes on
    // after a pass limit was raised.
    SyncVoices();
    tickFramesLeft = sequencer.TickFrames(sampleRate);
    return !PassLimitReached(jumpedBack);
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

  void SyncVoices() {
    auto& voices = sequencer.Voices();
    // The mixer cuts a note whose step reaches 16384 frames, a quarter of
    // IT2's limit (deviation 3 in sequencer.h).
    const uint64_t frequencyLimit = uint64_t{16384} * sampleRate;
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
      // it under on this tick (part of deviation 3 in sequencer.h).
      const bool beyondLimit = v.frequency >= frequencyLimit || (v.newNote && v.setFrequency >= frequencyLimit);
      if (sample == nullptr || beyondLimit) {
        // Beyond the limit the mixer cuts the note. A sound that was playing
        // stops dead there, with no fade, as IT2's mixer stops it; a note
        // that never started leaves the sound it replaced to its own fade.
        sequencer.StopVoice(i);
        if (sample != nullptr && !v.newNote) mixer.JumpGains(static_cast<std::size_t>(i), 0.0f, 0.0f, false);
        mixer.CutVoice(static_cast<std::size_t>(i));
        continue;
      }
      if (v.newNote && v.sampleSwitch) {
        mixer.SwitchSample(static_cast<std::size_t>(i), *sample, v.released);
        v.newNote = v.sampleSwitch = false;
      } else if (v.newNote) {
        mixer.StartNote(static_cast<std::size_t>(i), *sample, v.released);
        lastFilter[i] = kNoFilterSet;
        v.newNote = false;
        v.positionSet = v.position != 0;
      }
      if (v.positionSet) {
        m.position = PositionFromFrame(v.position);
        v.positionSet = false;
      }
      const LoopMode loopMode = !v.loop ? LoopMode::kNone : v.pingPong ? LoopMode::kPingPong : LoopMode::kForward;
      m.SetLoopRegion(loopMode, v.loopBegin, v.loopEnd);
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
  bool looping = true;
  bool stopped = false;
  uint32_t passLimit = 0;    // 0: no limit
  uint32_t passesEnded = 0;
  bool loops = false;        // a song end was a jump back
  uint64_t playedFrames = 0;
  uint32_t tickFramesLeft = 0;
  std::array<uint32_t, kVoiceLimit> lastFilter{};
  StereoFrame last;
};

Renderer::Renderer(std::shared_ptr<const Module> module, uint32_t sampleRate)
    : impl_(std::make_unique<Impl>(std::move(module), sampleRate)) {}

Renderer::~Renderer() = default;

void Renderer::Restart() { impl_->Restart(); }
void Renderer::SetLooping(bool looping) { impl_->looping = looping; }
void Renderer::SetInterpolation(Interpolation interpolation) { impl_->mixer.SetInterpolation(interpolation); }

void Renderer::SetPassLimit(uint32_t passes) {
  Impl& r = *impl_;
  r.passLimit = passes;
  // A stop at a pass end left that end's tick ready to play.
  if (r.stopped && r.looping && !r.sequencer.Empty() && (passes == 0 || passes > r.passesEnded)) {
    r.stopped = false;
  }
}

bool Renderer::SeekToOrder(uint16_t order) {
  Impl& r = *impl_;
  r.Restart();
  if (r.sequencer.Empty()) return false;
  // Ten hours of ticks at the fastest tempo: more than any one pass.
  constexpr uint32_t kTickLimit = 10u * 3600u * 100u;
  for (uint32_t tick = 0; tick < kTickLimit; ++tick) {
    if (!r.sequencer.Tick()) break;
    if (r.sequencer.Order() == order) {
      for (int i = 0; i < kVoiceLimit; ++i) {
        if (r.sequencer.Voices()[i].on && !r.sequencer.Voices()[i].newNote) r.sequencer.StopVoice(i);
      }
      r.SyncVoices();
      r.tickFramesLeft = r.sequencer.TickFrames(r.sampleRate);
      return true;
    }
    // Voices are handed over without being mixed, so the mixer never
    // restarts a note that began (and maybe ended) before the target.
    r.SyncVoices();
    r.mixer.Reset();
    r.playedFrames += r.sequencer.TickFrames(r.sampleRate);
  }
  r.Restart();
  return false;
}

bool Renderer::SeekToFrame(uint64_t frame) {
  Impl& r = *impl_;
  r.Restart();
  if (r.sequencer.Empty()) return true;  // silence everywhere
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

std::size_t Renderer::Render(float* out, std::size_t frames) {
  Impl& r = *impl_;
  std::size_t written = 0;
  if (r.sequencer.Empty() || r.stopped) {
    // A song of no length: silence while looping, nothing otherwise.
    if (r.stopped || !r.looping) return 0;
    std::fill(out, out + frames * 2, 0.0f);
    r.last = {};
    return frames;
  }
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
    r.mixer.Mix(out + written * 2, n);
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
