#pragma once

// Polls a condition until it holds or a deadline passes: the one way the
// suites wait for another thread or process. The default deadline is
// generous because the suites share a small, loaded machine; a condition
// that holds returns at once, so a long deadline costs nothing when the
// code is right.

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

inline bool Eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

}  // namespace testsupport
