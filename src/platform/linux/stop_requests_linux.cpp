#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "platform/stop_requests.h"
#include "utils/thread_name.h"

namespace vemra::platform {
namespace {

// The handler only writes a byte; the watch's thread does the rest.
int g_signal_write_end = -1;

void on_signal(int) {
  const int saved = errno;
  const char byte = 1;
  if (g_signal_write_end >= 0) (void)!::write(g_signal_write_end, &byte, 1);
  errno = saved;
}

class SignalStopWatch final : public StopRequestWatch {
 public:
  SignalStopWatch(std::function<void()> on_stop, const int signals[2], const int wake[2])
      : on_stop_(std::move(on_stop)),
        signals_{signals[0], signals[1]},
        wake_{wake[0], wake[1]},
        thread_([this] { watch(); }) {
    g_signal_write_end = signals_[1];
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &old_term_);
    ::sigaction(SIGINT, &action, &old_int_);
  }
  ~SignalStopWatch() override {
    ::sigaction(SIGTERM, &old_term_, nullptr);
    ::sigaction(SIGINT, &old_int_, nullptr);
    g_signal_write_end = -1;
    const char byte = 1;
    (void)!::write(wake_[1], &byte, 1);
    thread_.join();
    for (int fd : {signals_[0], signals_[1], wake_[0], wake_[1]}) ::close(fd);
  }
  void arm_deadline() override { deadline_.arm(); }

 private:
  void watch() {
    set_current_thread_name("vemra-signals");
    pollfd fds[2] = {{signals_[0], POLLIN, 0}, {wake_[0], POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if (fds[0].revents == 0) continue;
      char buffer[16];
      while (::read(signals_[0], buffer, sizeof buffer) > 0) {
      }
      deadline_.arm();
      on_stop_();
    }
  }

  const std::function<void()> on_stop_;
  const int signals_[2];
  const int wake_[2];
  StopDeadline deadline_;
  struct sigaction old_term_ {};
  struct sigaction old_int_ {};
  std::thread thread_;  // last: it starts once the members it uses exist
};

}  // namespace

Result<std::unique_ptr<StopRequestWatch>> StopRequestWatch::start(std::function<void()> on_stop) {
  if (g_signal_write_end >= 0) return Error("a stop-request watch runs already");
  int signals[2] = {-1, -1};
  int wake[2] = {-1, -1};
  if (::pipe2(signals, O_CLOEXEC | O_NONBLOCK) != 0) return Error::from_errno("watch stop signals", errno);
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    const int code = errno;
    ::close(signals[0]);
    ::close(signals[1]);
    return Error::from_errno("watch stop signals", code);
  }
  return std::unique_ptr<StopRequestWatch>(new SignalStopWatch(std::move(on_stop), signals, wake));
}

}  // namespace vemra::platform
