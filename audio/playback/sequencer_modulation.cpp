// Shared effect steps: slides, vibrato, tremolo, panbrello, tremor,
// retrigger and the portamento tick, each acting on one channel's voice.

#include <algorithm>

#include "pitch_tables.h"
#include "sequencer.h"

namespace audio {

bool Sequencer::DecodeSlide(uint8_t value, int32_t& step, int32_t& fine) {
  const int32_t x = value >> 4, y = value & 0x0F;
  fine = 0;
  if (y == 0) {
    step = x;
    return true;
  }
  if (x == 0) {
    step = -y;
    return true;
  }
  if (y == 15) {
    fine = x;
  } else if (x == 15) {
    fine = -y;
  }
  // Both nibbles 1..14: no effect, the remembered step stays.
  return false;
}

void Sequencer::DecodeVolumeSlide(Channel& c, uint8_t value, bool immediate) {
  int32_t fine = 0;
  if (DecodeSlide(value, c.volumeSlide, fine)) {
    c.armedOn = true;
    // DF0 and D0F also slide on the row tick.
    if (immediate && (value == 0xF0 || value == 0x0F)) {
      VolumeSlideTick(static_cast<int>(&c - channels_.data()));
    }
    return;
  }
  if (fine == 0) return;
  Voice* v = CurrentVoice(c);
  if (v == nullptr) return;
  // A fine slide up stops at 64; one down only at 0, so a volume above 64
  // (a sample's default volume out of range) steps down from where it is.
  // The difference is taken in a byte and tested as signed, as IT does.
  if (fine > 0) {
    SetVoiceVolume(c, std::min(64, v->setVolume + fine));
  } else {
    const int32_t volume = static_cast<int8_t>(static_cast<uint8_t>(v->setVolume + fine));
    SetVoiceVolume(c, std::max(0, volume));
  }
}

void Sequencer::VolumeSlideTick(int ch) {
  Channel& c = channels_[ch];
  Voice* v = CurrentVoice(c);
  if (v == nullptr) return;
  // IT adds in a byte and tests the sum as signed, as the volume column's
  // slide does: a volume out of range (a sample's default volume above 64)
  // whose sum passes 127 is negative, so it drops to 0 and the slide stops.
  // Stopping takes back the arming of D and L only: K is armed for every
  // tick, so its vibrato goes on (and its slide just clamps again).
  int32_t volume = static_cast<int8_t>(static_cast<uint8_t>(v->setVolume + c.volumeSlide));
  if (volume < 0 || volume > 64) {
    volume = std::clamp(volume, 0, 64);
    c.armedOn = false;
  }
  SetVoiceVolume(c, volume);
}

void Sequencer::SetVoiceVolume(Channel& c, int32_t volume) {
  c.noteVolume = volume;
  if (Voice* v = CurrentVoice(c)) v->volume = v->setVolume = volume;
}

void Sequencer::SetChannelVolume(Channel& c, int32_t volume) {
  c.volume = std::clamp(volume, 0, 64);
  if (Voice* v = CurrentVoice(c)) v->channelVolume = c.volume;
}

void Sequencer::SetPan(Channel& c, int32_t pan) {
  c.pan = pan;
  if (Voice* v = CurrentVoice(c)) v->pan = v->setPan = pan;
}

bool Sequencer::SlideFrequency(uint32_t& frequency, int32_t units) const {
  if (units == 0) return true;
  if (linear_) {
    frequency = LinearSlide(frequency, units);
    return true;
  }
  return AmigaSlide(frequency, units);
}

void Sequencer::SlideSetFrequency(int ch, int32_t units) {
  Channel& c = channels_[ch];
  Voice* v = CurrentVoice(c);
  if (v == nullptr) return;
  uint32_t f = v->frequency;
  if (!SlideFrequency(f, units)) {
    // Amiga slides have no period limit: sliding too far up cuts the note.
    ChannelOff(c);
    return;
  }
  v->frequency = v->setFrequency = f;
}

namespace {

int32_t Scale(int32_t waveValue, int32_t depth) { return (waveValue * depth * 4 + 128) >> 8; }

}  // namespace

void Sequencer::VibratoStep(Channel& c, bool rowTick) {
  Voice* v = CurrentVoice(c);
  if (v == nullptr) return;
  int32_t w;
  if (rowTick && oldEffects_) {
    w = c.vibratoLast;  // old effects hold the last offset on the row tick
  } else {
    c.vibratoPosition = static_cast<uint8_t>(c.vibratoPosition + c.vibratoSpeed);
    w = c.vibratoWaveform == 3 ? (random_.Next() & 127) - 64
                               : WaveformValue(c.vibratoWaveform, c.vibratoPosition);
    c.vibratoLast = static_cast<int8_t>(w);
  }
  int32_t delta = Scale(w, c.vibratoDepth);
  if (oldEffects_) delta = -delta;
  uint32_t f = v->frequency;
  if (!SlideFrequency(f, delta)) {
    // The vibrato slides as the slide effects do, so an Amiga slide past
    // its limit cuts the note here too.
    ChannelOff(c);
    return;
  }
  v->frequency = f;
}

void Sequencer::TremoloStep(Channel& c, bool rowTick) {
  Voice* v = CurrentVoice(c);
  if (v == nullptr) return;
  int32_t w;
  if (rowTick && oldEffects_) {
    w = c.tremoloLast;
  } else {
    c.tremoloPosition = static_cast<uint8_t>(c.tremoloPosition + c.tremoloSpeed);
    w = c.tremoloWaveform == 3 ? (random_.Next() & 127) - 64
                               : WaveformValue(c.tremoloWaveform, c.tremoloPosition);
    c.tremoloLast = static_cast<int8_t>(w);
  }
  v->volume = std::clamp(v->volume + Scale(w, c.tremoloDepth), 0, 64);
}

void Sequencer::PanbrelloStep(Channel& c) {
  Voice* v = CurrentVoice(c);
  if (v == nullptr) return;
  int32_t w;
  if (c.panbrelloWaveform == 3) {
    // Random: the speed is a hold time between draws.
    c.panbrelloPosition = static_cast<uint8_t>(c.panbrelloPosition - 1);
    if (static_cast<int8_t>(c.panbrelloPosition) <= 0) {
      c.panbrelloPosition = c.panbrelloSpeed;
      c.panbrelloLast = static_cast<int8_t>((random_.Next() & 127) - 64);
    }
    w = c.panbrelloLast;
  } else {
    c.panbrelloPosition = static_cast<uint8_t>(c.panbrelloPosition + c.panbrelloSpeed);
    w = WaveformValue(c.panbrelloWaveform, c.panbrelloPosition);
  }
  // Only the working pan moves; it is not restored per tick, so the last
  // offset stays until something sets the pan.
  if (v->setPan != kPanSurround) {
    v->pan = std::clamp(v->setPan + Scale(w, c.panbrelloDepth), 0, 64);
  }
}

void Sequencer::TremorStep(Channel& c) {
  Voice* v = CurrentVoice(c);
  if (v == nullptr) return;
  c.tremorCount = static_cast<int8_t>(c.tremorCount - 1);
  if (c.tremorCount <= 0) {
    c.tremorOn = !c.tremorOn;
    c.tremorCount = static_cast<int8_t>(c.tremorOn ? c.tremorOnTime : c.tremorOffTime);
  }
  if (!c.tremorOn) v->volume = 0;
}

void Sequencer::RetriggerStep(Channel& c) {
  Voice* v = CurrentVoice(c);
  if (v == nullptr) return;
  c.retriggerCount = static_cast<int8_t>(c.retriggerCount - 1);
  if (c.retriggerCount > 0) return;
  const uint8_t x = c.memQ >> 4;
  c.retriggerCount = static_cast<int8_t>(c.memQ & 0x0F);
  // The restarted sound fades out as a replaced note's does: stepped once
  // more at its slot (a random auto-vibrato draws there).
  v->cutFade = FadeOf(*v);
  v->position = 0;
  v->newNote = true;
  v->sampleSwitch = false;
  int32_t volume = v->setVolume;
  switch (x) {
    case 1: case 2: volume -= x; break;
    case 3: volume -= 4; break;
    case 4: volume -= 8; break;
    case 5: volume -= 16; break;
    case 6: volume = volume * 2 / 3; break;
    case 7: volume >>= 1; break;
    case 9: case 10: volume += x - 8; break;
    case 11: volume += 4; break;
    case 12: volume += 8; break;
    case 13: volume += 16; break;
    case 14: volume = (volume * 3) >> 1; break;
    case 15: volume *= 2; break;
    default: return;  // 0 and 8: volume untouched
  }
  // IT computes in 8 bits and tests the sign first: doubling 64 gives 0.
  const int8_t wrapped = static_cast<int8_t>(volume & 0xFF);
  volume = wrapped < 0 ? 0 : std::min<int32_t>(wrapped, 64);
  SetVoiceVolume(c, volume);
}

void Sequencer::PortamentoTick(int ch, bool fromVolumeColumn) {
  Channel& c = channels_[ch];
  if (!c.portaActive || c.voice < 0) return;
  const int32_t speed = fromVolumeColumn ? PortamentoMemory(c) * 4 : c.portaSpeed;
  if (speed <= 0) return;
  Voice& v = voices_[c.voice];
  uint32_t f = v.frequency;
  bool reached;
  if (c.portaUp) {
    const bool kept = SlideFrequency(f, speed);
    reached = !kept || f >= c.portaTarget;
  } else {
    const bool kept = SlideFrequency(f, -speed);
    reached = !kept || f <= c.portaTarget;
  }
  if (!reached) {
    v.frequency = v.setFrequency = f;
    return;
  }
  // At (or past) the target, or cut by the slide: land exactly on it.
  v.on = true;
  c.on = true;
  v.frequency = v.setFrequency = c.portaTarget;
  c.portaActive = false;
  if (fromVolumeColumn) {
    c.volumeArmed = false;
  } else {
    c.armedOn = false;
  }
}

}  // namespace audio
