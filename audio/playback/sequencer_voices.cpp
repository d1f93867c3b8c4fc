// Voice allocation: the fixed channel-to-voice binding of sample mode, and in
// instrument mode the new note actions, duplicate checks, free-voice search
// and stealing of the shared pool.

#include <algorithm>
#include <array>

#include "sequencer.h"

namespace audio {

int Sequencer::AllocateVoice(int ch, const Cell& cell) {
  return instruments_ ? AllocateInstrumentVoice(ch, cell) : AllocateSampleVoice(ch);
}

int Sequencer::AllocateSampleVoice(int ch) {
  Channel& c = channels_[ch];
  Voice& v = voices_[ch];
  const CutFade fade = v.on ? FadeOf(v) : v.cutFade;
  v = Voice{};
  v.cutFade = fade;
  v.owned = true;
  v.host = static_cast<uint8_t>(ch);
  v.channelVolume = c.volume;
  v.pan = v.setPan = c.pan;
  v.note = c.lastNote;
  v.instrumentNumber = c.lastInstrument;
  c.voice = ch;
  const Sample* s = song_.SampleAt(static_cast<std::size_t>(c.sampleNumber));
  if (s == nullptr || !s->HasFrames()) {
    c.on = false;
    return -1;
  }
  v.on = true;
  v.newNote = true;
  v.sampleSwitch = false;
  v.sampleNumber = c.sampleNumber;
  v.sampleVolume = static_cast<uint8_t>(s->globalVolume * 2);
  v.volumeEnvelope.Reset(64);
  return ch;
}

int Sequencer::AllocateInstrumentVoice(int ch, const Cell& cell) {
  Channel& c = channels_[ch];
  if (c.lastInstrument == 0) return -1;
  const Instrument* ins = song_.InstrumentAt(c.lastInstrument);
  if (ins == nullptr || !ins->present) return -1;

  const int current = c.on ? c.voice : -1;
  Carry carry;
  if (current >= 0) carry = CarryFrom(voices_[current], c.lastInstrument);
  LeaveOldVoices(ch, *ins, current);
  int index = FindFreeVoice();
  if (index < 0) index = StealVoice(c.sampleNumber);
  if (index < 0) return -1;
  return StartInstrumentVoice(index, ch, *ins, carry, cell);
}

void Sequencer::LeaveOldVoices(int ch, const Instrument& ins, int current) {
  Channel& c = channels_[ch];
  uint8_t action = current >= 0 ? voices_[current].nna : 0;
  c.on = false;
  c.voice = -1;
  // A duplicate left with an action of its own is checked for duplicates
  // again, until a cut ends the chain or none is left.
  for (;;) {
    if (current >= 0 && !LeaveVoice(voices_[current], action)) return;
    current = FindDuplicate(ch, ins, action);
    if (current < 0) return;
  }
}

bool Sequencer::LeaveVoice(Voice& old, uint8_t action) {
  old.owned = false;
  if (action != 0 && old.setVolume > 0 && old.channelVolume > 0 && old.sampleVolume > 0) {
    if (action == 2) ReleaseVoice(old, true);
    if (action == 3) old.fading = true;
    return true;
  }
  // Cut (or silent anyway): the mixer declicks it, and no duplicate check
  // follows, as with IT's ramping mixers.
  old.cutFade = FadeOf(old);
  old.on = false;
  return false;
}

int Sequencer::FindDuplicate(int ch, const Instrument& ins, uint8_t& action) {
  const Channel& c = channels_[ch];
  if (ins.dct == 0 || (ins.dct == 2 && c.sampleNumber == 0)) return -1;
  for (int i = 0; i < kVoiceLimit; ++i) {
    Voice& d = voices_[i];
    if (!d.on || d.owned || d.host != ch || d.instrumentNumber != c.lastInstrument) continue;
    const bool match = ins.dct == 3 || (ins.dct == 1 && d.note == c.lastNote) ||
                       (ins.dct == 2 && d.sampleNumber == c.sampleNumber);
    if (!match || d.dca != ins.dca) continue;
    if (ins.dca == 0) {
      action = 0;
    } else {
      // Duplicate actions 1 (note off) and 2 (fade) are new note actions 2
      // and 3.
      d.dct = 0;
      d.dca = 0;
      action = static_cast<uint8_t>(ins.dca + 1);
    }
    return i;
  }
  return -1;
}

int Sequencer::FindFreeVoice() const {
  // A slot whose sound was cut this tick is not free before the next one:
  // the mixer still fades that sound out there. (Where a new note lands
  // sets the order in which voices draw random numbers.)
  for (int i = 0; i < kVoiceLimit; ++i) {
    if (!voices_[i].on && !cutThisTick_[i]) return i;
  }
  return -1;
}

int Sequencer::StartInstrumentVoice(int index, int ch, const Instrument& ins, const Carry& carry,
                                    const Cell& cell) {
  Channel& c = channels_[ch];
  Voice& v = voices_[index];
  const CutFade fade = v.on ? FadeOf(v) : v.cutFade;
  v = Voice{};
  v.cutFade = fade;
  v.owned = true;
  v.host = static_cast<uint8_t>(ch);
  InstrumentSetup(v, c, ins, c.lastInstrument, carry, true);
  v.sampleVolume = ins.globalVolume;
  v.fadeout = 1024;
  v.note = cell.HasNote() ? cell.note : c.lastNote;
  v.instrumentNumber = c.lastInstrument;
  const Sample* s = song_.SampleAt(static_cast<std::size_t>(c.sampleNumber));
  if (c.sampleNumber == 0 || s == nullptr || !s->HasFrames()) {
    v.on = false;
    return -1;
  }
  v.sampleNumber = c.sampleNumber;
  v.sampleVolume = static_cast<uint8_t>((s->globalVolume * ins.globalVolume) >> 6);
  c.voice = index;
  return index;
}

namespace {

using VoicePool = std::array<Voice, kVoiceLimit>;

// A voice's loudness as the stealing rules compare it.
int32_t Quietness(const Voice& v) { return v.finalVolume >> 8; }

// How many voices of the pool hold each sample number (free slots count for
// the number they last held).
struct SampleUse {
  std::array<int, 256> voices{};
  std::array<int, 256> quietestBackground{};  // -1: none
};

SampleUse CountSampleUse(const VoicePool& pool) {
  SampleUse use;
  use.quietestBackground.fill(-1);
  for (int i = 0; i < kVoiceLimit; ++i) {
    const Voice& v = pool[i];
    const int s = v.sampleNumber & 0xFF;
    ++use.voices[s];
    if (!v.owned) {
      const int q = use.quietestBackground[s];
      if (q < 0 || Quietness(v) < Quietness(pool[q])) use.quietestBackground[s] = i;
    }
  }
  return use;
}

// The most-used sample's quietest background voice, when that sample holds
// more than two voices.
int QuietestOfBusiestSample(const SampleUse& use) {
  int most = 0;
  for (int s = 1; s < 256; ++s) {
    if (use.voices[s] > use.voices[most]) most = s;
  }
  return use.voices[most] > 2 ? use.quietestBackground[most] : -1;
}

// The busiest channel's quietest background voice that shares a sample
// with the new note or with another voice; channels without one give way
// to the next busiest.
int QuietestOfBusiestChannel(const VoicePool& pool, const SampleUse& use, int sampleNumber) {
  std::array<int, kMaxChannels> perChannel{};
  for (const Voice& v : pool) ++perChannel[v.host % kMaxChannels];
  for (;;) {
    int busiest = -1;
    for (int ch = 0; ch < static_cast<int>(kMaxChannels); ++ch) {
      if (perChannel[ch] > 1 && (busiest < 0 || perChannel[ch] > perChannel[busiest])) busiest = ch;
    }
    if (busiest < 0) return -1;
    int chosen = -1;
    for (int i = 0; i < kVoiceLimit; ++i) {
      const Voice& v = pool[i];
      if (v.owned || v.host != busiest) continue;
      const bool shares = v.sampleNumber == sampleNumber || use.voices[v.sampleNumber & 0xFF] > 1 ||
                          use.voices[sampleNumber & 0xFF] > 0;
      if (!shares) continue;
      if (chosen < 0 || Quietness(v) < Quietness(pool[chosen])) chosen = i;
    }
    if (chosen >= 0) return chosen;
    perChannel[busiest] = 0;
  }
}

// The quietest background voice playing the same sample as `voice` (the
// first of equals), or `voice` itself.
int QuietestOnSameSample(const VoicePool& pool, int voice) {
  int best = -1;
  for (int i = 0; i < kVoiceLimit; ++i) {
    const Voice& v = pool[i];
    if (v.owned || v.sampleNumber != pool[voice].sampleNumber) continue;
    if (best < 0 || Quietness(v) < Quietness(pool[best])) best = i;
  }
  return best >= 0 ? best : voice;
}

// The quietest background voice of all (the last one wins ties).
int QuietestBackgroundVoice(const VoicePool& pool) {
  int quietest = -1;
  for (int i = 0; i < kVoiceLimit; ++i) {
    const Voice& v = pool[i];
    if (v.owned) continue;
    if (quietest < 0 || Quietness(v) <= Quietness(pool[quietest])) quietest = i;
  }
  return quietest;
}

}  // namespace

int Sequencer::StealVoice(int sampleNumber) {
  // The strategies in the order IT tries them.
  const SampleUse use = CountSampleUse(voices_);
  if (const int v = QuietestOfBusiestSample(use); v >= 0) return v;
  if (const int v = QuietestOfBusiestChannel(voices_, use, sampleNumber); v >= 0) {
    return QuietestOnSameSample(voices_, v);
  }
  return QuietestBackgroundVoice(voices_);
}

Sequencer::Carry Sequencer::CarryFrom(const Voice& v, int instrument) {
  Carry carry;
  if (v.instrument != instrument) return carry;
  carry.valid = true;
  carry.volume = v.volumeEnvelope;
  carry.pan = v.panEnvelope;
  carry.pitch = v.pitchEnvelope;
  return carry;
}

void Sequencer::InstrumentSetup(Voice& v, Channel& c, const Instrument& ins, int number,
                                const Carry& carry, bool freshNote) {
  v.instrument = number;
  v.nna = ins.nna;
  v.dct = ins.dct;
  v.dca = ins.dca;
  v.channelVolume = c.volume;

  int32_t pan = (ins.defaultPan & 0x80) ? c.pan : ins.defaultPan;
  if (const Sample* s = song_.SampleAt(static_cast<std::size_t>(c.sampleNumber))) {
    if (s->defaultPan & 0x80) pan = s->defaultPan & 0x7F;
  }
  if (pan != kPanSurround) {
    pan = std::clamp(pan + (((static_cast<int32_t>(c.lastNote) - ins.ppc) * ins.pps) >> 3), 0, 64);
  }
  v.pan = v.setPan = pan;

  v.volumeEnvelope.Reset(64);
  v.panEnvelope.Reset(0);
  v.pitchEnvelope.Reset(0);
  v.on = true;
  if (freshNote) {
    v.newNote = true;
    v.sampleSwitch = false;
  }
  v.released = v.fading = v.muted = false;
  v.volumeEnvelope.enabled = ins.volumeEnvelope.Enabled();
  v.panEnvelope.enabled = ins.panningEnvelope.Enabled();
  v.pitchEnvelope.enabled = ins.pitchEnvelope.Enabled();
  if (carry.valid) {
    // Carried envelopes go on from where the previous note of this
    // instrument had got to.
    auto apply = [](EnvelopeState& to, const EnvelopeState& from, const Envelope& e) {
      if (e.Enabled() && e.Carry()) {
        to = from;
        to.enabled = true;
      }
    };
    apply(v.volumeEnvelope, carry.volume, ins.volumeEnvelope);
    apply(v.panEnvelope, carry.pan, ins.panningEnvelope);
    apply(v.pitchEnvelope, carry.pitch, ins.pitchEnvelope);
  }
  c.randomRequest = true;
  v.filterEnvelope = 255;
  v.resonance = 0;
  if (ins.filterCutoff & 0x80) c.cutoff = ins.filterCutoff & 0x7F;
  if (ins.filterResonance & 0x80) c.resonance = v.resonance = ins.filterResonance & 0x7F;
}

}  // namespace audio
