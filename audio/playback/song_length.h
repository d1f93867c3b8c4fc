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

// `passes`: the time up to the end of that many passes (each song end ends
// one), or to the first end that is not a jump back, as the renderer counts
// them; 0 counts as 1. `loops` describes the first end.
SongLength MeasureSongLength(const Module& module, double limitSeconds, uint32_t passes = 1);

// Whether the song end reached when leaving the row at (order, row) is a
// jump back into the song (a B jump, or a break into rows already played)
// rather than running off the end of the order list. A song whose end is a
// jump back loops by design; one that runs off the list's end has finished
// (IT would start it over, but that is not part of the music).
bool EndIsJumpBack(const Module& module, uint16_t order, uint16_t row);

}  // namespace audio
