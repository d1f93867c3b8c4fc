#pragma once

// Deviations from IT-PLAYBACK.md (the reference renders play these so):
// - Ping-pong, forward past the end: the whole position mirrors, so a whole frame turns on the end itself.
// - The taps do not follow a loop shorter than the sinc's look-ahead; they read the stored frames around it.
// - Once a forward loop has wrapped, the taps before its begin read the frames before its end.
// - Once a ping-pong loop has turned, the taps before its begin read the loop mirrored there.

// How a voice moves through its sample: the 32.32 position, the loop it
// plays, IT's wrap rules and the frames the interpolation taps read around
// the loop. Pure functions of their arguments, so the mixer's kernels and
// edge windows share one statement of each rule.

#include <algorithm>
#include <cstdint>

#include "sinc_kernel.h"

namespace audio {

enum class LoopMode : uint8_t { kNone, kForward, kPingPong };

// The part of a sample a voice loops in, as the sequencer chose it: the
// sustain loop or the sample loop (frames, end exclusive).
struct LoopRegion {
  LoopMode mode = LoopMode::kNone;
  uint32_t begin = 0;
  uint32_t end = 0;

  bool operator==(const LoopRegion&) const = default;
};

// Positions and steps are 32.32 fixed point frames.
constexpr int kPositionFractionBits = 32;
constexpr int64_t kPositionOne = int64_t{1} << kPositionFractionBits;
constexpr int64_t kPositionFractionMask = kPositionOne - 1;
constexpr int64_t PositionFromFrame(uint32_t frame) { return static_cast<int64_t>(frame) << kPositionFractionBits; }
constexpr uint32_t FrameOfPosition(int64_t position) {
  return static_cast<uint32_t>(position >> kPositionFractionBits);
}
// The fraction of a position, 0 to below 1.
inline float FractionOf(int64_t position) {
  return static_cast<float>(static_cast<uint32_t>(position & kPositionFractionMask)) * (1.0f / 4294967296.0f);
}

// End of the region a voice plays before it wraps or stops.
inline int64_t RegionEnd(const LoopRegion& loop, uint32_t length) {
  return loop.mode == LoopMode::kNone ? length : loop.end;
}

// Whether the interpolation taps follow the loop at all: a loop shorter than
// the sinc's look-ahead, forward or ping-pong, leaves them reading the frames
// stored before and after it, and silence past the sample's end.
inline bool TapsFollowLoop(const LoopRegion& loop) {
  return loop.mode != LoopMode::kNone && loop.end - loop.begin >= kSincTapsAfter;
}

// Once a forward loop has wrapped, the taps before its begin read the frames
// before its end.
inline bool WrapsTapsBefore(const LoopRegion& loop, bool wrapped) {
  return loop.mode == LoopMode::kForward && wrapped && TapsFollowLoop(loop);
}

// Once a ping-pong loop has turned, the taps before its begin read the loop
// mirrored there (the begin frame first, then the frames after it), as the
// taps past its end do.
inline bool MirrorsTapsBefore(const LoopRegion& loop, bool wrapped) {
  return loop.mode == LoopMode::kPingPong && wrapped && TapsFollowLoop(loop);
}

// The first frame that NeighbourFrame reads as it is stored: frame 0, or the
// loop begin where the taps before it are wrapped or mirrored.
inline int64_t PlainFramesBegin(const LoopRegion& loop, bool wrapped) {
  return WrapsTapsBefore(loop, wrapped) || MirrorsTapsBefore(loop, wrapped) ? int64_t{loop.begin} : 0;
}

// The frame after those that NeighbourFrame reads as they are stored (from
// PlainFramesBegin on).
inline int64_t PlainFramesEnd(const LoopRegion& loop, uint32_t length) {
  return TapsFollowLoop(loop) ? loop.end : length;
}

// The frame an interpolation tap at frame `index` reads for a sample of
// `length` frames playing `loop` (`wrapped`: the loop has wrapped or turned
// since it was set): wrapped for a forward loop, mirrored for ping-pong, the
// last frame held past a sample's end (so a sound that stops on a peak ends
// on that value, and its end tail starts there). -1 stands for silence.
// Both halves of a stereo sample read the same frame.
inline int64_t NeighbourFrame(const LoopRegion& loop, uint32_t length, bool wrapped, int64_t index) {
  if (WrapsTapsBefore(loop, wrapped) && index < loop.begin) index += loop.end - loop.begin;
  if (MirrorsTapsBefore(loop, wrapped) && index < loop.begin) {
    return std::min<int64_t>(int64_t{loop.end} - 1, 2 * int64_t{loop.begin} - 1 - index);
  }
  if (index < 0) return 0;  // at position 0, x[-1] is x[0]
  if (loop.mode != LoopMode::kNone && index >= loop.end && !TapsFollowLoop(loop)) {
    return index < length ? index : -1;
  }
  if (loop.mode == LoopMode::kForward && index >= loop.end) {
    const int64_t span = loop.end - loop.begin;
    // Within one loop length of the end (the usual case) a subtraction does.
    int64_t past = index - loop.end;
    if (past >= span) past %= span;
    return loop.begin + past;
  }
  if (loop.mode == LoopMode::kPingPong && index >= loop.end) {
    return std::max<int64_t>(loop.begin, int64_t{loop.end} - 1 - (index - loop.end));
  }
  return index >= length ? length - 1 : index;
}

// Where a position ends up after IT's wrap rules.
struct WrapResult {
  int64_t position;
  bool backwards;  // ping-pong direction
  bool wrapped;    // a forward loop wrapped or a ping-pong loop turned at its end
  bool ended;      // a sound without loop ran past its end
};

// Brings `position`, moving backwards or not, back into the region a sample
// of `length` frames plays with `loop`.
inline WrapResult WrapPosition(const LoopRegion& loop, uint32_t length, int64_t position, bool backwards) {
  WrapResult r{position, backwards, false, false};
  if (loop.mode == LoopMode::kNone) {
    r.ended = backwards ? position < 0 : position >= PositionFromFrame(length);
    return r;
  }
  const int64_t begin = loop.begin;
  const int64_t end = loop.end;
  const int64_t span = end - begin;
  if (loop.mode == LoopMode::kForward) {
    r.backwards = false;
    if (position >= end * kPositionOne) {
      r.wrapped = true;
      r.position = begin * kPositionOne + (position - end * kPositionOne) % (span * kPositionOne);
    }
    return r;
  }
  // Ping-pong. The overshoot past the turning point is counted in whole
  // frames and taken modulo a round trip of 2 x length frames, however many
  // turns the step spans.
  // - Forward past the end by m frames: the whole position mirrors about
  //   the end (end - m - fraction).
  // - Backward once the whole frame reaches the begin, m frames before it:
  //   begin + m with the fraction mirrored (half a frame past the begin);
  //   a position exactly on the begin frame plays it once and turns.
  // - An overshoot of a length or more continues in the same direction
  //   from the other end.
  // The rules apply until the position lies in the loop: a backward pass
  // that lands on the begin frame turns there at once. At most three rounds.
  const int64_t roundTrip = 2 * span;
  for (;;) {
    int64_t frame = r.position >> kPositionFractionBits;
    int64_t fraction = r.position & kPositionFractionMask;
    if (!r.backwards && frame >= end) {
      const int64_t m = (frame - end) % roundTrip;
      r.wrapped = true;
      if (m >= span) {
        frame = begin + (m - span);
      } else {
        frame = end - 1 - m;
        fraction = kPositionOne - fraction;
        r.backwards = true;
      }
    } else if (r.backwards && frame <= begin) {
      const int64_t m = (begin - frame) % roundTrip;
      if (m >= span) {
        frame = end - 1 - (m - span);
      } else {
        frame = begin + m;
        fraction = (kPositionOne - fraction) & kPositionFractionMask;
        r.backwards = false;
      }
    } else {
      return r;
    }
    r.position = frame * kPositionOne + fraction;
  }
}

}  // namespace audio
