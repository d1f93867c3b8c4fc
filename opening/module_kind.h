#pragma once

// What kind of module a file holds, told by its first four bytes read as a
// little-endian word, as the player has always told it.

#include <cstddef>
#include <cstdint>

namespace opening {

enum class ModuleKind : uint8_t { kUnknown, kPsm, kJ2b, kIt };

// The bytes ProbeKind looks at. A file shorter than this is of no kind.
constexpr std::size_t kProbeBytes = 4;

// The kind the first bytes announce; only the first kProbeBytes matter.
// Null or too few bytes give kUnknown.
ModuleKind ProbeKind(const uint8_t* firstBytes, std::size_t size);

// "PSM", "J2B" or "IT"; empty for kUnknown.
const char* KindName(ModuleKind kind);

}  // namespace opening
