// The long-lived platform threads (hotkey, theme watcher, tray, source watchers) and the one
// record through which shutdown stops and joins them.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/stop_event.h"
#include "utils/result.h"

namespace vemra::platform {

// The share that every platform thread holds: check `stopped()` at the top of every loop and
// wait on `stop_event` beside the thread's own wake-up source.
struct PlatformStop {
  explicit PlatformStop(StopEvent event) : stop_event(std::move(event)) {}

  bool stopped() const { return stopped_flag.load(std::memory_order_acquire); }

  std::atomic<bool> stopped_flag{false};
  StopEvent stop_event;
};

using PlatformStopShare = std::shared_ptr<const PlatformStop>;

class PlatformThreads {
 public:
  // Fails with "could not create platform shutdown event" (start-up ends there).
  static Result<std::unique_ptr<PlatformThreads>> create();

  PlatformThreads(const PlatformThreads&) = delete;
  PlatformThreads& operator=(const PlatformThreads&) = delete;
  // Stops and joins whatever is still registered, so every way out of the run joins.
  ~PlatformThreads();

  PlatformStopShare stop_share() const { return stop_; }
  bool stopped() const { return stop_->stopped(); }

  // Starts a named thread running `body` and appends it to the list, in start order.
  // An exception escaping `body` ends only that thread; shutdown reports it.
  void spawn(std::string name, std::function<void()> body);

  // Threads registered and not yet taken out by a stop.
  std::size_t registered_count() const;

  // Sets the flag, signals the event, takes the whole list out and joins it in order. For each
  // thread that ended by an escaped exception writes "platform listener panicked during
  // shutdown" to stderr. A second call finds an empty list.
  void stop();

 private:
  struct Registered {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> failed;
  };

  explicit PlatformThreads(std::shared_ptr<PlatformStop> stop) : stop_(std::move(stop)) {}

  std::shared_ptr<PlatformStop> stop_;
  mutable std::mutex threads_mutex_;
  std::vector<Registered> threads_;  // guarded by threads_mutex_
};

// The shutdown step of the application run; same as `threads.stop()`.
void stop_platform_threads(PlatformThreads& threads);

}  // namespace vemra::platform
