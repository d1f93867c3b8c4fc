/*
 * Tells a module's kind from its first four bytes, read as a little-endian word, and gives each
 * kind a short name. Both functions are pure and hold no state.
 */
#include "module_kind.h"

namespace opening {
namespace {

constexpr uint32_t kPsmMagic = 0x204D5350;  // "PSM "
constexpr uint32_t kJ2bMagic = 0x4553554D;  // "MUSE"
constexpr uint32_t kItMagic = 0x4D504D49;   // "IMPM"

}  // namespace

ModuleKind ProbeKind(const uint8_t* firstBytes, std::size_t size) {
  // Bytes after the first four are never read.
  if (firstBytes == nullptr || size < kProbeBytes) return ModuleKind::kUnknown;
  // Building the word byte by byte makes the result the same on any host byte order and needs no
  // aligned read.
  const uint32_t word = uint32_t{firstBytes[0]} | uint32_t{firstBytes[1]} << 8 |
                        uint32_t{firstBytes[2]} << 16 | uint32_t{firstBytes[3]} << 24;
  switch (word) {
    case kPsmMagic: return ModuleKind::kPsm;
    case kJ2bMagic: return ModuleKind::kJ2b;
    case kItMagic: return ModuleKind::kIt;
    default: return ModuleKind::kUnknown;
  }
}

const char* KindName(ModuleKind kind) {
  switch (kind) {
    case ModuleKind::kPsm: return "PSM";
    case ModuleKind::kJ2b: return "J2B";
    case ModuleKind::kIt: return "IT";
    case ModuleKind::kUnknown: break;
  }
  return "";
}

}  // namespace opening
