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

// The songs of a converted file: a PSM file's SONG chunks; one for a PSM
// file with none and for every other kind.
uint32_t SongCount(const Converters& converters, uint32_t formatCode);

// Makes the converter's image play song k of the file (from 1), or leaves
// the default image for k 0. Returns 0, or prints why and returns the exit
// status: 2 for a song the file does not have, 1 when no image was built.
int ChooseSong(const char* fileName, Converters& converters, uint32_t formatCode, uint32_t song);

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
