#pragma once

// The options of `orvane render`, read from its arguments.

#include <cstdint>
#include <string>

#include "audio_file.h"
#include "commands.h"
#include "interpolation_option.h"

namespace cli {

enum class FileFormat { kWav, kFlac };

struct RenderOptions {
  std::string input;
  std::string output;
  double limitSeconds = 3600.0;  // a song that never ends stops here
  bool limitGiven = false;
  uint32_t loops = 1;            // passes through the song
  double fadeSeconds = 0.0;      // after the last pass, for songs that loop
  uint32_t sampleRate = 44100;   // Hz
  FileFormat format = FileFormat::kWav;
  audio::SampleFormat sampleFormat = audio::SampleFormat::kPcm16;
  Interpolation interpolation = Interpolation::kSinc8;
  uint32_t song = 0;             // from 1; 0 the song the file plays by default
};

extern const char* const kRenderUsage;

// Returns 0 and fills `options`, or prints what is wrong and the usage and
// returns 2.
int ParseRenderOptions(const Args& args, RenderOptions* options);

}  // namespace cli
