#include "ui/launcher/focus_loss_filter_p.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

#include "launcher_fixture.h"

namespace vemra::ui {
namespace {

// Counts the events the window itself handles, to show the filter lets them all through.
class CountingWindow : public QWindow {
 public:
  int focus_out = 0;
  int keys = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::FocusOut) ++focus_out;
    if (e->type() == QEvent::KeyPress) ++keys;
    return QWindow::event(e);
  }
};

TEST(FocusLossFilter, CallsOnEveryFocusLossAndOnNothingElse) {
  test::ensure_offscreen_app();
  CountingWindow window;
  int calls = 0;
  install_focus_loss_filter(&window, [&] { ++calls; });
  struct Case {
    QEvent::Type type;
    int expected_calls;
  };
  QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QResizeEvent resize(QSize(10, 10), QSize(5, 5));
  QEvent close(QEvent::Close);
  QCoreApplication::sendEvent(&window, &in);
  QCoreApplication::sendEvent(&window, &key);
  QCoreApplication::sendEvent(&window, &resize);
  QCoreApplication::sendEvent(&window, &close);
  EXPECT_EQ(calls, 0);
  QCoreApplication::sendEvent(&window, &out);
  QCoreApplication::sendEvent(&window, &out);  // repeats are not dropped
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(window.focus_out, 2);  // the window still handled them
  EXPECT_EQ(window.keys, 1);
}

TEST(FocusLossFilter, ASecondFilterReplacesAndReleasesTheFirst) {
  test::ensure_offscreen_app();
  QWindow window;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> first_alive = token;
  int first = 0, second = 0;
  install_focus_loss_filter(&window, [&first, token] { ++first; });
  token.reset();
  install_focus_loss_filter(&window, [&] { ++second; });
  EXPECT_TRUE(first_alive.expired());  // the first callback went with its filter, uncalled
  QFocusEvent out(QEvent::FocusOut);
  QCoreApplication::sendEvent(&window, &out);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST(FocusLossFilter, TheLauncherReportsARealActivationLoss) {
  auto launcher = test::make_shown_window();
  ASSERT_TRUE(launcher);
  int calls = 0;
  launcher->set_focus_loss_callback([&] { ++calls; });
  QWindow other;
  other.resize(100, 100);
  other.show();
  other.requestActivate();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&other, 30000));
  EXPECT_TRUE(test::wait_for([&] { return calls == 1; }));
  launcher->window()->requestActivate();
  EXPECT_TRUE(QTest::qWaitForWindowActive(launcher->window(), 30000));
  test::settle();
  EXPECT_EQ(calls, 1);  // gaining the focus calls nothing
}

}  // namespace
}  // namespace vemra::ui
