#pragma once

// PSM note and effect values to their IT equivalents. Constant expressions,
// so the pattern converter's lookup tables are built at compile time.

#include <cstdint>

namespace psm {

struct ItEffect {
  uint8_t command;  // IT command number: 1 = A, 2 = B, ... 20 = T
  uint8_t param;
};

namespace effects_detail {

constexpr uint8_t kCmdA = 1, kCmdC = 3, kCmdD = 4, kCmdE = 5, kCmdF = 6, kCmdG = 7, kCmdH = 8,
                  kCmdJ = 10, kCmdK = 11, kCmdL = 12, kCmdO = 15, kCmdQ = 17, kCmdR = 18,
                  kCmdS = 19, kCmdT = 20;

constexpr uint8_t U8(unsigned value) { return static_cast<uint8_t>(value); }

constexpr bool InRange(uint8_t a, uint8_t low, uint8_t high) { return a >= low && a <= high; }

// The PSM special effects that map onto one IT S sub-command, and only when
// the parameter is one S understands; otherwise they pass through.
constexpr ItEffect SpecialIf(bool fits, uint8_t code, uint8_t a) {
  return fits ? ItEffect{kCmdS, a} : ItEffect{code, a};
}

}  // namespace effects_detail

// 255 stays 255 (note off), 140..254 become 128 (note cut), the rest count
// octaves in the high nibble and semitones in the low one, one octave up.
constexpr uint8_t ConvertNote(uint8_t n) {
  using namespace effects_detail;
  if (n == 255) return 255;
  if (n >= 140) return 128;
  return U8((n >> 4) * 12 + (n & 0x0F) + 12);
}

// Codes without an IT equivalent keep their number and parameter.
constexpr ItEffect ConvertEffect(uint8_t code, uint8_t a) {
  using namespace effects_detail;
  switch (code) {
    case 1: return {kCmdD, U8(a << 4 | 0x0F)};   // fine volume slide up
    case 2: return {kCmdD, U8(a << 4)};          // volume slide up
    case 3: return {kCmdD, U8((a & 0x0F) | 0xF0)};  // fine volume slide down
    case 4: return {kCmdD, a};                   // volume slide down
    case 11: return {kCmdF, U8(a >> 1)};
    case 12: return {kCmdF, U8(a >> 1)};
    case 13: return {kCmdE, U8(a >> 1)};
    case 14: return {kCmdE, U8(a >> 1)};
    case 15: return {kCmdG, a};
    case 16: return {kCmdL, U8((a << 3) & 0x0F)};
    case 17: return {kCmdL, U8((a >> 1) & 0xF0)};
    case 19: return {kCmdS, a};
    case 21: return {kCmdH, a};
    case 22: return SpecialIf(InRange(a, 0x30, 0x3E) || InRange(a, 0x60, 0x7E), code, a);
    case 23: return {kCmdK, U8((a >> 1) & 0xF0)};
    case 24: return {kCmdK, U8((a << 3) & 0x0F)};
    case 31: return {kCmdR, a};
    case 42: return {kCmdQ, U8(a & 0x0F)};
    case 43: return SpecialIf(InRange(a, 0xC0, 0xCF), code, a);
    case 44: return SpecialIf(InRange(a, 0xD0, 0xDF), code, a);
    case 45: return {kCmdO, a};
    case 52: return {kCmdC, a};
    case 53: return SpecialIf(InRange(a, 0xB0, 0xBE), code, a);
    case 54: return SpecialIf(InRange(a, 0xE0, 0xFE), code, a);
    case 61: return {kCmdA, a};
    case 62: return {kCmdT, a};
    case 71: return {kCmdJ, a};
    case 72:
      return SpecialIf(InRange(a, 0x20, 0x2F) || InRange(a, 0x60, 0x6F) || InRange(a, 0xA0, 0xAF),
                       code, a);
    default: return {code, a};
  }
}

}  // namespace psm
