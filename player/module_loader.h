#pragma once

// The one place that recognises a module file's kind by its first four bytes
// and runs the matching converter. The window's player and the command line
// both go through it, so they can never disagree about a file.

#include <cstddef>
#include <cstdint>

class psm2itConvertor;
class j2b2itConvertor;

namespace loader {

constexpr uint32_t kPsmMagic = 0x204D5350;  // "PSM "
constexpr uint32_t kJ2bMagic = 0x4553554D;  // "MUSE"

constexpr uint8_t kFormatPsm = 0x10;
constexpr uint8_t kFormatJ2b = 0x20;
constexpr uint8_t kResultCannotOpen = 8;
constexpr uint8_t kResultUnknownFormat = 0x80;

enum class ModuleKind { kCannotOpen, kPsm, kJ2b, kUnknown };

// Opens the file, reads its first four bytes as a little-endian word and
// closes it again. A file shorter than four bytes is of no known kind.
ModuleKind DetectModuleKind(const char* fileName);

// The same for a file already in memory.
ModuleKind DetectModuleKind(const uint8_t* data, std::size_t size);

// Runs the converter for the file's kind. Returns the load result code
// (0x10 or 0x20 OR the converter's outcome, 8, or 0x80) and, for a
// recognised kind, sets *formatCode to 0x10 or 0x20; otherwise leaves it.
uint8_t ConvertModuleFile(const char* fileName, psm2itConvertor& psm, j2b2itConvertor& j2b,
                          uint32_t* formatCode);

// The same for a file already in memory (never 8).
uint8_t ConvertModuleBytes(const uint8_t* data, std::size_t size, psm2itConvertor& psm,
                           j2b2itConvertor& j2b, uint32_t* formatCode);

// The message box text and caption the window shows for a load result
// code; false for the codes that show nothing (success, 8, unknown codes).
struct LoadMessage {
  const char* text;
  const char* caption;
};
bool LoadResultMessage(uint8_t code, LoadMessage* message);

// The window's text for an export result: 0, 1 or 2; null otherwise.
const char* ExportResultMessage(uint8_t code);

}  // namespace loader
