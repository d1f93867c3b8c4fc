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
  bool loops = false;  // the end is a jump back, not the end of the order list
};

SongLength MeasureSongLength(const Module& module, double limitSeconds);

// Whether the song end reached when leaving the row at (order, row) is a
// jump back into the song (a B jump, or a break into rows already played)
// rather than running off the end of the order list. A song whose end is a
// jump back loops by design; one that runs off the list's end has finished
// (IT would start it over, but that is not part of the music).
bool EndIsJumpBack(const Module& module, uint16_t order, uint16_t row);

}  // namespace audio
