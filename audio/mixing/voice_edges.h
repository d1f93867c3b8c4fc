#pragma once

// Where a voice's sound meets the edges of its data: the edge windows that
// let a run read the frames around the data's start and its region's end
// straight, and the decaying tail a one-shot sound leaves when it runs out.

#include <cstddef>

#include "mix_kernels.h"
#include "mix_voice.h"

namespace audio {

// Renders up to `n` frames of a voice whose taps reach past the data's
// start or past its region's end (where the loop wraps or the sound holds
// its last frame) with `run`, through an edge window: the frames the run
// reads, gathered by the loop rules. Returns the frames rendered: fewer
// than `n` when the run would pass more positions than a window holds.
std::size_t RenderEdgeRun(MixVoice& v, float* out, std::size_t n, RunFn run, const SincTable& sinc, float share);

// Adds a decaying stereo value to `frames` output frames, each frame
// shrinking it by kEndTailDecay first, and leaves in `left`, `right` the
// values of the last frame.
void AddDecay(float* out, std::size_t frames, float& left, float& right);

// Adds the end tail of a voice that ran out after output frame `from`: its
// last output value, shrinking every frame, up to the block's end (`frames`),
// and what is left of it to `tail` for the next block (null: no tail).
void AddEndTail(const MixVoice& v, float* out, std::size_t from, std::size_t frames, EndTail* tail);

}  // namespace audio
