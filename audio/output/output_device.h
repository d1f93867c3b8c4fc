#pragma once

// What the engine needs from a sound output: something that keeps asking a
// frame source for interleaved stereo float frames at a fixed rate, on a
// thread of its own, until it is destroyed.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace audio {

// Fills `out` with `frames` interleaved stereo float frames (1.0 full
// scale). Called on the output's thread; must not allocate, block on I/O
// or log.
class FrameSource {
 public:
  virtual void PullFrames(float* out, std::size_t frames) = 0;

 protected:
  ~FrameSource() = default;
};

class OutputDevice {
 public:
  virtual ~OutputDevice() = default;  // stops pulling before it returns
  // For the About box and the command line, e.g. "SDL2 (pulseaudio)".
  virtual const char* Name() const = 0;
};

// Frames per pull. Small, so that whoever shares state with the puller
// never waits long: 512 frames are 11.6 ms at 44100 Hz.
constexpr std::size_t kOutputBlockFrames = 512;

}  // namespace audio
