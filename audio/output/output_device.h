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
  // False once the backend reports the device gone (unplugged, its stream
  // failed, its server stopped); it never comes back, a new one must be
  // opened. A device that merely asks for nothing for a while is healthy.
  virtual bool Healthy() const = 0;
};

// Frames per pull, which is also about what a sound server buffers for the
// device (SDL asks PulseAudio for one pull): 8192 frames are 186 ms at
// 44100 Hz. The device's thread must come back before the server has
// played that; on a busy machine a program without real-time rights can
// wait over 100 ms for a processor, and a 93 ms buffer then ran dry where
// a plain client with PulseAudio's default 2 s buffer played on. It is
// also about as long as a pause or a volume step may take to be heard. The
// render-ahead queue in front of it keeps more than two pulls ready.
constexpr std::size_t kOutputBlockFrames = 8192;

}  // namespace audio
