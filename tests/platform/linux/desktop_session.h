// One private desktop per test program (Xvfb, openbox, a session bus of its own) and one Qt
// application on it: Qt and the session bus connection can be set up only once per process.
#pragma once

#include <QCoreApplication>

#include <chrono>
#include <thread>

#include "support/temp_dir.h"
#include "support/x11_session.h"

namespace vemra::platform::linux_desktop::testing_desktop {

inline test::X11Session& session() {
  static test::X11Session s(test::X11SessionOptions{.window_manager = true, .private_dbus = true});
  return s;
}

// App is QCoreApplication, QGuiApplication or QApplication.
template <class App>
App& app_on_session() {
  session();
  static test::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
  static int argc = 1;
  static char name[] = "vemra_desktop_test";
  static char* argv[] = {name, nullptr};
  static App a(argc, argv);
  return a;
}

// Runs the event loop until `pred` holds; false when it does not within the time-out.
template <class Pred>
bool pump_until(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace vemra::platform::linux_desktop::testing_desktop
