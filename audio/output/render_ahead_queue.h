#pragma once

// The frames rendered ahead of the sound device, in blocks, each with what
// the clients show while it is heard (positions, levels). One thread fills
// it (the render thread), one empties it (the device callback); neither ever
// waits for the other, and nothing here allocates after construction.
//
// A client that changes what plays (a seek, a stop, a new song) bumps the
// epoch: blocks of an older epoch are dropped unheard by the consumer, so the
// change is heard at once instead of after the queued time.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio {

// Where one music stands at the start of a block, and its own last frame
// (before the global volume) for the level display.
struct SourcePosition {
  uint32_t tag = 0;  // the client's name for the music; 0: slot unused
  uint16_t order = 0;
  uint16_t row = 0;
  uint32_t tempo = 0;   // BPM
  uint32_t speed = 0;   // ticks per row
  uint64_t frames = 0;  // song time played, in frames
  float left = 0.0f;    // 1.0 full scale
  float right = 0.0f;
};

// Several musics may sound at once (the engine mixes every playing one);
// the queue keeps the whereabouts of this many of them per block.
constexpr std::size_t kTrackedSources = 4;

struct BlockInfo {
  uint32_t epoch = 0;
  uint32_t last = 0;    // non-zero: the source ended with this block
  uint64_t serial = 0;  // blocks rendered before this one, ever
  SourcePosition sources[kTrackedSources];

  const SourcePosition* Find(uint32_t tag) const {
    for (const SourcePosition& source : sources) {
      if (source.tag == tag && tag != 0) return &source;
    }
    return nullptr;
  }
};

// Frames per queued block: 5.8 ms at 44100 Hz, the grain of the position
// display and of the queue's fill.
constexpr std::size_t kQueueBlockFrames = 256;

// A block's info as the consumer last started it, readable from any thread
// without ever making the consumer wait (a sequence lock: the reader retries
// when the consumer wrote meanwhile).
class HeardSnapshot {
 public:
  void Publish(const BlockInfo& info);  // consumer only
  BlockInfo Read() const;

 private:
  static constexpr std::size_t kWords = (sizeof(BlockInfo) + 7) / 8;
  std::atomic<uint64_t> sequence_{0};
  std::atomic<uint64_t> words_[kWords] = {};
};

class RenderAheadQueue {
 public:
  // capacityFrames is rounded up to whole blocks.
  explicit RenderAheadQueue(std::size_t capacityFrames);

  std::size_t CapacityBlocks() const { return blocks_.size(); }
  std::size_t QueuedBlocks() const;

  // Producer: the next free block, or null when the queue is full. Fill its
  // frames and info, then Commit.
  struct Block {
    std::vector<float> frames;  // kQueueBlockFrames interleaved stereo frames
    std::size_t count = 0;      // frames in use
    BlockInfo info;
  };
  Block* FreeBlock();
  void Commit();

  // Consumer: the oldest queued block, or null when empty; Release when done.
  const Block* OldestBlock() const;
  // The queued block `index` places after the oldest; index < QueuedBlocks().
  const Block* QueuedBlock(std::size_t index) const;
  void Release();

 private:
  std::vector<Block> blocks_;
  std::atomic<uint64_t> written_{0};  // blocks committed, ever (producer)
  std::atomic<uint64_t> read_{0};     // blocks released, ever (consumer)
};

}  // namespace audio
