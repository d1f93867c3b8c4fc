#pragma once

// The song's playing time up to its end (the end of the order list, or the
// first jump back to rows already played), found by running the replayer
// without mixing.

#include <cstdint>

namespace audio {

class Module;

struct SongLength {
  double seconds = 0.0;
  bool ended = false;  // false: still playing at the limit
};

SongLength MeasureSongLength(const Module& module, double limitSeconds);

}  // namespace audio
