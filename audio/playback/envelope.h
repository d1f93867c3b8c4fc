#pragma once

// Per-voice envelope state and the replayer's per-tick envelope step.

#include <cstdint>

#include "module.h"

namespace audio {

struct EnvelopeState {
  int32_t value = 0;   // 16.16 fixed point, node units
  int32_t slope = 0;   // 16.16 per tick
  int32_t tick = 0;    // tick counter
  int32_t target = 0;  // tick of the node being approached
  uint8_t node = 0;
  bool enabled = false;  // running (cleared when it ends or is frozen)

  void Reset(int32_t startValue) {
    value = startValue * 65536;
    slope = 0;
    tick = 0;
    target = 0;
    node = 0;
  }
};

// Advances the envelope by one tick. `released` is the voice's note-off
// state. Returns false once the envelope has ended (no more nodes).
bool StepEnvelope(EnvelopeState& state, const Envelope& envelope, bool released);

}  // namespace audio
