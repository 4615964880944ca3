#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/stop_requests.h"

namespace vemra::platform {
namespace {

// What the signal handlers touch, set up before they are installed: writes, a timer and an exit
// are all a handler may do.
int g_signal_write_end = -1;
timer_t g_deadline_timer{};
itimerspec g_deadline_span{};
std::atomic<bool> g_deadline_armed{false};
char g_deadline_message[96];
std::size_t g_deadline_message_size = 0;

// The deadline is the system's timer, not a thread of ours: it is armed inside the signal
// handler, so it counts from the request even while the event loop is not running yet.
void arm_deadline_timer() {
  if (g_deadline_armed.exchange(true)) return;
  ::timer_settime(g_deadline_timer, 0, &g_deadline_span, nullptr);
}

void on_stop_signal(int) {
  const int saved = errno;
  const char byte = 1;
  if (g_signal_write_end >= 0) (void)!::write(g_signal_write_end, &byte, 1);
  arm_deadline_timer();
  errno = saved;
}

void on_deadline(int, siginfo_t* info, void*) {
  if (info == nullptr || info->si_code != SI_TIMER) return;  // an alarm of someone else
  (void)!::write(STDERR_FILENO, g_deadline_message, g_deadline_message_size);
  ::_exit(1);
}

class SignalStopWatch final : public StopRequestWatch {
 public:
  SignalStopWatch(std::function<void()> on_stop, const int ends[2])
      : on_stop_(std::move(on_stop)), signals_{ends[0], ends[1]} {
    notifier_.emplace(signals_[0], QSocketNotifier::Read);
    QObject::connect(&*notifier_, &QSocketNotifier::activated, [this] {
      char buffer[16];
      while (::read(signals_[0], buffer, sizeof buffer) > 0) {
      }
      on_stop_();
    });
    g_signal_write_end = signals_[1];
    struct sigaction deadline {};
    deadline.sa_sigaction = on_deadline;
    sigemptyset(&deadline.sa_mask);
    deadline.sa_flags = SA_SIGINFO | SA_RESTART;
    ::sigaction(SIGALRM, &deadline, &old_alarm_);
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &old_term_);
    ::sigaction(SIGINT, &action, &old_int_);
  }
  ~SignalStopWatch() override {
    ::sigaction(SIGTERM, &old_term_, nullptr);
    ::sigaction(SIGINT, &old_int_, nullptr);
    g_signal_write_end = -1;
    ::timer_delete(g_deadline_timer);
    ::sigaction(SIGALRM, &old_alarm_, nullptr);
    g_deadline_armed = false;
    notifier_.reset();
    for (int fd : signals_) ::close(fd);
  }
  void arm_deadline() override { arm_deadline_timer(); }

 private:
  const std::function<void()> on_stop_;
  const int signals_[2];
  std::optional<QSocketNotifier> notifier_;
  struct sigaction old_term_ {};
  struct sigaction old_int_ {};
  struct sigaction old_alarm_ {};
};

}  // namespace

Result<std::unique_ptr<StopRequestWatch>> StopRequestWatch::start(std::function<void()> on_stop,
                                                                  std::chrono::milliseconds limit) {
  if (g_signal_write_end >= 0) return Error("a stop-request watch runs already");
  const QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || app->thread() != QThread::currentThread())
    return Error("watch stop signals: needs the application object's thread");
  const std::string message = stop_deadline_message(limit);
  if (message.size() > sizeof g_deadline_message) return Error("watch stop signals: deadline message too long");
  std::memcpy(g_deadline_message, message.data(), message.size());
  g_deadline_message_size = message.size();
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count();
  g_deadline_span = {};
  g_deadline_span.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
  g_deadline_span.it_value.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
  if (nanoseconds <= 0) g_deadline_span.it_value.tv_nsec = 1;  // zero would disarm it
  sigevent expiry{};
  expiry.sigev_notify = SIGEV_SIGNAL;
  expiry.sigev_signo = SIGALRM;
  if (::timer_create(CLOCK_MONOTONIC, &expiry, &g_deadline_timer) != 0)
    return Error::from_errno("watch stop signals: deadline timer", errno);
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    const int code = errno;
    ::timer_delete(g_deadline_timer);
    return Error::from_errno("watch stop signals", code);
  }
  return std::unique_ptr<StopRequestWatch>(new SignalStopWatch(std::move(on_stop), ends));
}

}  // namespace vemra::platform
