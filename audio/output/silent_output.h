#pragma once

// The stand-in when no sound device can be opened: a thread that pulls
// frames at the real rate and throws them away, so playing positions still
// move as they would with sound.

#include <cstdint>
#include <memory>

#include "output_device.h"

namespace audio {

// Null only when the thread cannot be started. The source must outlive the
// returned device.
std::unique_ptr<OutputDevice> OpenSilentOutput(uint32_t sampleRate, FrameSource& source);

}  // namespace audio
