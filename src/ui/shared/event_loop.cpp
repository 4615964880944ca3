#include "ui/shared/event_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace vemra::ui {
namespace {

// A closure on its way to the event loop, in an event of its own. Qt's event queue locks with
// futexes the thread sanitizer cannot see, so the hand-over is told to it here: everything the
// posting thread wrote before posting is visible to the closure.
class TaskEvent final : public QEvent {
 public:
  static QEvent::Type type() {
    static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
    return registered;
  }
  explicit TaskEvent(std::function<void()> task) : QEvent(type()), task_(std::move(task)) {}
  void run() { task_(); }

 private:
  std::function<void()> task_;
};

// Lives on the application's thread and runs the closures posted to it.
class TaskRunner final : public QObject {
 public:
  bool event(QEvent* e) override {
    // The type was written by the posting thread too: acquire before reading it (an event
    // that was never released here makes this a no-op).
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(e);
#endif
    if (e->type() != TaskEvent::type()) return QObject::event(e);
    static_cast<TaskEvent*>(e)->run();
    return true;
  }
};

}  // namespace

bool post_to_event_loop(std::function<void()> f) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  // One runner for the process, on the thread of the (first) application object; posted
  // events keep their order with every other event posted to that thread.
  static TaskRunner* const runner = [app] {
    auto* made = new TaskRunner;
    made->moveToThread(app->thread());
    return made;
  }();
  auto* event = new TaskEvent(std::move(f));
#if defined(__SANITIZE_THREAD__)
  __tsan_release(event);
#endif
  QCoreApplication::postEvent(runner, event);
  return true;
}

bool start_single_shot(int milliseconds, std::function<void()> f) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return false;
  QTimer::singleShot(milliseconds, app, std::move(f));
  return true;
}

}  // namespace vemra::ui
