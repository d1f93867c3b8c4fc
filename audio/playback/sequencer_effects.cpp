// The effect column: one row handler and one tick handler per command,
// reached through a table. Each handler names the memory it uses.

#include <algorithm>

#include "pitch_tables.h"
#include "sequencer.h"

namespace audio {

namespace {

uint8_t High(uint8_t value) { return value >> 4; }
uint8_t Low(uint8_t value) { return value & 0x0F; }

// "00 uses the memory": returns the parameter to act on and stores it.
uint8_t Remember(uint8_t& memory, uint8_t parameter) {
  if (parameter != 0) memory = parameter;
  return memory;
}

}  // namespace

struct EffectTable {
  using RowHandler = void (*)(Sequencer&, int, const Cell&);
  using TickHandler = void (*)(Sequencer&, int);
  struct Entry {
    RowHandler row;
    TickHandler tick;
  };

  static Channel& C(Sequencer& s, int ch) { return s.channels_[ch]; }
  static void NH(Sequencer& s, int ch, const Cell& cell) { s.NoteHandler(ch, cell); }

  // No command, and 27..31 (also as the low bits of a larger byte): the note alone.
  static void RowNone(Sequencer& s, int ch, const Cell& cell) { NH(s, ch, cell); }

  // A: speed. The current row also gets the new tick count (S6x kept).
  static void RowA(Sequencer& s, int ch, const Cell& cell) {
    const uint8_t xx = cell.parameter;
    if (xx != 0) {
      s.tickCounter_ = static_cast<uint16_t>(s.tickCounter_ - s.speed_ + xx);
      s.speed_ = xx;
    }
    NH(s, ch, cell);
  }

  // B: jump to order xx (taken at the next row advance).
  static void RowB(Sequencer& s, int ch, const Cell& cell) {
    s.processOrder_ = static_cast<uint16_t>(cell.parameter - 1);
    s.processRow_ = 0xFFFE;
    NH(s, ch, cell);
  }

  // C: pattern break to row xx (hexadecimal), unless a loop jumped this row.
  static void RowC(Sequencer& s, int ch, const Cell& cell) {
    if (!s.patternLoopJumped_) {
      s.breakRow_ = cell.parameter;
      s.processRow_ = 0xFFFE;
    }
    NH(s, ch, cell);
  }

  // D: volume slide, memory DKL.
  static void RowD(Sequencer& s, int ch, const Cell& cell) {
    NH(s, ch, cell);
    Channel& c = C(s, ch);
    const uint8_t v = Remember(c.memDKL, cell.parameter);
    if (c.on) s.DecodeVolumeSlide(c, v, true);
  }
  static void TickD(Sequencer& s, int ch) { s.VolumeSlideTick(ch); }

  // E / F: pitch slide down / up, memory EFG.
  static void RowPitchSlide(Sequencer& s, int ch, const Cell& cell, int direction) {
    NH(s, ch, cell);
    Channel& c = C(s, ch);
    const uint8_t v = Remember(c.memEFG, cell.parameter);
    Voice* voice = s.CurrentVoice(c);
    if (voice == nullptr || v == 0) return;
    if (v < 0xE0) {
      c.pitchSlide = direction * 4 * v;
      c.armedOn = true;
      return;
    }
    const int32_t amount = High(v) == 0xE ? Low(v) : 4 * Low(v);
    if (amount == 0) return;
    s.SlideSetFrequency(ch, direction * amount);
  }
  static void RowE(Sequencer& s, int ch, const Cell& cell) { RowPitchSlide(s, ch, cell, -1); }
  static void RowF(Sequencer& s, int ch, const Cell& cell) { RowPitchSlide(s, ch, cell, 1); }
  static void TickEF(Sequencer& s, int ch) { s.SlideSetFrequency(ch, C(s, ch).pitchSlide); }

  // G: tone portamento, memory EFG (or G with compatible Gxx).
  static void RowG(Sequencer& s, int ch, const Cell& cell) {
    Channel& c = C(s, ch);
    if (cell.parameter != 0) s.PortamentoMemory(c) = cell.parameter;
    if (!c.on) {
      NH(s, ch, cell);
    } else {
      s.PortamentoNoteHandler(ch, cell);
    }
  }
  static void TickG(Sequencer& s, int ch) { s.PortamentoTick(ch, false); }

