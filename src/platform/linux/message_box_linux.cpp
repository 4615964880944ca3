#include <xcb/xcb.h>

#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/linux/x11_connection_p.h"
#include "platform/message_box.h"
#include "utils/error_stream.h"

namespace vemra::platform {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

void to_error_stream(std::string_view text) {
  write_error_line(std::string(kStartupErrorCaption) + ": " + std::string(text) + "\n");
}

bool headless_platform() {
  const char* p = std::getenv("QT_QPA_PLATFORM");
  const std::string platform = p != nullptr ? p : "";
  return platform.starts_with("offscreen") || platform.starts_with("minimal");
}

// Qt ends the process when it cannot reach the display, so look first.
bool display_reachable() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0' || headless_platform()) return false;
  xcb_connection_t* c = linux_desktop::connect_to_x(nullptr);
  const bool ok = c != nullptr && xcb_connection_has_error(c) == 0;
  if (c != nullptr) xcb_disconnect(c);
  return ok;
}

void show_box(std::string_view text) {
  QMessageBox box(QMessageBox::Critical, qs(kStartupErrorCaption), qs(text), QMessageBox::Ok);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.show();
  box.raise();
  box.activateWindow();
  box.exec();
}

}  // namespace

void show_startup_error(std::string_view text) {
  try {
    auto* instance = QCoreApplication::instance();
    if (instance != nullptr) {
      // A box needs the widget application on its own thread and a real display.
      if (qobject_cast<QApplication*>(instance) == nullptr || QThread::currentThread() != instance->thread() ||
          headless_platform()) {
        to_error_stream(text);
        return;
      }
      show_box(text);
      return;
    }
    if (!display_reachable()) {
      to_error_stream(text);
      return;
    }
    // Start-up failed before the application existed: a short-lived one shows the box.
    static int argc = 1;
    static char name[] = "vemra";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    show_box(text);
  } catch (...) {
    to_error_stream(text);
  }
}

}  // namespace vemra::platform
