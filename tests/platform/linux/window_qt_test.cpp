#include "platform/linux/window_qt_p.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QtGui/qtestsupport_gui.h>
#include <QWindow>

#include <memory>

namespace vemra::platform::linux_desktop {
namespace {

// The toolkit's own activation, offscreen: no window manager is needed to move the focus.
void app() {
  if (QGuiApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "window_qt_test";
  static char* argv[] = {name, nullptr};
  static auto* application = new QGuiApplication(argc, argv);  // lives until the process ends
  (void)application;
}

void activate(QWindow& window) {
  window.show();
  window.requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
}

TEST(WindowEventCallback, RunsOnEveryLossOfTheFocusAndNeverOnAGain) {
  app();
  QWindow launcher, other;
  launcher.resize(100, 100);
  other.resize(100, 100);
  int calls = 0;
  set_window_event_callback(UiWindow{&launcher}, [&] { ++calls; });
  activate(launcher);
  EXPECT_EQ(calls, 0);
  activate(other);
  EXPECT_EQ(calls, 1);
  activate(launcher);
  EXPECT_EQ(calls, 1);
  activate(other);  // a second loss is reported too
  EXPECT_EQ(calls, 2);
}

TEST(WindowEventCallback, ALaterCallbackReplacesAndReleasesTheEarlierOne) {
  app();
  QWindow launcher, other;
  launcher.resize(100, 100);
  other.resize(100, 100);
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> first_alive = token;
  int first = 0, second = 0;
  set_window_event_callback(UiWindow{&launcher}, [&first, token] { ++first; });
  token.reset();
  set_window_event_callback(UiWindow{&launcher}, [&] { ++second; });
  EXPECT_TRUE(first_alive.expired());  // the first callback went with its watcher, uncalled
  activate(launcher);
  activate(other);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

}  // namespace
}  // namespace vemra::platform::linux_desktop
