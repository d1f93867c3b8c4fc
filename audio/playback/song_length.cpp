#include "song_length.h"

#include <memory>

#include "module.h"
#include "sequencer.h"

namespace audio {

SongLength MeasureSongLength(const Module& module, double limitSeconds) {
  // Timing does not depend on the rate; a fine one keeps the sum exact.
  constexpr uint32_t kRate = 44100;
  const auto sequencer = std::make_unique<Sequencer>(module);
  const uint64_t limitFrames = static_cast<uint64_t>(limitSeconds * kRate);
  uint64_t frames = 0;
  SongLength length;
  while (frames < limitFrames) {
    if (!sequencer->Tick()) {
      length.ended = true;
      break;
    }
    frames += sequencer->TickFrames(kRate);
  }
  length.seconds = static_cast<double>(frames) / kRate;
  return length;
}

}  // namespace audio
