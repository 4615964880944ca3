#include "platform/stop_event.h"

#include <cerrno>
#include <cstdint>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace vemra::platform {

Result<StopEvent> StopEvent::create() {
#if defined(_WIN32)
  // Manual reset, initially non-signalled, no name.
  HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (h == nullptr) return Error::from_errno(static_cast<int>(GetLastError()));
  return StopEvent(h);
#else
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return Error::from_errno(errno);
  return StopEvent(fd);
#endif
}

StopEvent::StopEvent(StopEvent&& other) noexcept : handle_(other.handle_) {
#if defined(_WIN32)
  other.handle_ = nullptr;
#else
  other.handle_ = -1;
#endif
}

StopEvent& StopEvent::operator=(StopEvent&& other) noexcept {
  if (this != &other) {
    release();
    std::swap(handle_, other.handle_);
  }
  return *this;
}

StopEvent::~StopEvent() { release(); }

void StopEvent::release() {
#if defined(_WIN32)
  if (handle_ != nullptr) CloseHandle(handle_);
  handle_ = nullptr;
#else
  if (handle_ >= 0) close(handle_);
  handle_ = -1;
#endif
}

void StopEvent::signal() const {
#if defined(_WIN32)
  if (handle_ != nullptr) SetEvent(handle_);
#else
  if (handle_ < 0) return;
  // Nobody ever reads the counter, so the fd stays readable for good: a manual-reset event.
  std::uint64_t one = 1;
  ssize_t n;
  do {
    n = write(handle_, &one, sizeof one);
  } while (n < 0 && errno == EINTR);
#endif
}

bool StopEvent::is_signalled() const { return wait_for(std::chrono::milliseconds(0)); }

bool StopEvent::wait_for(std::chrono::milliseconds timeout) const {
#if defined(_WIN32)
  if (handle_ == nullptr) return false;
  return WaitForSingleObject(handle_, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
#else
  if (handle_ < 0) return false;
  pollfd p{handle_, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, static_cast<int>(timeout.count()));
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & POLLIN) != 0;
#endif
}

}  // namespace vemra::platform
