#pragma once

// Deviations from IT-PLAYBACK.md (the reference renders play these so):
// 1. Tick lengths keep their fraction of a frame and carry it to the next
//    tick; IT drops it (Sequencer::TickFrames).
// 2. A sound cut, replaced or run out in a tick steps its pitch envelope and
//    auto-vibrato once more at its slot in the voice loop, drawing its random
//    number there (Sequencer::FadeOf, StopRunOut).
// 3. The mixer cuts a note whose step reaches 16384 frames, a quarter of
//    IT2's limit, and a new note whose set frequency is beyond it even when
//    its pitch envelope brings it under (the renderer's frequency limit).

// The deterministic IT replayer: one call of Tick() is one replayer tick
// (restore working values, rows and effects, voice post-processing). It never
// mixes; the renderer turns the voices into frames. No allocation after
// construction.

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "it_random.h"
#include "sequencer_state.h"
#include "module.h"

namespace audio {

class Sequencer {
 public:
  explicit Sequencer(const Module& song);  // the song must outlive the sequencer

  // Back to order 0 with every channel and voice reset.
  void Restart();
  // One replayer tick. Returns false when this tick's row advance reached
  // the song's end (the end of the order list or a row already played);
  // playback has then already continued where IT continues.
  bool Tick();
  // Output frames for the tick just run at the given rate; the fractional
  // remainder is carried, so long renders keep time (within a frame).
  uint32_t TickFrames(uint32_t sampleRate);

  uint16_t Order() const { return currentOrder_; }
  uint16_t Row() const { return currentRow_; }
  uint32_t Tempo() const { return tempo_; }
  uint32_t Speed() const { return speed_; }
  int32_t GlobalVolume() const { return globalVolume_; }
  bool SongEnded() const { return ended_; }
  // True when the order list has no playable pattern: a song of no length.
  bool Empty() const { return empty_; }

  const Module& Song() const { return song_; }
  std::array<Voice, kVoiceLimit>& Voices() { return voices_; }
  const std::array<Voice, kVoiceLimit>& Voices() const { return voices_; }
  const Channel& ChannelState(int index) const { return channels_[index]; }
  // Called by the mixer side when a voice ran off its sample's end.
  void StopVoice(int index);

 private:
  friend struct EffectTable;

  // Song flow.
  void ProcessRowTick();
  void ProcessEffectTicks();
  bool AdvanceRow();
  void Rescan(uint16_t targetRow);
  void ProcessCell(int ch, const Cell& cell);

  // Notes and voices.
  // The pitch note and sample of the channel's last note and instrument
  // (the cell's own, or those it leaves remembered); false when the
  // instrument maps the note to no sample.
  bool ResolveNote(Channel& c);
  void NoteHandler(int ch, const Cell& cell);
  void VolumePart(int ch, const Cell& cell);
  // The cell's volume column sets the note volume, or else `defaultVolume`
  // (-1: none) does; a panning column sets the pan. `v` is the voice that
  // takes the volume, when there is one.
  void SetCellVolume(Channel& c, Voice* v, const Cell& cell, int32_t defaultVolume);
  void FinishNote(int ch, const Cell& cell);
  void PortamentoNoteHandler(int ch, const Cell& cell);
  int AllocateVoice(int ch, const Cell& cell);
  int AllocateSampleVoice(int ch);
  int AllocateInstrumentVoice(int ch, const Cell& cell);
  int StealVoice(int sampleNumber);
  struct Carry {
    bool valid = false;
    EnvelopeState volume, pan, pitch;
  };
  // The envelope positions a set-up for `instrument` may carry on from: the
  // voice's own, when it was playing that instrument.
  static Carry CarryFrom(const Voice& v, int instrument);
  void InstrumentSetup(Voice& v, Channel& c, const Instrument& ins, int number,
                       const Carry& carry, bool freshNote);
  // The steps of an instrument note's allocation. The channel's old voice
  // and its duplicates are left behind by their new note and duplicate
  // actions, a free slot (or a stolen one) takes the note.
  void LeaveOldVoices(int ch, const Instrument& ins, int current);
  // Applies a new note or duplicate action (0 cut, 1 continue, 2 note off,
  // 3 fade) to a voice its channel leaves; false when the voice was cut.
  bool LeaveVoice(Voice& old, uint8_t action);
  // The next voice the instrument's duplicate check catches on the channel,
  // or -1; `action` becomes the one to apply to it.
  int FindDuplicate(int ch, const Instrument& ins, uint8_t& action);
  int FindFreeVoice() const;
  int StartInstrumentVoice(int index, int ch, const Instrument& ins, const Carry& carry,
                           const Cell& cell);
  void ApplyRandomVariation(Channel& c);
  void RecomputeLoop(Voice& v) const;
  void ChannelOff(Channel& c);
  void ReleaseVoice(Voice& v, bool recomputeLoop);
  Voice* CurrentVoice(Channel& c);

