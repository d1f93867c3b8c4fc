// Version and result texts: constant data, no state.

#include "orvane/orvane.h"

extern "C" {

const char* orvane_version(void) { return ORVANE_VERSION; }

uint32_t orvane_version_number(void) {
  // Packs major into bits 16 and up, minor into bits 8 to 15 and patch into the low 8 bits. For
  // example, 1.2.3 gives 0x010203, so versions compare as plain integers as long as minor and
  // patch stay below 256.
  return uint32_t{ORVANE_VERSION_MAJOR} << 16 | uint32_t{ORVANE_VERSION_MINOR} << 8 | ORVANE_VERSION_PATCH;
}

// Returns string literals, which the caller must not free or modify.
const char* orvane_result_text(orvane_result result) {
  switch (result) {
    case ORVANE_OK: return "Success";
    case ORVANE_ERROR_INVALID_ARGUMENT: return "Invalid argument";
    case ORVANE_ERROR_CANNOT_OPEN: return "Cannot open file!";
    case ORVANE_ERROR_UNKNOWN_FORMAT: return "Unsupported or invalid format!";
    case ORVANE_ERROR_INVALID_PSM: return "Unsupported or invalid psm file!";
    case ORVANE_ERROR_INVALID_J2B: return "Unsupported or invalid j2b file!";
    case ORVANE_ERROR_CANNOT_UNPACK: return "Cannot unpack j2b file!";
    case ORVANE_ERROR_INVALID_IT: return "The IT image cannot be played";
    case ORVANE_ERROR_OUT_OF_MEMORY: return "Out of memory";
    case ORVANE_ERROR_OUT_OF_RANGE: return "The song never reaches that position";
    case ORVANE_ERROR_NO_SUCH_SONG: return "The module has no such song";
  }
  // Reached for integers outside the enum, which a C caller can pass.
  return "Unknown result";
}

}  // extern "C"
