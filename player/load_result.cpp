/*
 * Turns the opening service's Opened answer into the player's one-byte load result code and maps
 * codes to the window's load and export texts. CodeFor ORs the format bit with the outcome that
 * each converter's LoadFile gives for the same failure, so Message recognises the result.
 */
#include "load_result.h"

namespace load_result {

using opening::ModuleKind;
using opening::OpenStatus;

uint8_t CodeFor(const opening::Opened& opened) {
  const bool psm = opened.kind == ModuleKind::kPsm;
  if (!psm && opened.kind != ModuleKind::kJ2b) {
    // IT and unknown kinds land here. Code 8 is given only when even the head could not be read.
    return opened.status == OpenStatus::kCannotRead ? kCannotOpen : kUnknownFormat;
  }
  const uint8_t format = psm ? kFormatPsm : kFormatJ2b;
  // The outcomes each converter's LoadFile gives for the same failures.
  const uint8_t invalid = 2;
  // For example, a J2B file too large for memory gives 0x20 | 3 = 0x23, while a PSM file gives
  // 0x10 | 2 = 0x12.
  const uint8_t noMemory = psm ? 2 : 3;
  switch (opened.status) {
    case OpenStatus::kOk: return format;
    case OpenStatus::kCannotRead: return format | 1;
    case OpenStatus::kTooLarge: return format | noMemory;
    case OpenStatus::kOutOfMemory: return format | noMemory;
    case OpenStatus::kNotConverted: return format | opened.converterOutcome;
    case OpenStatus::kSongNotBuilt: return format | invalid;
    case OpenStatus::kUnknownKind:
    case OpenStatus::kNoSuchSong: break;
  }
  // An unaccepted kind or a missing song reads as an invalid file, for example 0x22 for J2B.
  return format | invalid;
}

bool Message(uint8_t code, LoadMessage* message) {
  switch (code) {
    // Each code is a format bit ORed with an outcome: 0x11 is 0x10 | 1, and 0x23 is 0x20 | 3.
    case 0x11: *message = {"Error opening file!", "PSM loader"}; return true;
    case 0x12: *message = {"Unsupported or invalid psm file!", "PSM loader"}; return true;
    case 0x21: *message = {"Cannot open file!", "J2B loader"}; return true;
    case 0x22: *message = {"Unsupported or invalid j2b file!", "J2B loader"}; return true;
    case 0x23: *message = {"Cannot unpack j2b file!", "J2B loader"}; return true;
    case 0x80: *message = {"Unsupported or invalid format!", "Loader"}; return true;
    default: return false;
  }
}

const char* ExportMessage(uint8_t code) {
  switch (code) {
    case 0: return "Impulse Tracker export successful!";
    case 1: return "Null data pointer!";
    case 2: return "Cannot write to file!";
    default: return nullptr;
  }
}

}  // namespace load_result
