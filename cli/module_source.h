#pragma once

// Turns a module file into a loaded engine module: PSM and J2B files go
// through the same recognition and converters as the window; a plain IT
// file is loaded as it stands. Shared by the commands that play or inspect.

#include <cstdint>
#include <memory>
#include <string>

#include "cvtj2b2it.h"
#include "psm2it_convertor.h"

namespace audio {
class Module;
}

namespace cli {

// Both converters keep their song data in large fixed arrays: heap, not stack.
struct Converters {
  psm2itConvertor psm;
  j2b2itConvertor j2b;
};

// Runs the converter for a PSM or J2B file. Returns 0 and sets *formatCode
// (0x10 or 0x20), or prints the window's message for the failure and
// returns the exit status (1).
int ConvertModule(const char* fileName, Converters& converters, uint32_t* formatCode);

struct ModuleSource {
  std::shared_ptr<const audio::Module> module;
  const char* kind = "";  // "PSM", "J2B" or "IT"
};

// Returns 0 and fills `source`, or prints why the file cannot be used and
// returns the exit status (1).
int LoadModuleSource(const std::string& fileName, ModuleSource* source);

}  // namespace cli
