#pragma once

// Turns a module file into a loaded engine module: PSM and J2B files go
// through the same recognition and converters as the window; a plain IT
// file is loaded as it stands. Shared by the commands that play or inspect.

#include <memory>
#include <string>

namespace audio {
class Module;
}

namespace cli {

struct ModuleSource {
  std::shared_ptr<const audio::Module> module;
  const char* kind = "";  // "PSM", "J2B" or "IT"
};

// Returns 0 and fills `source`, or prints why the file cannot be used and
// returns the exit status (1).
int LoadModuleSource(const std::string& fileName, ModuleSource* source);

}  // namespace cli
