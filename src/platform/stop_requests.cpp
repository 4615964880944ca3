#include "platform/stop_requests.h"

#include <cstdio>
#include <cstdlib>

#include "utils/thread_name.h"

namespace vemra::platform {

StopDeadline::StopDeadline(std::chrono::milliseconds limit, std::function<void()> on_expiry)
    : limit_(limit), on_expiry_(std::move(on_expiry)), thread_([this] { watch(); }) {}

StopDeadline::~StopDeadline() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void StopDeadline::arm() {
  {
    std::lock_guard lock(mutex_);
    if (armed_) return;
    armed_ = true;
  }
  wake_.notify_all();
}

void StopDeadline::watch() {
  set_current_thread_name("vemra-deadline");
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return armed_ || done_; });
  if (done_) return;
  if (wake_.wait_for(lock, limit_, [this] { return done_; })) return;
  if (on_expiry_) {
    on_expiry_();
    return;
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit_).count();
  std::fprintf(stderr, "could not stop within %lld s; ending now\n", static_cast<long long>(seconds));
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace vemra::platform
