// Waiting in tests for a state another process, window or thread brings about: polled until it
// holds or a generous deadline passes, never a fixed sleep.
#pragma once

#include <chrono>
#include <thread>

namespace vemra::test {

template <class Pred>
bool wait_until(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace vemra::test
