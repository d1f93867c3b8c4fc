#pragma once

// PSM note and effect values to their IT equivalents.

#include <cstdint>

namespace psm {

struct ItEffect {
  uint8_t command;  // IT command number: 1 = A, 2 = B, ... 20 = T
  uint8_t param;
};

// 255 stays 255 (note off), 140..254 become 128 (note cut), the rest count
// octaves in the high nibble and semitones in the low one, one octave up.
uint8_t ConvertNote(uint8_t note);

// Codes without an IT equivalent keep their number and parameter.
ItEffect ConvertEffect(uint8_t code, uint8_t param);

}  // namespace psm
