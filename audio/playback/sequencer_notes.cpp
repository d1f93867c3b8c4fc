// The note handler: how a cell's note, instrument and volume column start,
// retrigger, release or cut the channel's voice, and the portamento variant
// used by G, L and the volume-column portamento.

#include <algorithm>

#include "pitch_tables.h"
#include "sequencer.h"

namespace audio {

Voice* Sequencer::CurrentVoice(Channel& c) {
  return c.on && c.voice >= 0 ? &voices_[c.voice] : nullptr;
}

void Sequencer::ChannelOff(Channel& c) {
  if (c.voice >= 0) {
    Voice& v = voices_[c.voice];
    if (v.owned && v.on) {
      v.cutFade = FadeOf(v);
      v.on = false;
    }
  }
  c.on = false;
}

void Sequencer::ReleaseVoice(Voice& v, bool recomputeLoop) {
  v.released = true;
  if (recomputeLoop) RecomputeLoop(v);
}

void Sequencer::RecomputeLoop(Voice& v) const {
  const Sample* s = song_.SampleAt(static_cast<std::size_t>(v.sampleNumber));
  v.loop = false;
  v.pingPong = false;
  if (s == nullptr) return;
  if (s->HasSustainLoop() && !v.released) {
    v.loop = true;
    v.pingPong = s->SustainLoopIsPingPong();
    v.loopBegin = s->susLoopBegin;
    v.loopEnd = s->susLoopEnd;
  } else if (s->HasLoop()) {
    v.loop = true;
    v.pingPong = s->LoopIsPingPong();
    v.loopBegin = s->loopBegin;
    v.loopEnd = s->loopEnd;
  }
}

bool Sequencer::ResolveNote(Channel& c) {
  const uint8_t note = c.lastNote;
  c.midiInstrument = false;
  if (!instruments_ || note >= 120 || c.lastInstrument == 0) {
    c.pitchNote = note;
    c.sampleNumber = c.lastInstrument;
    return true;
  }
  const Instrument* ins = song_.InstrumentAt(c.lastInstrument);
  if (ins == nullptr || !ins->present) return false;  // an empty slot maps every note to 0
  const Instrument::KeyboardEntry& key = ins->keyboard[note];
  if (key.sample == 0) return false;
  c.pitchNote = key.note;
  c.sampleNumber = key.sample;
  if (ins->IsMidi()) {
    // A MIDI instrument drives an outside device: no sample plays.
    c.midiInstrument = true;
    c.sampleNumber = 0;
  }
  return true;
}

void Sequencer::NoteHandler(int ch, const Cell& cell) {
  Channel& c = channels_[ch];
  if (!cell.HasNote() && !cell.HasInstrument()) {
    VolumePart(ch, cell);
    return;
  }
  if (c.pitchNote >= 120) {
    if (Voice* v = CurrentVoice(c)) {
      if (c.pitchNote == kNoteOff) {
        ReleaseVoice(*v, true);
        if (!cell.HasInstrument() && !cell.HasVolume()) {
          FinishNote(ch, cell);
          return;
        }
        if (oldEffects_ && instruments_ && cell.HasInstrument()) {
          // The cell's instrument, which need not be the one the voice plays.
          if (const Instrument* ins = song_.InstrumentAt(c.lastInstrument)) {
            v->fadeout = 1024;
            InstrumentSetup(*v, c, *ins, c.lastInstrument, CarryFrom(*v, c.lastInstrument), false);
          }
        }
      } else if (c.pitchNote == kNoteCut) {
        ChannelOff(c);
      } else {
        v->fading = true;
      }
    }
    VolumePart(ch, cell);
    return;
  }
  if (Voice* v = CurrentVoice(c)) {
    if (!cell.HasNote() && v->note == c.lastNote && v->instrumentNumber == c.lastInstrument) {
      // The same note and instrument still sound: only the volume resets.
      VolumePart(ch, cell);
      return;
    }
  }
  if (cell.HasVolume() && cell.volume >= 193 && cell.volume <= 202 && c.on) {
    // A volume-column portamento turns the note into a target.
    VolumeColumnRow(ch, cell);
    return;
  }
  const int index = AllocateVoice(ch, cell);
  if (index < 0) {
    VolumePart(ch, cell);
    return;
  }
  Voice& v = voices_[index];
  const Sample& sample = *song_.SampleAt(static_cast<std::size_t>(v.sampleNumber));
  v.volume = v.setVolume = c.noteVolume;
  if (!instruments_ && (sample.defaultPan & 0x80)) {
    // The set pan keeps the channel pan given at allocation (IT does the same).
    c.pan = v.pan = sample.defaultPan & 0x7F;
  }
  v.position = 0;
  v.frequency = v.setFrequency = NoteFrequency(sample.c5Speed, c.pitchNote);
  c.on = true;
  c.portaActive = false;
  RecomputeLoop(v);
  if (!cell.HasInstrument() && !cell.HasVolume()) {
    FinishNote(ch, cell);
    return;
  }
  if (oldEffects_ && instruments_ && cell.HasInstrument()) {
    if (const Instrument* ins = song_.InstrumentAt(v.instrumentNumber)) {
      v.fadeout = 1024;
      InstrumentSetup(v, c, *ins, v.instrumentNumber, CarryFrom(v, v.instrumentNumber), true);
    }
  }
  VolumePart(ch, cell);
}

void Sequencer::VolumePart(int ch, const Cell& cell) {
  Channel& c = channels_[ch];
  // For note-off cells in instrument mode the number is the instrument's,
  // so its default volume is read from the sample of that number (as IT
  // does). A number past the song's samples has no header to read: its
  // default volume counts as 0.
  int32_t defaultVolume = -1;
  if (cell.HasInstrument() && c.sampleNumber != 0) {
    const Sample* s = song_.SampleAt(static_cast<std::size_t>(c.sampleNumber));
    defaultVolume = s != nullptr ? s->volume : 0;
  }
  SetCellVolume(c, CurrentVoice(c), cell, defaultVolume);
  FinishNote(ch, cell);
}

void Sequencer::SetCellVolume(Channel& c, Voice* v, const Cell& cell, int32_t defaultVolume) {
  int32_t volume = defaultVolume;
  if (cell.HasVolume() && cell.volume <= 64) {
    volume = cell.volume;
  } else if (cell.HasVolume() && cell.volume >= 128 && cell.volume <= 192) {
    SetPan(c, cell.volume - 128);
  }
  if (volume >= 0) {
    c.noteVolume = volume;
    if (v != nullptr) v->volume = v->setVolume = volume;
  }
}

void Sequencer::FinishNote(int ch, const Cell& cell) {
  Channel& c = channels_[ch];
  if (c.randomRequest) ApplyRandomVariation(c);
  VolumeColumnRow(ch, cell);
}

void Sequencer::ApplyRandomVariation(Channel& c) {
  c.randomRequest = false;
  // Two draws per instrument note, even without variation, as IT does.
  const int32_t r1 = static_cast<int8_t>(random_.Next());
  const int32_t r2 = static_cast<int8_t>(random_.Next());
  Voice* v = CurrentVoice(c);
  if (v == nullptr) return;
  const Instrument* ins = song_.InstrumentAt(static_cast<std::size_t>(v->instrument));
  if (ins == nullptr) return;
  if (ins->randomVolume != 0) {
    const int32_t k = ((ins->randomVolume * r1) >> 6) + 1;
    v->sampleVolume = static_cast<uint8_t>(std::clamp(v->sampleVolume + (k * v->sampleVolume) / 199, 0, 128));
  }
  if (ins->randomPan != 0 && v->pan != kPanSurround) {
    v->pan = v->setPan = std::clamp(v->pan + ((ins->randomPan * r2) >> 7), 0, 64);
  }
}

void Sequencer::PortamentoNoteHandler(int ch, const Cell& cell) {
  Channel& c = channels_[ch];
  Voice* v = CurrentVoice(c);
  if (v == nullptr) return;
  if (cell.HasInstrument() && c.sampleNumber > 0) {
    bool changed = false;
    if (compatibleGxx_) {
      // The playing sample is kept, and stands in for the cell's sample in
      // the set-up below (its default pan); only its volume is re-read.
      c.sampleNumber = v->sampleNumber;
      if (const Sample* s = song_.SampleAt(static_cast<std::size_t>(v->sampleNumber))) {
        v->sampleVolume = static_cast<uint8_t>(s->globalVolume * 2);
      }
      changed = true;
    } else {
      const bool otherInstrument = v->instrumentNumber != c.lastInstrument;
      const bool otherSample = v->sampleNumber != c.sampleNumber;
      v->note = c.lastNote;
      v->instrumentNumber = c.lastInstrument;
      if (otherInstrument || otherSample) {
        if (otherSample) {
          const Sample* s = song_.SampleAt(static_cast<std::size_t>(c.sampleNumber));
          if (s == nullptr || !s->HasFrames()) {
            ChannelOff(c);
            return;
          }
          // In sample mode the mixer takes the switch as a new note, and the
          // old sound fades out as a replaced note's does (stepped once
          // more at its slot).
          if (!instruments_) v->cutFade = FadeOf(*v);
          // The new sample starts from its beginning at the old frequency.
          v->sampleNumber = c.sampleNumber;
          v->position = 0;
          v->newNote = true;
          // In instrument mode the mixer keeps the sounding voice (no
          // ramp-in, no filter reset); in sample mode it is a new note.
          v->sampleSwitch = instruments_;
          v->autoVibratoDepth = 0;
          v->sampleVolume = static_cast<uint8_t>(s->globalVolume * 2);
          RecomputeLoop(*v);
        }
        changed = true;
      }
    }
    if (instruments_ && changed) {
      // Set up from the cell's instrument; in compatible mode the voice
      // keeps its sample and its instrument number.
      if (const Instrument* ins = song_.InstrumentAt(c.lastInstrument)) {
        v->fadeout = 1024;
        InstrumentSetup(*v, c, *ins, c.lastInstrument, CarryFrom(*v, c.lastInstrument), false);
        v->sampleVolume = static_cast<uint8_t>((ins->globalVolume * v->sampleVolume) >> 7);
      }
    }
  }
  if (instruments_ || cell.HasNote()) {
    if (c.pitchNote < 120) {
      v->note = c.pitchNote;
      const Sample* s = song_.SampleAt(static_cast<std::size_t>(v->sampleNumber));
      c.portaTarget = s != nullptr ? NoteFrequency(s->c5Speed, c.pitchNote) : 0;
      c.portaActive = true;
    } else if (c.pitchNote == kNoteOff) {
      ReleaseVoice(*v, true);
    } else if (c.pitchNote == kNoteCut) {
      ChannelOff(c);
    } else {
      v->fading = true;
    }
  }
  // The sliding voice's sample gives the default volume.
  int32_t defaultVolume = -1;
  if (cell.HasInstrument()) {
    if (const Sample* s = song_.SampleAt(static_cast<std::size_t>(v->sampleNumber))) {
      defaultVolume = s->volume;
    }
  }
  // A cut note has left the channel, but the voice still takes the volume.
  SetCellVolume(c, v, cell, defaultVolume);
  if (c.portaActive) {
    const int32_t speed = PortamentoMemory(c) * 4;
    if (speed > 0) {
      c.portaSpeed = speed;
      if (v->setFrequency != c.portaTarget) {
        c.portaUp = v->setFrequency < c.portaTarget;
        if (!c.volumeArmed) c.armedOn = true;
      }
    }
  }
  if (!c.volumeArmed) VolumeColumnRow(ch, cell);
}

}  // namespace audio
