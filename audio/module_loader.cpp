/*
 * Loading always fails here: LoadModule returns kTooSmall for any input, LoadErrorText gives one
 * fixed text for every error, and MidiConfig defaults are its member initialisers.
 */
#include "module.h"

namespace audio {

MidiConfig MidiConfig::Defaults() { return MidiConfig{}; }

const char* LoadErrorText(LoadError) { return "not loaded"; }

LoadResult LoadModule(const uint8_t*, std::size_t) {
  LoadResult result;
  result.error = LoadError::kTooSmall;
  return result;
}

}  // namespace audio
