#pragma once

// Keeps a sound device open for a frame source: opens the default device,
// watches it, and when the backend reports it lost (removed, its stream or
// its server gone) closes it and tries again about every second. Every call into the sound
// library happens on the supervisor's own thread, so a library that blocks
// (a sound server that froze can hold an open or a close for ever) never
// blocks the caller: the destructor waits a moment and then leaves such a
// thread behind, cut off from the source.

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "output_device.h"

namespace audio {

class DeviceSupervisor {
 public:
  // How often a lost device is tried again.
  static constexpr int kRetryMilliseconds = 1000;

  // The source must outlive the supervisor; it is never pulled after the
  // destructor returns.
  DeviceSupervisor(FrameSource& source, uint32_t sampleRate);
  ~DeviceSupervisor();
  DeviceSupervisor(const DeviceSupervisor&) = delete;
  DeviceSupervisor& operator=(const DeviceSupervisor&) = delete;

  // Starts the thread and waits briefly for its first open, so that the
  // device's name is known at once when it opens. False only when the
  // thread cannot start.
  bool Start();

  bool Lost() const;
  // The device's name while one is open, else "none".
  std::string Name() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  std::future<void> finished_;  // ready once the thread has closed the device
};

}  // namespace audio
