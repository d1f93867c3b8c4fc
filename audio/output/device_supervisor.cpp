#include "device_supervisor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "sdl_output.h"

namespace audio {
namespace {

using Clock = std::chrono::steady_clock;

// The supervisor's look at the device's health.
constexpr auto kPoll = std::chrono::milliseconds(50);
// How long Start waits for the first open, and the destructor for the
// thread to close the device: an open or close that takes longer is stuck
// in the sound library.
constexpr auto kFirstOpenWait = std::chrono::seconds(3);
constexpr auto kStopWait = std::chrono::seconds(2);

// What the device pulls from: forwards to the source until cut off, after
// which a device left behind only gets silence.
class Bridge final : public FrameSource {
 public:
  explicit Bridge(FrameSource& target) : target_(&target) {}

  void PullFrames(float* out, std::size_t frames) override {
    // Announced before the target is read, so that CutOff either sees
    // this pull and waits for it, or this pull sees the cut.
    inside_.fetch_add(1);
    FrameSource* target = target_.load();
    if (target != nullptr) {
      target->PullFrames(out, frames);
    } else {
      std::fill(out, out + frames * 2, 0.0f);
    }
    inside_.fetch_sub(1);
  }

  // After this returns the target is never pulled again. A pull only
  // copies frames, so the wait is short.
  void CutOff() {
    target_.store(nullptr);
    while (inside_.load() != 0) std::this_thread::yield();
  }

 private:
  std::atomic<FrameSource*> target_;
  std::atomic<int> inside_{0};
};

}  // namespace

// Shared by the owner and the thread, so that a thread left behind in a
// stuck sound library still has what it touches.
struct DeviceSupervisor::Shared {
  Shared(FrameSource& source, uint32_t rate) : bridge(source), sampleRate(rate) {}

  Bridge bridge;
  const uint32_t sampleRate;  // Hz
  std::atomic<bool> lost{true};
  std::atomic<bool> firstTryDone{false};

  mutable std::mutex lock;  // guards what follows
  std::condition_variable wake;
  bool stopping = false;
  std::string name = "none";

  void Run();
  void SetName(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock);
    name = text;
  }
};

void DeviceSupervisor::Shared::Run() {
  std::unique_ptr<OutputDevice> device;
  auto nextTry = Clock::now();
  std::unique_lock<std::mutex> hold(lock);
  while (!stopping) {
    hold.unlock();
    if (device != nullptr && !device->Healthy()) {
      lost.store(true);
      device.reset();
      SetName("none");
      // The first retry comes at once: a server that restarts is often
      // back before the loss is even noticed.
      nextTry = Clock::now();
    }
    if (device == nullptr && Clock::now() >= nextTry) {
      device = OpenSdlOutput(sampleRate, bridge);
      if (device != nullptr) SetName(device->Name());
      lost.store(device == nullptr);
      firstTryDone.store(true);
      nextTry = Clock::now() + std::chrono::milliseconds(kRetryMilliseconds);
    }
    hold.lock();
    wake.notify_all();  // Start may be waiting for the first try
    wake.wait_for(hold, kPoll, [this] { return stopping; });
  }
  hold.unlock();
  device.reset();
}

DeviceSupervisor::DeviceSupervisor(FrameSource& source, uint32_t sampleRate)
    : shared_(std::make_shared<Shared>(source, sampleRate)) {}

DeviceSupervisor::~DeviceSupervisor() {
  shared_->bridge.CutOff();
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->stopping = true;
  }
  shared_->wake.notify_all();
  if (!thread_.joinable()) return;
  if (finished_.wait_for(kStopWait) == std::future_status::ready) {
    thread_.join();
  } else {
    thread_.detach();  // stuck in the sound library; it owns what it needs
  }
}

bool DeviceSupervisor::Start() {
  std::promise<void> done;
  finished_ = done.get_future();
  try {
    thread_ = std::thread([shared = shared_, done = std::move(done)]() mutable {
      shared->Run();
      done.set_value();
    });
  } catch (const std::system_error&) {
    return false;
  }
  std::unique_lock<std::mutex> hold(shared_->lock);
  shared_->wake.wait_for(hold, kFirstOpenWait, [this] { return shared_->firstTryDone.load(); });
  return true;
}

bool DeviceSupervisor::Lost() const { return shared_->lost.load(); }

std::string DeviceSupervisor::Name() const {
  std::lock_guard<std::mutex> hold(shared_->lock);
  return shared_->name;
}

}  // namespace audio