  // H / U: vibrato and fine vibrato; speed and depth memories shared with K
  // and the volume column.
  static void RowVibrato(Sequencer& s, int ch, const Cell& cell, bool fine) {
    Channel& c = C(s, ch);
    if (cell.HasNote() && (fine || cell.note < 120)) {
      c.vibratoPosition = 0;
      c.vibratoLast = 0;
    }
    const uint8_t x = High(cell.parameter), y = Low(cell.parameter);
    if (x != 0) c.vibratoSpeed = static_cast<uint8_t>(4 * x);
    if (y != 0) {
      const int depth = (fine ? y : 4 * y) * (s.oldEffects_ ? 2 : 1);
      c.vibratoDepth = static_cast<uint8_t>(depth);
    }
    NH(s, ch, cell);
    if (c.on) {
      c.armedOn = true;
      s.VibratoStep(c, true);
    }
  }
  static void RowH(Sequencer& s, int ch, const Cell& cell) { RowVibrato(s, ch, cell, false); }
  static void RowU(Sequencer& s, int ch, const Cell& cell) { RowVibrato(s, ch, cell, true); }
  static void TickVibrato(Sequencer& s, int ch) { s.VibratoStep(C(s, ch), false); }

  // I: tremor, memory I (whole byte).
  static void RowI(Sequencer& s, int ch, const Cell& cell) {
    NH(s, ch, cell);
    Channel& c = C(s, ch);
    const uint8_t v = Remember(c.memI, cell.parameter);
    if (!c.on) return;
    c.armedOn = true;
    const uint8_t extra = s.oldEffects_ ? 1 : 0;
    c.tremorOnTime = static_cast<uint8_t>(High(v) + extra);
    c.tremorOffTime = static_cast<uint8_t>(Low(v) + extra);
    s.TremorStep(c);
  }
  static void TickI(Sequencer& s, int ch) { s.TremorStep(C(s, ch)); }

  // J: arpeggio, memory J.
  static void RowJ(Sequencer& s, int ch, const Cell& cell) {
    NH(s, ch, cell);
    Channel& c = C(s, ch);
    c.arpeggioPhase = 0;
    const uint8_t v = Remember(c.memJ, cell.parameter);
    if (!c.on) return;
    c.armedOn = true;
    c.arpeggioX = High(v);
    c.arpeggioY = Low(v);
  }
  static void TickJ(Sequencer& s, int ch) {
    Channel& c = C(s, ch);
    Voice* v = s.CurrentVoice(c);
    c.arpeggioPhase = static_cast<uint8_t>((c.arpeggioPhase + 1) % 3);
    if (v == nullptr || c.arpeggioPhase == 0) return;
    const uint8_t semitones = c.arpeggioPhase == 1 ? c.arpeggioX : c.arpeggioY;
    const uint64_t f = (uint64_t{v->frequency} * NotePitch(static_cast<uint8_t>(60 + semitones))) >> 16;
    v->frequency = f > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(f);
  }

  // K: vibrato + volume slide (DKL memory), armed always.
  static void RowK(Sequencer& s, int ch, const Cell& cell) {
    Channel& c = C(s, ch);
    if (cell.parameter != 0) c.memDKL = cell.parameter;
    NH(s, ch, cell);
    if (c.on) {
      s.VibratoStep(c, true);
      s.DecodeVolumeSlide(c, c.memDKL, true);
    }
    c.armedAlways = true;
  }
  static void TickK(Sequencer& s, int ch) {
    s.VibratoStep(C(s, ch), false);
    s.VolumeSlideTick(ch);
  }

  // L: portamento + volume slide. On a channel that is off nothing happens.
  static void RowL(Sequencer& s, int ch, const Cell& cell) {
    Channel& c = C(s, ch);
    if (cell.parameter != 0) c.memDKL = cell.parameter;
    if (!c.on) return;
    s.PortamentoNoteHandler(ch, cell);
    if (c.on) s.DecodeVolumeSlide(c, c.memDKL, true);
  }
  static void TickL(Sequencer& s, int ch) {
    Channel& c = C(s, ch);
    if (c.portaActive) {
      s.PortamentoTick(ch, false);
      c.armedOn = true;
    }
    s.VolumeSlideTick(ch);
  }

