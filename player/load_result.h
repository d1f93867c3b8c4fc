#pragma once

// The player's Load result code for what the opening service answered, and
// the texts the window shows for load and export results (the command line
// prints the same texts when it fails to load a file).

#include <cstdint>

#include "open_result.h"

namespace load_result {

constexpr uint8_t kFormatPsm = 0x10;  // OR the converter's outcome
constexpr uint8_t kFormatJ2b = 0x20;
constexpr uint8_t kCannotOpen = 8;
constexpr uint8_t kUnknownFormat = 0x80;

// 0x10 or 0x20 OR the converter's outcome for a PSM or J2B file (a file of
// that kind that cannot be read whole counts as that converter's failure:
// 1 a read error, 2 or 3 too large for memory); 8 when the file cannot be
// read at all; 0x80 for any other kind.
uint8_t CodeFor(const opening::Opened& opened);

// True for the codes of a file that went to a converter, failed or not.
inline bool WentToConverter(uint8_t code) { return (code & 0xF0) == kFormatPsm || (code & 0xF0) == kFormatJ2b; }

// The message box text and caption for a load result code; false for the
// codes that show nothing (success, 8, codes no converter gives).
struct LoadMessage {
  const char* text;
  const char* caption;
};
bool Message(uint8_t code, LoadMessage* message);

// The window's text for an export result: 0, 1 or 2; null otherwise.
const char* ExportMessage(uint8_t code);

}  // namespace load_result
