/*
 * A ring of preallocated blocks for one producer and one consumer, indexed by two counters that
 * only grow. The producer fills FreeBlock's slot, and Commit publishes it with a release store
 * that OldestBlock's acquire load pairs with. Release then frees the slot, which FreeBlock's
 * acquire load sees. HeardSnapshot is a sequence lock: the consumer writes BlockInfo as 64-bit
 * words between an odd and an even sequence value. Readers retry until they see one even value
 * both before and after copying.
 */
#include "render_ahead_queue.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace audio {

static_assert(std::is_trivially_copyable_v<BlockInfo>, "copied word by word");

void HeardSnapshot::Publish(const BlockInfo& info) {
  // Zero-filled so that bytes past sizeof(BlockInfo) in the last word are defined.
  uint64_t words[kWords] = {};
  std::memcpy(words, &info, sizeof info);
  const uint64_t sequence = sequence_.load(std::memory_order_relaxed);
  sequence_.store(sequence + 1, std::memory_order_relaxed);  // odd: writing
  // Keeps the odd value ahead of the word stores for a reader whose acquire fence follows its word
  // loads.
  std::atomic_thread_fence(std::memory_order_release);
  for (std::size_t i = 0; i < kWords; ++i) words_[i].store(words[i], std::memory_order_relaxed);
  sequence_.store(sequence + 2, std::memory_order_release);
}

BlockInfo HeardSnapshot::Read() const {
  uint64_t words[kWords] = {};
  for (;;) {
    const uint64_t before = sequence_.load(std::memory_order_acquire);
    if ((before & 1) != 0) continue;  // the consumer is half-way; it is quick
    for (std::size_t i = 0; i < kWords; ++i) words[i] = words_[i].load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (sequence_.load(std::memory_order_relaxed) == before) break;
  }
  BlockInfo info;
  std::memcpy(&info, words, sizeof info);
  return info;
}

RenderAheadQueue::RenderAheadQueue(std::size_t capacityFrames)
    : blocks_(std::max<std::size_t>((capacityFrames + kQueueBlockFrames - 1) / kQueueBlockFrames, 1)) {
  for (Block& block : blocks_) block.frames.assign(kQueueBlockFrames * 2, 0.0f);
}

std::size_t RenderAheadQueue::QueuedBlocks() const {
  return static_cast<std::size_t>(written_.load(std::memory_order_acquire) -
                                  read_.load(std::memory_order_acquire));
}

RenderAheadQueue::Block* RenderAheadQueue::FreeBlock() {
  const uint64_t written = written_.load(std::memory_order_relaxed);
  // written minus read is the number queued; at blocks_.size() every slot holds an unreleased
  // block.
  if (written - read_.load(std::memory_order_acquire) >= blocks_.size()) return nullptr;
  return &blocks_[written % blocks_.size()];
}

void RenderAheadQueue::Commit() {
  written_.store(written_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

const RenderAheadQueue::Block* RenderAheadQueue::OldestBlock() const {
  const uint64_t read = read_.load(std::memory_order_relaxed);
  if (read == written_.load(std::memory_order_acquire)) return nullptr;
  return &blocks_[read % blocks_.size()];
}

const RenderAheadQueue::Block* RenderAheadQueue::QueuedBlock(std::size_t index) const {
  // Not checked against the queue's fill; the caller keeps index below QueuedBlocks().
  return &blocks_[(read_.load(std::memory_order_relaxed) + index) % blocks_.size()];
}

void RenderAheadQueue::Release() {
  read_.store(read_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

}  // namespace audio
