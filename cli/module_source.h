#pragma once

// The command line's side of opening a module: the opening service does the
// work, and this says its failures as `orvane` says them (the window's
// texts for a file a converter refused) and gives the exit status.

#include <cstdint>
#include <memory>
#include <string>

#include "module_opener.h"

namespace audio {
class Module;
}

namespace cli {

// Opens the file through `opener`. Returns 0 and fills *opened, or prints
// why the file cannot be used and returns the exit status: 2 for a song
// the file does not have, else 1.
int OpenModule(const char* fileName, opening::ModuleOpener& opener,
               const opening::OpenOptions& options, opening::Opened* opened);

struct ModuleSource {
  std::shared_ptr<const audio::Module> module;
  const char* kind = "";  // "PSM", "J2B" or "IT"
  uint32_t songCount = 1;
  uint32_t song = 0;         // the song loaded; 0 the default image
  uint32_t defaultSong = 1;  // the song the default image plays; 0 none listed
  std::string songId;        // the loaded song's id (PSM), else empty
};

// Returns 0 and fills `source` with song `song` of the file (0: the
// default image), or prints why the file cannot be used and returns the
// exit status (1; 2 for a song the file does not have).
int LoadModuleSource(const std::string& fileName, ModuleSource* source, uint32_t song = 0);

}  // namespace cli
