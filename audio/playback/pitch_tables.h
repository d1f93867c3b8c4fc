#pragma once

// Fixed-point pitch arithmetic of the IT replayer: the note pitch table, the
// 2.14 linear slide tables (typos included, for bit-exact output) and Amiga
// period slides computed on the frequency.

#include <cstdint>

namespace audio {

// 2^((note - 60) / 12) in 16.16 fixed point, notes 0..119.
uint32_t NotePitch(uint8_t note);
// Frequency (Hz) of a note for a sample with the given C-5 speed (Hz).
uint32_t NoteFrequency(uint32_t c5Speed, uint8_t note);

// Linear slide by v units of 1/768 octave (v > 0 up, v < 0 down); never cuts.
// Beyond the coarse tables (1028 units and more) it slides by their last
// entry, four thirds of an octave.
uint32_t LinearSlide(uint32_t frequency, int32_t v);

// Amiga slide by v period units (v > 0 up = period decreases). Returns false
// when the slide cuts the note (the frequency is then left unchanged).
bool AmigaSlide(uint32_t& frequency, int32_t v);

// The shared vibrato/tremolo/panbrello table: waveform 0 sine, 1 ramp down,
// 2 square (64/0); position 0..255. Waveform 3 (random) is not a table.
int8_t WaveformValue(uint8_t waveform, uint8_t position);

}  // namespace audio
