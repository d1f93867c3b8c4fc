#pragma once

// The replayer's state: host channels (pattern tracks, owning effect memory)
// and voices (what the mixer plays). A channel controls at most one voice,
// its foreground voice; voices disowned by new note actions play on in the
// background.

#include <cstdint>

#include "envelope.h"
#include "module.h"

namespace audio {

constexpr int kVoiceLimit = 256;

// Where the fade-out of a sound cut or replaced in a tick starts: the pitch
// that tick gave it, the volume and pan it last played at.
struct CutFade {
  bool set = false;
  uint32_t frequency = 0;  // Hz
  int32_t volume = 0;      // final volume, 0..32768 (0 for a sound that never played)
  int32_t pan = 32;        // final pan, or kPanSurround
  bool muted = false;
};

struct Voice {
  bool on = false;
  bool owned = false;     // false = background voice of `host`
  uint8_t host = 0;       // host channel
  bool released = false;  // note off
  bool fading = false;
  bool newNote = false;   // the mixer restarts it from `position` with a ramp-in
  bool sampleSwitch = false;  // with newNote: an instrument-mode portamento sample change, no ramp-in
  bool muted = false;
  bool positionSet = false;  // Oxx: the mixer jumps to `position`

  int sampleNumber = 0;      // 1..99
  int instrumentNumber = 0;  // cell instrument (sample number in sample mode)
  // The instrument whose envelopes, fadeout and variation the voice follows.
  // It differs from instrumentNumber after an old-effects note-off or a
  // compatible Gxx re-initialised the voice from the cell's instrument.
  int instrument = 0;
  uint8_t note = 0;          // pattern note
  uint8_t nna = 0, dct = 0, dca = 0;

  uint32_t position = 0;  // frames; read by the mixer when newNote or positionSet

  // Active loop, recomputed on note start and release (frames, end exclusive).
  bool loop = false, pingPong = false;
  uint32_t loopBegin = 0, loopEnd = 0;

  int32_t volume = 0, setVolume = 0;         // 0..64 working / set
  uint32_t frequency = 0, setFrequency = 0;  // Hz working / set
  int32_t channelVolume = 64;                // 0..64
  // 0..128; a byte as in IT, so a global volume out of range wraps.
  uint8_t sampleVolume = 128;
  int32_t fadeout = 1024;                    // 0..1024
  int32_t pan = 32, setPan = 32;             // 0..64 or kPanSurround

  EnvelopeState volumeEnvelope, panEnvelope, pitchEnvelope;
  uint8_t filterEnvelope = 255;  // 0..255
  uint8_t cutoff = 127, resonance = 0;

  uint8_t autoVibratoPosition = 0;
  uint16_t autoVibratoDepth = 0;  // 8.8 fixed point

  // How the sound this voice slot played until a new note replaced it or a
  // cut stopped it this tick fades out (`set` false when none did). The
  // renderer takes it (and clears it) every tick.
  CutFade cutFade;

  // Results of the last tick's post-processing.
  int32_t finalVolume = 0;  // 0..32768 (muted voices 0)
  int32_t finalPan = 32;    // 0..64 or kPanSurround
};

struct Channel {
  // Decoding memories (the run-time last values).
  uint8_t lastNote = 0, lastInstrument = 0, lastVolume = 0, lastCommand = 0, lastParam = 0;
  // Keeps the fields a cell carries as the channel's last values.
  void Remember(const Cell& c) {
    if (c.HasNote()) lastNote = c.note;
    if (c.HasInstrument()) lastInstrument = c.instrument;
    if (c.HasVolume()) lastVolume = c.volume;
    if (c.HasCommand()) {
      lastCommand = c.command;
      lastParam = c.parameter;
    }
  }
  Cell cell;                // the cell processed on this row
  uint8_t pitchNote = 0;    // resolved note for pitch
  int sampleNumber = 0;     // resolved sample number
  bool midiInstrument = false;

  bool on = false;
  bool portaActive = false;
  bool armedOn = false, armedAlways = false, volumeArmed = false, processed = false;
  bool randomRequest = false;
  int voice = -1;

  int32_t volume = 64;      // channel volume 0..64
  int32_t pan = 32;         // 0..64 or kPanSurround
  int32_t noteVolume = 64;  // volume for new notes 0..64
  bool disabled = false;

  // Effect memories.
  uint8_t memDKL = 0, memEFG = 0, memG = 0, memI = 0, memJ = 0, memN = 0, memO = 0, memP = 0,
          memQ = 0, memS = 0, memT = 0, memW = 0, memVC = 0, highOffset = 0, macro = 0;

  uint8_t vibratoSpeed = 0, vibratoDepth = 0, vibratoWaveform = 0, vibratoPosition = 0;
  int8_t vibratoLast = 0;
  uint8_t tremoloSpeed = 0, tremoloDepth = 0, tremoloWaveform = 0, tremoloPosition = 0;
  int8_t tremoloLast = 0;
  uint8_t panbrelloSpeed = 0, panbrelloDepth = 0, panbrelloWaveform = 0;
  uint8_t panbrelloPosition = 0;
  int8_t panbrelloLast = 0;

  int8_t tremorCount = 0;
  bool tremorOn = false;
  uint8_t tremorOnTime = 0, tremorOffTime = 0;
  int8_t retriggerCount = 0;
  uint8_t arpeggioPhase = 0, arpeggioX = 0, arpeggioY = 0;
  int32_t volumeSlide = 0;     // D/K/L step per tick
  int32_t pitchSlide = 0;      // E/F units per tick (signed, up positive)
  int32_t channelVolumeSlide = 0, panSlide = 0, globalVolumeSlide = 0, tempoSlide = 0;
  uint32_t portaTarget = 0;    // Hz
  int32_t portaSpeed = 0;      // units per tick
  bool portaUp = false;
  int8_t counter = 0;          // SCx / SDx countdown
  uint8_t loopRow = 0, loopCount = 0;
  uint8_t volumeCommand = 0, volumeParam = 0;  // decoded volume column

  uint8_t cutoff = 127, resonance = 0;  // filter, 0..127
};

}  // namespace audio
