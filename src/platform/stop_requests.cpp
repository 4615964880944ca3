#include "platform/stop_requests.h"

#include <cstdio>
#include <cstdlib>

#include "utils/thread_name.h"

namespace vemra::platform {

StopDeadline::StopDeadline(std::chrono::milliseconds limit, std::function<void()> on_expiry)
    : limit_(limit), on_expiry_(std::move(on_expiry)) {}

StopDeadline::~StopDeadline() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void StopDeadline::arm() {
  std::lock_guard lock(mutex_);
  if (armed_) return;
  armed_ = true;
  // The thread exists only from the first request on: a run that is never asked to stop holds
  // none for its whole life.
  thread_ = std::thread([this] { watch(); });
}

void StopDeadline::watch() {
  set_current_thread_name("vemra-deadline");
  std::unique_lock lock(mutex_);
  if (wake_.wait_for(lock, limit_, [this] { return done_; })) return;
  if (on_expiry_) {
    on_expiry_();
    return;
  }
  std::fputs(stop_deadline_message(limit_).c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

std::string stop_deadline_message(std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return "could not stop within " + std::to_string(seconds) + " s; ending now\n";
}

}  // namespace vemra::platform
