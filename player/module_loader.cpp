/*
 * Recognises PSM and J2B modules by their first four bytes, from a path or from memory, runs the
 * matching converter and returns the player's load result code. It also maps codes to the window's
 * load and export texts. The path form opens the file only to probe it, and the converter's
 * LoadFile then opens it again by name. IT files are not recognised here and count as unknown
 * format.
 */
#include "module_loader.h"

#include <cstdio>

#include "cvtj2b2it.h"
#include "psm2it_convertor.h"

namespace loader {

ModuleKind DetectModuleKind(const char* fileName) {
  std::FILE* file = std::fopen(fileName, "rb");
  if (file == nullptr) return ModuleKind::kCannotOpen;
  // The buffer is zeroed, but a short read is refused by the size check anyway, so the padding
  // never decides a kind.
  uint8_t bytes[4] = {};
  const std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
  // A stream that opens but cannot be read (a folder, on this platform)
  // could not be opened as a file either; a merely short file is of no kind.
  const bool readFailed = std::ferror(file) != 0;
  std::fclose(file);
  if (readFailed) return ModuleKind::kCannotOpen;
  return DetectModuleKind(bytes, got);
}

ModuleKind DetectModuleKind(const uint8_t* data, std::size_t size) {
  if (data == nullptr || size < 4) return ModuleKind::kUnknown;
  // The bytes are assembled into a little-endian word, so the result does not depend on the host
  // byte order.
  const uint32_t word = uint32_t{data[0]} | uint32_t{data[1]} << 8 |
                        uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
  if (word == kPsmMagic) return ModuleKind::kPsm;
  if (word == kJ2bMagic) return ModuleKind::kJ2b;
  return ModuleKind::kUnknown;
}

uint8_t ConvertModuleFile(const char* fileName, psm2itConvertor& psm, j2b2itConvertor& j2b,
                          uint32_t* formatCode) {
  // *formatCode is written only for PSM and J2B, after the converter has run.
  switch (DetectModuleKind(fileName)) {
    case ModuleKind::kCannotOpen:
      return kResultCannotOpen;
    case ModuleKind::kUnknown:
      return kResultUnknownFormat;
    case ModuleKind::kPsm: {
      const uint8_t outcome = psm.LoadFile(fileName);
      *formatCode = kFormatPsm;
      // For example, a PSM outcome of 2 gives 0x12.
      return static_cast<uint8_t>(outcome | kFormatPsm);
    }
    case ModuleKind::kJ2b: {
      const uint8_t outcome = j2b.LoadFile(fileName);
      *formatCode = kFormatJ2b;
      return static_cast<uint8_t>(outcome | kFormatJ2b);
    }
  }
  // Reached only for a ModuleKind value outside the four that are named.
  return kResultUnknownFormat;
}

uint8_t ConvertModuleBytes(const uint8_t* data, std::size_t size, psm2itConvertor& psm,
                           j2b2itConvertor& j2b, uint32_t* formatCode) {
  switch (DetectModuleKind(data, size)) {
    case ModuleKind::kPsm:
      *formatCode = kFormatPsm;
      return static_cast<uint8_t>(psm.LoadBytes(data, size) | kFormatPsm);
    case ModuleKind::kJ2b:
      *formatCode = kFormatJ2b;
      return static_cast<uint8_t>(j2b.LoadBytes(data, size) | kFormatJ2b);
    // Nothing is opened here, so code 8 never occurs; short, null and unrecognised data give 0x80.
    default:
      return kResultUnknownFormat;
  }
}

bool LoadResultMessage(uint8_t code, LoadMessage* message) {
  switch (code) {
    // 0x11 and 0x21 both mean outcome 1 (a read failure), but each has its own wording. Success
    // codes 0x10 and 0x20 show nothing.
    case 0x11: *message = {"Error opening file!", "PSM loader"}; return true;
    case 0x12: *message = {"Unsupported or invalid psm file!", "PSM loader"}; return true;
    case 0x21: *message = {"Cannot open file!", "J2B loader"}; return true;
    case 0x22: *message = {"Unsupported or invalid j2b file!", "J2B loader"}; return true;
    case 0x23: *message = {"Cannot unpack j2b file!", "J2B loader"}; return true;
    case 0x80: *message = {"Unsupported or invalid format!", "Loader"}; return true;
    default: return false;
  }
}

const char* ExportResultMessage(uint8_t code) {
  switch (code) {
    case 0: return "Impulse Tracker export successful!";
    case 1: return "Null data pointer!";
    case 2: return "Cannot write to file!";
    // Null for any export code other than 0, 1 or 2.
    default: return nullptr;
  }
}

}  // namespace loader
