#pragma once

// What the listener hears of one music: the position, tempo, speed and
// levels that `orvane play` and the window show. While the device plays a
// block of the music's current state, that block; otherwise (after a seek,
// restart or new song, before the device has played anything of it, and
// while paused) where the music was last known to stand, so the display
// never runs ahead of the sound nor jumps back.

#include <cstdint>

#include "live_output.h"
#include "render_ahead_queue.h"

namespace audio {

class HeardTracker {
 public:
  // `tag` is the music's name in the queue's block infos.
  HeardTracker(const LiveOutput& output, uint32_t tag) : output_(output), tag_(tag) {}

  // The queue was just flushed (a seek, restart or new song) and the music
  // now stands at `at`: shown until the device plays its next block.
  void Restarted(const SourcePosition& at);
  // The music pauses with its rendered frames kept: what the device last
  // played stays shown.
  void Hold();
  // The music plays on from the frames kept by Hold: the held position
  // stands until the device starts a block after the one it paused in.
  void Resume();

  // Where the listener is now; *finished: the song's last block is heard.
  SourcePosition Now(bool* finished = nullptr) const;
  // The block the device plays now, when it is the music's current state
  // (levels are only heard then).
  bool Playing(SourcePosition* where) const;

 private:
  bool Current(const BlockInfo& heard, SourcePosition* where) const;

  const LiveOutput& output_;
  const uint32_t tag_;
  SourcePosition shown_;
  bool held_ = false;
  bool resumed_ = false;
  uint64_t resumedAtSerial_ = 0;
};

}  // namespace audio
