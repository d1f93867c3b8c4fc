#pragma once

// The sound device, through SDL2. The only part of the product that
// includes SDL.

#include <cstdint>
#include <memory>

#include "output_device.h"

namespace audio {

// Opens the default SDL audio device at `sampleRate` Hz, stereo float, and
// starts pulling from `source`. Null when no device can be opened. The
// source must outlive the returned device.
std::unique_ptr<OutputDevice> OpenSdlOutput(uint32_t sampleRate, FrameSource& source);

}  // namespace audio
