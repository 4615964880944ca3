// Requests from outside the program to end the run: SIGTERM and SIGINT on Linux; on Windows the
// console's Ctrl+C, Ctrl+Break and close events, and the end of the session (logoff, shutdown)
// as a hidden top-level window hears it. Each request arms the stop deadline and calls `on_stop`,
// never inside a signal handler: on Linux on the thread that started the watch, from its event
// loop; on Windows on the thread the system handed the request to.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "utils/result.h"

namespace vemra::platform {

// The most a stop may take once asked for: past it the process ends at once, so that nothing a
// thread waits for (a plugin stuck in a call, a start-up step that never returns) keeps it alive.
// Files are written whole or not at all, so ending there loses at most the last change.
inline constexpr std::chrono::seconds kStopDeadline{20};

// "could not stop within <limit> s; ending now" and a line end.
std::string stop_deadline_message(std::chrono::milliseconds limit);

// Ends the process (by default with `stop_deadline_message` and exit code 1) unless it is
// destroyed within `limit` of the first `arm`. Its thread starts with that `arm`.
class StopDeadline {
 public:
  explicit StopDeadline(std::chrono::milliseconds limit = kStopDeadline, std::function<void()> on_expiry = {});
  ~StopDeadline();
  StopDeadline(const StopDeadline&) = delete;
  StopDeadline& operator=(const StopDeadline&) = delete;

  // Starts the count once; later calls change nothing.
  void arm();

 private:
  void watch();

  const std::chrono::milliseconds limit_;
  const std::function<void()> on_expiry_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool armed_ = false;
  bool done_ = false;
  std::thread thread_;
};

class StopRequestWatch {
 public:
  // One watch at a time; its destruction says the run has ended (a Windows session end or
  // console close waits for that, since the system ends the process once it is answered).
  // On Linux it is started on the thread of the toolkit's event loop, once the application
  // object exists: that loop reads the requests, and the deadline is a timer of the system,
  // armed inside the signal handler, so a run whose loop does not turn yet still ends in time.
  static Result<std::unique_ptr<StopRequestWatch>> start(std::function<void()> on_stop,
                                                          std::chrono::milliseconds limit = kStopDeadline);
  virtual ~StopRequestWatch() = default;

  // The run is stopping of its own accord (the tray's Exit): the deadline counts from now.
  virtual void arm_deadline() = 0;
};

}  // namespace vemra::platform
