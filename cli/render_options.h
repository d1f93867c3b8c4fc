#pragma once

// The options of `orvane render`, read from its arguments.

#include <cstdint>
#include <string>
#include <vector>

#include "audio_file.h"
#include "commands.h"
#include "interpolation_option.h"

namespace cli {

struct RenderOptions {
  std::string input;
  std::string output;
  // Batch rendering: every input into outDir as STEM.EXT, `jobs` at a time.
  std::vector<std::string> inputs;
  std::string outDir;            // empty: one input, one output
  unsigned jobs = 1;
  bool progress = true;          // a progress line while rendering, on a terminal
  double limitSeconds = 3600.0;  // a song that never ends stops here
  bool limitGiven = false;
  uint32_t loops = 1;            // passes through the song
  double fadeSeconds = 0.0;      // after the last pass, for songs that loop
  uint32_t sampleRate = 44100;   // Hz
  audio::SoundFormat format = audio::SoundFormat::kWav;
  audio::SampleFormat sampleFormat = audio::SampleFormat::kPcm16;
  double quality = 0;            // lossy formats, on the format's own scale
  Interpolation interpolation = Interpolation::kSinc8;
  uint32_t song = 0;             // from 1; 0 the song the file plays by default
};

// The frames a render stops at when the song has not ended before: the
// most a file can get.
uint64_t MostFrames(const RenderOptions& options);

// Returns 0 and fills `options`, or prints what is wrong and the usage and
// returns 2. Every refusal comes before anything is written.
int ParseRenderOptions(const Args& args, RenderOptions* options);

}  // namespace cli
