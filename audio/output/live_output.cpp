#include "live_output.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

#include "thread_priority.h"

namespace audio {
namespace {

// A pause fades out over this long rather than cutting (a cut clicks).
constexpr float kPauseFadeSeconds = 0.005f;
// The render thread's look at the queue when nothing wakes it: a fraction
// of the queued time, so the queue stays nearly full.
constexpr auto kRenderPoll = std::chrono::milliseconds(4);
// Queue blocks in one pull of the device.
constexpr std::size_t kPullBlocks = (kOutputBlockFrames + kQueueBlockFrames - 1) / kQueueBlockFrames;

// Raises `peak` to `value` if larger, without a lock.
void RaisePeak(std::atomic<float>& peak, float value) {
  float seen = peak.load(std::memory_order_relaxed);
  while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

// What reaches the device is never beyond full scale, whatever the engine
// produced: a sample out of range (or NaN) would be heard as a blast.
float ToDevice(float sample) {
  if (!(sample > -1.0f)) return sample != sample ? 0.0f : -1.0f;  // NaN fails both tests
  return sample < 1.0f ? sample : 1.0f;
}

}  // namespace

SourcePosition QueuedPosition(const PlayPosition& at, uint32_t tag) {
  SourcePosition position;
  position.tag = tag;
  position.order = at.order;
  position.row = at.row;
  position.tempo = at.tempo;
  position.speed = at.speed;
  position.frames = at.frames;
  return position;
}

LiveOutput::LiveOutput(LiveSource& source, uint32_t sampleRate)
    : source_(source),
      sampleRate_(sampleRate),
      queue_(static_cast<std::size_t>(kAheadSeconds * sampleRate)),
      primeBlocks_(queue_.CapacityBlocks()) {}

LiveOutput::~LiveOutput() {
  supervisor_.reset();  // never pulls from here after this
  {
    std::lock_guard<std::mutex> lock(sourceLock_);
    stopping_ = true;
  }
  renderWake_.notify_all();
  if (renderThread_.joinable()) renderThread_.join();
}

bool LiveOutput::Start() {
  volume_.Settle();  // nothing sounds yet: start at the volume asked for
  try {
    renderThread_ = std::thread([this] { RenderLoop(); });
    supervisor_ = std::make_unique<DeviceSupervisor>(static_cast<FrameSource&>(*this), sampleRate_);
  } catch (const std::system_error&) {
    return false;  // the destructor stops the render thread if it started
  }
  return supervisor_->Start();
}

LiveOutput::SourceGuard::SourceGuard(LiveOutput& output) : output_(output) {
  // Announced first, so that the render thread lets go between two blocks
  // instead of taking the lock straight back.
  output_.waitingClients_.fetch_add(1, std::memory_order_relaxed);
  lock_ = std::unique_lock<std::mutex>(output_.sourceLock_);
  output_.waitingClients_.fetch_sub(1, std::memory_order_relaxed);
}

LiveOutput::SourceGuard::~SourceGuard() {
  output_.sourceIdle_ = false;
  lock_.unlock();
  output_.renderWake_.notify_all();
}

void LiveOutput::Flush() { epoch_.fetch_add(1, std::memory_order_acq_rel); }

void LiveOutput::SetPaused(bool paused) { paused_.store(paused, std::memory_order_relaxed); }

void LiveOutput::TakePeaks(float* left, float* right) {
  *left = peakLeft_.exchange(0.0f, std::memory_order_relaxed);
  *right = peakRight_.exchange(0.0f, std::memory_order_relaxed);
}

OutputState LiveOutput::State() const {
  return supervisor_ == nullptr || supervisor_->Lost() ? OutputState::kLost : OutputState::kPlaying;
}

std::string LiveOutput::Name() const { return supervisor_ != nullptr ? supervisor_->Name() : "none"; }

// Music that starts (at the start, after a seek, stop or new song) waits in
// silence until the queue is full, or holds the song's end: a device that
// fills its buffer with several pulls in a row would otherwise take the
// first frames rendered and then find the queue empty, a gap right after
// the start. Music whose queue ran dry (a render thread kept from the
// processor) goes on as soon as one pull is ready again: waiting for the
// whole queue would lengthen the gap.
bool LiveOutput::ReadyToPlay(uint32_t epoch) {
  if (primedEpoch_ != epoch) {
    primedEpoch_ = epoch;
    primeBlocks_ = queue_.CapacityBlocks();
  }
  const std::size_t queued = queue_.QueuedBlocks();
  if (queued == 0) {
    primeBlocks_ = std::min(queue_.CapacityBlocks(), kPullBlocks);
    return false;
  }
  if (primeBlocks_ == 0) return true;
  bool ready = queued >= primeBlocks_;
  for (std::size_t i = 0; i < queued && !ready; ++i) ready = queue_.QueuedBlock(i)->info.last != 0;
  if (ready) primeBlocks_ = 0;
  return ready;
}

void LiveOutput::PullFrames(float* out, std::size_t frames) {
  const uint32_t epoch = epoch_.load(std::memory_order_acquire);
  const bool paused = paused_.load(std::memory_order_relaxed);
  // Rendered before a seek, stop or new song: never to be heard.
  for (const RenderAheadQueue::Block* block = queue_.OldestBlock();
       block != nullptr && block->info.epoch != epoch; block = queue_.OldestBlock()) {
    queue_.Release();
    blockOffset_ = 0;
  }
  const bool ready = ReadyToPlay(epoch);
  const float pauseStep = 1.0f / (kPauseFadeSeconds * static_cast<float>(sampleRate_));
  float peakLeft = 0.0f;
  float peakRight = 0.0f;
  std::size_t done = 0;
  while (ready && done < frames) {
    if (paused && pauseGain_ <= 0.0f) break;  // faded out: take nothing more
    const RenderAheadQueue::Block* block = queue_.OldestBlock();
    if (block == nullptr) break;  // the queue ran dry: silence
    if (blockOffset_ == 0) heard_.Publish(block->info);
    const std::size_t available = std::min(frames - done, block->count - blockOffset_);
    const float* from = block->frames.data() + blockOffset_ * 2;
    float* to = out + done * 2;
    std::size_t take = 0;
    for (std::size_t i = 0; i < available; ++i, ++take) {
      if (paused) {
        // Faded out: this frame and the rest stay queued for the resume.
        pauseGain_ -= pauseStep;
        if (pauseGain_ <= 0.0f) {
          pauseGain_ = 0.0f;
          break;
        }
      } else if (pauseGain_ < 1.0f) {
        pauseGain_ = std::min(pauseGain_ + pauseStep, 1.0f);
      }
      const float left = from[i * 2];
      const float right = from[i * 2 + 1];
      peakLeft = std::max(peakLeft, std::fabs(left));
      peakRight = std::max(peakRight, std::fabs(right));
      to[i * 2] = left * pauseGain_;
      to[i * 2 + 1] = right * pauseGain_;
    }
    done += take;
    blockOffset_ += take;
    if (blockOffset_ == block->count) {
      queue_.Release();
      blockOffset_ = 0;
    }
  }
  std::fill(out + done * 2, out + frames * 2, 0.0f);
  // A pull of silence (before the music starts, while paused or lost)
  // takes a new volume at once: a step in silence is not heard, and the
  // music then starts at the volume asked for instead of ramping to it.
  if (done == 0) volume_.Settle();
  volume_.Apply(out, frames, sampleRate_);
  for (std::size_t i = 0; i < frames * 2; ++i) out[i] = ToDevice(out[i]);
  RaisePeak(peakLeft_, peakLeft);
  RaisePeak(peakRight_, peakRight);
}

void LiveOutput::RenderLoop() {
  RaiseCurrentThreadPriority(kRenderThreadPriority);
  std::unique_lock<std::mutex> lock(sourceLock_);
  while (!stopping_) {
    if (waitingClients_.load(std::memory_order_relaxed) > 0) {
      // A client's command goes before the next block; the guard wakes us.
      renderWake_.wait_for(lock, kRenderPoll);
      continue;
    }
    RenderAheadQueue::Block* block = sourceIdle_ ? nullptr : queue_.FreeBlock();
    if (block == nullptr) {
      renderWake_.wait_for(lock, kRenderPoll);
      continue;
    }
    block->info = BlockInfo{};
    block->info.epoch = epoch_.load(std::memory_order_relaxed);
    const std::size_t rendered = source_.RenderBlock(block->frames.data(), kQueueBlockFrames, block->info);
    if (rendered == 0 && block->info.last == 0) {
      sourceIdle_ = true;
      continue;
    }
    // A song that ends exactly on a block's end still sends its (empty)
    // last block, so that its end is heard.
    block->count = rendered;
    block->info.serial = serial_++;
    queue_.Commit();
    if (rendered < kQueueBlockFrames) sourceIdle_ = true;
  }
}

}  // namespace audio