  // Effects.
  void RunRowEffect(int ch, const Cell& cell);
  void RunTickEffect(int ch);
  void RowSpecial(int ch, const Cell& cell);
  void TickSpecial(int ch);
  // The D-style decode shared by D, K, L, N, P and W: Dx0 up and D0y down
  // per tick (returns true, step signed up), DxF fine up and DFy fine down
  // (returns false, `fine` signed up).
  static bool DecodeSlide(uint8_t value, int32_t& step, int32_t& fine);
  void DecodeVolumeSlide(Channel& c, uint8_t value, bool immediate);
  void SetChannelVolume(Channel& c, int32_t volume);
  void SlideSetFrequency(int ch, int32_t units);
  void VolumeSlideTick(int ch);
  void SetVoiceVolume(Channel& c, int32_t volume);
  void SetPan(Channel& c, int32_t pan);
  // Slides a frequency by slide units in the song's slide mode; false when
  // an Amiga slide would cut the note (the frequency is then unchanged).
  bool SlideFrequency(uint32_t& frequency, int32_t units) const;
  uint8_t& PortamentoMemory(Channel& c) { return compatibleGxx_ ? c.memG : c.memEFG; }
  void VibratoStep(Channel& c, bool rowTick);
  void TremoloStep(Channel& c, bool rowTick);
  void PanbrelloStep(Channel& c);
  void TremorStep(Channel& c);
  void RetriggerStep(Channel& c);
  void PortamentoTick(int ch, bool fromVolumeColumn);
  void RunMacro(int ch, uint8_t param);
  void RunMacroText(int ch, const std::string& text, uint8_t param);
  void MacroByte(int ch, uint8_t byte);

  // Volume column.
  void VolumeColumnRow(int ch, const Cell& cell);
  void VolumeColumnTick(int ch);

  // Voice post-processing.
  void PostProcessVoices();
  void PostProcessVoice(int index);
  // Stops a voice whose envelope or fadeout ran out on this tick.
  void StopRunOut(int index);
  void StepPitchEnvelope(Voice& v, const Instrument& ins);
  // Every step of a random waveform draws a number, a fading sound's too:
  // the draws' order decides every later voice's pitch.
  void StepAutoVibrato(Voice& v);
  // How a sound that is cut or replaced this tick fades out; those who stop
  // it store it in the voice's cutFade. A sound of the voice pool is kept as
  // it was, and the tick's voice loop steps it at its slot and sets the
  // slot's cutFade then (FadeCutSound).
  CutFade FadeOf(const Voice& sound);
  void FadeCutSound(int index);
  // One tick of a cut sound's pitch envelope and auto-vibrato.
  CutFade SteppedFade(Voice sound);

  const Module& song_;
  std::array<uint8_t, 256> orders_{};  // the played list, 255-filled
  bool instruments_ = false, linear_ = false, oldEffects_ = false, compatibleGxx_ = false;
  std::array<Channel, kMaxChannels> channels_{};
  std::array<Voice, kVoiceLimit> voices_{};
  // Sounds cut or replaced this tick, by the slot they played on.
  std::array<Voice, kVoiceLimit> cutSounds_{};
  std::array<bool, kVoiceLimit> cutThisTick_{};
  ItRandom random_;

  uint16_t currentOrder_ = 0, processOrder_ = 0xFFFF;
  uint16_t currentRow_ = 0, processRow_ = 0xFFFE;
  uint16_t breakRow_ = 0;
  uint16_t patternRows_ = 64;
  int currentPattern_ = -1;
  int decodedPattern_ = -1;
  int decodedRow_ = -1;
  // Ticks left in the row. Sixteen bits wide as in IT: speed 0 counts down
  // through 0 and wraps, so such a row lasts 65536 ticks.
  uint16_t tickCounter_ = 1;
  uint32_t speed_ = 6, tempo_ = 125;
  uint32_t rowRepeat_ = 1;
  bool patternDelayActive_ = false;
  bool patternLoopJumped_ = false;
  int32_t globalVolume_ = 128;
  uint8_t macroState_ = 0, macroParameter_ = 0;
  uint64_t frameAccumulator_ = 0;  // the fraction of a frame carried to the next tick, 33.31

  bool ended_ = false;
  bool empty_ = false;
  bool endThisTick_ = false;
  std::bitset<256 * 256> visited_;
};

}  // namespace audio
