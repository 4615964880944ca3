#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/clipboard.h"

namespace vemra::platform {

namespace {

// Long enough for a busy user-interface thread; the text is still set if it comes later.
constexpr std::chrono::seconds kUiWait{5};

struct Handoff {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
};

}  // namespace

Status set_clipboard_text(std::string_view text) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr) return Error("there is no clipboard without the application").context("write system clipboard");
  QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  if (QThread::currentThread() == app->thread()) {
    QGuiApplication::clipboard()->setText(value, QClipboard::Clipboard);
    return {};
  }
  auto handoff = std::make_shared<Handoff>();
  const bool posted = QMetaObject::invokeMethod(
      app,
      [handoff, value] {
        QGuiApplication::clipboard()->setText(value, QClipboard::Clipboard);
        std::lock_guard lock(handoff->mutex);
        handoff->done = true;
        handoff->done_cv.notify_all();
      },
      Qt::QueuedConnection);
  if (!posted) return Error("the user interface did not take the text").context("write system clipboard");
  std::unique_lock lock(handoff->mutex);
  if (!handoff->done_cv.wait_for(lock, kUiWait, [&] { return handoff->done; }))
    return Error("the user interface did not take the text in time").context("write system clipboard");
  return {};
}

}  // namespace vemra::platform