  // M: channel volume; values above 0x40 are ignored.
  static void RowM(Sequencer& s, int ch, const Cell& cell) {
    NH(s, ch, cell);
    Channel& c = C(s, ch);
    if (cell.parameter > 0x40) return;
    c.volume = cell.parameter;
    if (Voice* v = s.CurrentVoice(c)) v->channelVolume = c.volume;
  }

  // N: channel volume slide, memory N, armed always.
  static void RowN(Sequencer& s, int ch, const Cell& cell) {
    Channel& c = C(s, ch);
    const uint8_t v = Remember(c.memN, cell.parameter);
    NH(s, ch, cell);
    int32_t fine = 0;
    if (s.DecodeSlide(v, c.channelVolumeSlide, fine)) c.armedAlways = true;
    if (fine != 0) s.SetChannelVolume(c, c.volume + fine);
  }
  static void TickN(Sequencer& s, int ch) {
    Channel& c = C(s, ch);
    s.SetChannelVolume(c, c.volume + c.channelVolumeSlide);
  }

  // O: sample offset, memory O, high part from SAx.
  static void RowO(Sequencer& s, int ch, const Cell& cell) {
    Channel& c = C(s, ch);
    const uint8_t v = Remember(c.memO, cell.parameter);
    NH(s, ch, cell);
    Voice* voice = s.CurrentVoice(c);
    if (voice == nullptr || !(cell.HasNote() || cell.HasInstrument()) || c.pitchNote >= 120) return;
    const Sample* sample = s.song_.SampleAt(static_cast<std::size_t>(voice->sampleNumber));
    if (sample == nullptr) return;
    uint32_t offset = uint32_t{c.highOffset} * 65536 + uint32_t{v} * 256;
    const uint32_t end = voice->loop ? voice->loopEnd : sample->length;
    if (offset >= end) {
      if (!s.oldEffects_ || end == 0) return;
      offset = end - 1;
    }
    voice->position = offset;
    voice->positionSet = true;
  }

  // P: pan slide, memory P; Px0 moves left, P0x right.
  static void RowP(Sequencer& s, int ch, const Cell& cell) {
    Channel& c = C(s, ch);
    const uint8_t v = Remember(c.memP, cell.parameter);
    NH(s, ch, cell);
    const Voice* voice = s.CurrentVoice(c);
    const int32_t start = voice != nullptr ? voice->setPan : c.pan;
    if (start == kPanSurround) return;
    int32_t fine = 0;
    int32_t step = 0;
    if (s.DecodeSlide(v, step, fine)) {
      c.panSlide = -step;
      c.armedAlways = true;
    }
    if (fine != 0) s.SetPan(c, std::clamp(start - fine, 0, 64));
  }
  static void TickP(Sequencer& s, int ch) {
    Channel& c = C(s, ch);
    const Voice* voice = s.CurrentVoice(c);
    const int32_t start = voice != nullptr ? voice->setPan : c.pan;
    if (start == kPanSurround) return;
    s.SetPan(c, std::clamp(start + c.panSlide, 0, 64));
  }

  // Q: retrigger, memory Q.
  static void RowQ(Sequencer& s, int ch, const Cell& cell) {
    NH(s, ch, cell);
    Channel& c = C(s, ch);
    const uint8_t v = Remember(c.memQ, cell.parameter);
    if (!c.on) return;
    c.armedOn = true;
    if (cell.HasNote()) {
      c.retriggerCount = static_cast<int8_t>(Low(v));
    } else {
      s.RetriggerStep(c);
    }
  }
  static void TickQ(Sequencer& s, int ch) { s.RetriggerStep(C(s, ch)); }

  // R: tremolo; speed and depth memories of its own.
  static void RowR(Sequencer& s, int ch, const Cell& cell) {
    Channel& c = C(s, ch);
    if (High(cell.parameter) != 0) c.tremoloSpeed = static_cast<uint8_t>(4 * High(cell.parameter));
    if (Low(cell.parameter) != 0) c.tremoloDepth = static_cast<uint8_t>(2 * Low(cell.parameter));
    NH(s, ch, cell);
    if (c.on) {
      c.armedOn = true;
      s.TremoloStep(c, true);
    }
  }
  static void TickR(Sequencer& s, int ch) { s.TremoloStep(C(s, ch), false); }

