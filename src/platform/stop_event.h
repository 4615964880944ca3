// A manual-reset stop event: once signalled it stays signalled, so one signal wakes every
// thread that waits on it, now or later. On Linux it is an eventfd that threads put into their
// own poll sets beside their other wake-up sources.
#pragma once

#include <chrono>

#include "utils/result.h"

namespace vemra::platform {

class StopEvent {
 public:
#if defined(_WIN32)
  using NativeHandle = void*;  // a HANDLE for WaitForMultipleObjects
#else
  using NativeHandle = int;  // an eventfd, readable once signalled
#endif

  static Result<StopEvent> create();

  StopEvent(StopEvent&& other) noexcept;
  StopEvent& operator=(StopEvent&& other) noexcept;
  StopEvent(const StopEvent&) = delete;
  StopEvent& operator=(const StopEvent&) = delete;
  ~StopEvent();

  void signal() const;
  bool is_signalled() const;
  // Waits until signalled or the time-out passes; true when signalled.
  bool wait_for(std::chrono::milliseconds timeout) const;

  NativeHandle native_handle() const { return handle_; }

 private:
  explicit StopEvent(NativeHandle handle) : handle_(handle) {}
  void release();

#if defined(_WIN32)
  NativeHandle handle_ = nullptr;
#else
  NativeHandle handle_ = -1;
#endif
};

}  // namespace vemra::platform
