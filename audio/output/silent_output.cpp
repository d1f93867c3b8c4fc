/*
 * A thread pulls one output block at a time into a scratch buffer, throws it away, and sleeps
 * until the time that many frames would take to play. The destructor sets stopping_ under the
 * lock, wakes the thread and joins it.
 */
#include "silent_output.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace audio {
namespace {

class SilentOutput final : public OutputDevice {
 public:
  SilentOutput(uint32_t sampleRate, FrameSource& source)
      : source_(source), sampleRate_(sampleRate), scratch_(kOutputBlockFrames * 2) {}

  ~SilentOutput() override {
    {
      std::lock_guard<std::mutex> lock(stopLock_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  bool Start() {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  const char* Name() const override { return "silent"; }

 private:
  void Run() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    uint64_t framesPulled = 0;
    std::unique_lock<std::mutex> lock(stopLock_);
    while (!stopping_) {
      // The lock is dropped during the pull, so the destructor can set stopping_ without waiting
      // for it.
      lock.unlock();
      source_.PullFrames(scratch_.data(), kOutputBlockFrames);
      framesPulled += kOutputBlockFrames;
      lock.lock();
      // Deadlines are counted from the start, not from the last wake-up, so
      // late wake-ups do not add up to drift.
      const auto due = start + std::chrono::nanoseconds(framesPulled * 1'000'000'000ULL / sampleRate_);
      // Returns early once stopping_ is set; a spurious wake-up rechecks the predicate.
      wake_.wait_until(lock, due, [this] { return stopping_; });
    }
  }

  FrameSource& source_;
  const uint32_t sampleRate_;  // Hz
  std::vector<float> scratch_;  // one block, thrown away after each pull
  std::mutex stopLock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<OutputDevice> OpenSilentOutput(uint32_t sampleRate, FrameSource& source) {
  // A zero rate would divide by zero in Run's deadline.
  if (sampleRate == 0) return nullptr;
  auto output = std::make_unique<SilentOutput>(sampleRate, source);
  if (!output->Start()) return nullptr;
  return output;
}

}  // namespace audio