  static void RowS(Sequencer& s, int ch, const Cell& cell) { s.RowSpecial(ch, cell); }
  static void TickS(Sequencer& s, int ch) { s.TickSpecial(ch); }

  // T: tempo (>= 0x20) or tempo slide (T0x down, T1x up), memory T.
  static void RowT(Sequencer& s, int ch, const Cell& cell) {
    Channel& c = C(s, ch);
    const uint8_t v = Remember(c.memT, cell.parameter);
    if (v >= 0x20) {
      s.tempo_ = v;
      NH(s, ch, cell);
      return;
    }
    NH(s, ch, cell);
    c.tempoSlide = High(v) == 0 ? -static_cast<int32_t>(Low(v)) : Low(v);
    c.armedAlways = true;
  }
  static void TickT(Sequencer& s, int ch) {
    const int32_t tempo = static_cast<int32_t>(s.tempo_) + C(s, ch).tempoSlide;
    s.tempo_ = static_cast<uint32_t>(std::clamp(tempo, 32, 255));
  }

  // V: global volume; values above 0x80 are ignored.
  static void RowV(Sequencer& s, int ch, const Cell& cell) {
    if (cell.parameter <= 0x80) s.globalVolume_ = cell.parameter;
    NH(s, ch, cell);
  }

  // W: global volume slide, memory W, armed always.
  static void RowW(Sequencer& s, int ch, const Cell& cell) {
    NH(s, ch, cell);
    Channel& c = C(s, ch);
    const uint8_t v = Remember(c.memW, cell.parameter);
    if (v == 0) return;
    int32_t fine = 0;
    if (s.DecodeSlide(v, c.globalVolumeSlide, fine)) c.armedAlways = true;
    if (fine != 0) s.globalVolume_ = std::clamp(s.globalVolume_ + fine, 0, 128);
  }
  static void TickW(Sequencer& s, int ch) {
    s.globalVolume_ = std::clamp(s.globalVolume_ + C(s, ch).globalVolumeSlide, 0, 128);
  }

  // X: set pan (0..255 onto 0..64).
  static void RowX(Sequencer& s, int ch, const Cell& cell) {
    NH(s, ch, cell);
    s.SetPan(C(s, ch), (cell.parameter + 2) >> 2);
  }

  // Y: panbrello; speed and depth memories of its own.
  static void RowY(Sequencer& s, int ch, const Cell& cell) {
    Channel& c = C(s, ch);
    if (High(cell.parameter) != 0) c.panbrelloSpeed = High(cell.parameter);
    if (Low(cell.parameter) != 0) c.panbrelloDepth = static_cast<uint8_t>(2 * Low(cell.parameter));
    NH(s, ch, cell);
    if (c.on) {
      c.armedOn = true;
      s.PanbrelloStep(c);
    }
  }
  static void TickY(Sequencer& s, int ch) { s.PanbrelloStep(C(s, ch)); }

  // Z: MIDI macro (the filter, with the default configuration).
  static void RowZ(Sequencer& s, int ch, const Cell& cell) {
    NH(s, ch, cell);
    s.RunMacro(ch, cell.parameter);
  }

  static void TickNone(Sequencer&, int) {}

  static constexpr Entry kTable[27] = {
      {RowNone, TickNone}, {RowA, TickNone},    {RowB, TickNone},     {RowC, TickNone},
      {RowD, TickD},       {RowE, TickEF},      {RowF, TickEF},       {RowG, TickG},
      {RowH, TickVibrato}, {RowI, TickI},       {RowJ, TickJ},        {RowK, TickK},
      {RowL, TickL},       {RowM, TickNone},    {RowN, TickN},        {RowO, TickNone},
      {RowP, TickP},       {RowQ, TickQ},       {RowR, TickR},        {RowS, TickS},
      {RowT, TickT},       {RowU, TickVibrato}, {RowV, TickNone},     {RowW, TickW},
      {RowX, TickNone},    {RowY, TickY},       {RowZ, TickNone},
  };
};

void Sequencer::RunRowEffect(int ch, const Cell& cell) {
  EffectTable::kTable[cell.Effect()].row(*this, ch, cell);
}

void Sequencer::RunTickEffect(int ch) {
  EffectTable::kTable[channels_[ch].cell.Effect()].tick(*this, ch);
}

}  // namespace audio
