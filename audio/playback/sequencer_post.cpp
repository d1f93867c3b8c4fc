// Voice post-processing, once per tick after the effects: envelopes, fadeout,
// final volume and pan, sample auto-vibrato and the filter parameters.

#include <algorithm>

#include "final_levels.h"
#include "pitch_tables.h"
#include "sequencer.h"

namespace audio {
namespace {

// A sound's fade at `frequency`, from the volume and pan it last played at.
CutFade FadeAt(const Voice& sound, uint32_t frequency) {
  return CutFade{true, frequency, sound.finalVolume, sound.finalPan, sound.muted};
}

}  // namespace

void Sequencer::PostProcessVoices() {
  for (int i = 0; i < kVoiceLimit; ++i) {
    FadeCutSound(i);
    if (voices_[i].on) PostProcessVoice(i);
  }
}

void Sequencer::StepPitchEnvelope(Voice& v, const Instrument& ins) {
  // Pitch envelope, or the filter envelope when flagged so.
  const Envelope& pitch = ins.pitchEnvelope;
  if (v.pitchEnvelope.enabled && !StepEnvelope(v.pitchEnvelope, pitch, v.released)) {
    v.pitchEnvelope.enabled = false;
  }
  if (pitch.IsFilter()) {
    const int32_t f = ((v.pitchEnvelope.value >> 8) >> 6) + 128;
    v.filterEnvelope = static_cast<uint8_t>(std::clamp(f, 0, 255));
  } else {
    // Always linear, whatever the song's slide mode; a finished or frozen
    // envelope keeps its last offset.
    const int32_t p = (v.pitchEnvelope.value >> 8) >> 3;
    if (p != 0) v.frequency = LinearSlide(v.frequency, p);
  }
}

void Sequencer::StepAutoVibrato(Voice& v) {
  // Sample auto-vibrato: sweeps in at the rate, always linear.
  const Sample* s = song_.SampleAt(static_cast<std::size_t>(v.sampleNumber));
  if (s == nullptr || s->vibratoDepth == 0) return;
  v.autoVibratoDepth = static_cast<uint16_t>(v.autoVibratoDepth + s->vibratoRate);
  if ((v.autoVibratoDepth >> 8) > s->vibratoDepth) {
    v.autoVibratoDepth = static_cast<uint16_t>(s->vibratoDepth * 256 + (v.autoVibratoDepth & 0xFF));
  }
  if (s->vibratoSpeed == 0) return;
  int32_t w;
  if (s->vibratoType == 3) {
    w = (random_.Next() & 127) - 64;
  } else {
    v.autoVibratoPosition = static_cast<uint8_t>(v.autoVibratoPosition + s->vibratoSpeed);
    w = WaveformValue(s->vibratoType > 3 ? 0 : s->vibratoType, v.autoVibratoPosition);
  }
  const int32_t delta = (w * (v.autoVibratoDepth >> 8)) >> 6;
  if (delta != 0) v.frequency = LinearSlide(v.frequency, delta);
}

CutFade Sequencer::FadeOf(const Voice& cut) {
  // A sound cut or replaced by a new note fades out as a voice of its own
  // that the tick still updates: no channel effects, but one more step of
  // its pitch envelope and auto-vibrato from the set frequency. Its volume
  // and pan stay those it last played at: the fade starts there, and a
  // sound that never played (replaced again in the tick that started it)
  // leaves nothing to fade. A sound of the pool is stepped in the tick's
  // voice loop at the slot it played on, before the voice that now holds
  // the slot (deviation 2 in sequencer.h): a random auto-vibrato draws its
  // number there, and the voices after it get the numbers they get there.
  // (A slot cut twice in one tick fades its last sound only.)
  if (&cut >= voices_.data() && &cut < voices_.data() + kVoiceLimit) {
    const auto slot = static_cast<std::size_t>(&cut - voices_.data());
    cutSounds_[slot] = cut;
    cutThisTick_[slot] = true;
    // The pitch until the voice loop steps it.
    return FadeAt(cut, cut.setFrequency);
  }
  return SteppedFade(cut);
}

void Sequencer::FadeCutSound(int index) {
  if (!cutThisTick_[index]) return;
  cutThisTick_[index] = false;
  voices_[index].cutFade = SteppedFade(cutSounds_[index]);
}

CutFade Sequencer::SteppedFade(Voice sound) {
  sound.frequency = sound.setFrequency;
  if (instruments_) {
    if (const Instrument* ins = song_.InstrumentAt(static_cast<std::size_t>(sound.instrument))) {
      StepPitchEnvelope(sound, *ins);
    }
  }
  StepAutoVibrato(sound);
  return FadeAt(sound, sound.frequency);
}

void Sequencer::StopRunOut(int index) {
  // Like a cut sound (deviation 2 in sequencer.h), it fades out at the
  // pitch this tick gave it (its pitch envelope and auto-vibrato have
  // stepped: a random waveform draws its number on this last tick too) from
  // the volume and pan it last played at. A sound the slot lost earlier in the tick keeps its own fade.
  Voice& v = voices_[index];
  StepAutoVibrato(v);
  if (!v.cutFade.set) v.cutFade = FadeAt(v, v.frequency);
  StopVoice(index);
}

void Sequencer::PostProcessVoice(int index) {
  Voice& v = voices_[index];
  const Instrument* ins =
      instruments_ ? song_.InstrumentAt(static_cast<std::size_t>(v.instrument)) : nullptr;
  if (ins != nullptr) {
    StepPitchEnvelope(v, *ins);
    if (v.panEnvelope.enabled && !StepEnvelope(v.panEnvelope, ins->panningEnvelope, v.released)) {
      v.panEnvelope.enabled = false;
    }
    if (v.volumeEnvelope.enabled &&
        !StepEnvelope(v.volumeEnvelope, ins->volumeEnvelope, v.released)) {
      v.volumeEnvelope.enabled = false;
      if (v.volumeEnvelope.value == 0) {
        StopRunOut(index);
        return;
      }
      v.fading = true;  // an envelope ending above 0 starts the fade by itself
    }
    if (v.released && !v.fading &&
        (!v.volumeEnvelope.enabled || ins->volumeEnvelope.HasLoop())) {
      v.fading = true;
    }
    if (v.fading) {
      v.fadeout -= ins->fadeOut;
      if (v.fadeout <= 0) {
        v.fadeout = 0;
        StopRunOut(index);
        return;
      }
    }
  }

  v.finalVolume = instruments_
                      ? FinalInstrumentVolume(v.volume, v.channelVolume, v.fadeout, v.sampleVolume,
                                              v.volumeEnvelope.value, globalVolume_)
                      : FinalSampleVolume(v.volume, v.channelVolume, v.sampleVolume, globalVolume_);
  // Without an instrument there is no pan envelope to swing the pan.
  const int32_t panSwing = ins != nullptr ? v.panEnvelope.value >> 16 : 0;
  v.finalPan = FinalPan(v.pan, panSwing, song_.separation);

  StepAutoVibrato(v);

  // An owned voice follows its channel's filter settings.
  if (v.owned) {
    const Channel& c = channels_[v.host];
    v.cutoff = c.cutoff;
    v.resonance = c.resonance;
  }
}

}  // namespace audio
