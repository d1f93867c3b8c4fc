#include "output_test_modules.h"

#include "it_writer.h"

namespace audio {

std::vector<uint8_t> LoudModuleImage() {
  fixtures::ItModule module;
  module.title = "loud";
  module.speed = kLoudModuleSpeed;
  module.tempo = kLoudModuleTempo;
  module.mixVolume = 128;
  // A looped square wave: about as loud as a sample gets.
  fixtures::ItSample square;
  square.frames.assign(64, 127);
  std::fill(square.frames.begin() + 32, square.frames.end(), -128);
  square.loop = true;
  square.loopBegin = 0;
  square.loopEnd = 64;
  module.samples.push_back(square);
  module.patterns[0].rows = kLoudModuleRows;
  // One long note from the first row; centre pan reaches both sides.
  module.patterns[0].events.push_back({.row = 0, .channel = 0, .note = 60, .instrument = 1});
  return fixtures::WriteIt(module);
}

}  // namespace audio
