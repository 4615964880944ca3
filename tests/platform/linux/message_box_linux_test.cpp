#include "platform/message_box.h"

#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/temp_dir.h"
#include "support/wait.h"
#include "support/x11_session.h"

namespace vemra::platform {
namespace {

using test::ScopedEnv;

// Plays the user: waits for the box by its caption, then closes it with Return.
std::thread close_box_when_shown(test::X11Session& x11) {
  return std::thread([&x11] {
    const std::string caption(kStartupErrorCaption);
    const auto found = x11.run({"xdotool", "search", "--sync", "--name", caption});
    std::string id = found.out.substr(0, found.out.find('\n'));
    // A key that arrives before the box has the focus is lost: press until the box is gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      x11.run({"xdotool", "windowactivate", "--sync", id});
      x11.run({"xdotool", "key", "Return"});
      if (!test::wait_until([&] { return x11.run({"xdotool", "search", "--onlyvisible", "--name", caption}).exit_code != 0; },
                            std::chrono::seconds(2)))
        continue;
      return;
    }
  });
}

TEST(MessageBoxLinux, WithoutADisplayTheTextGoesToTheErrorStream) {
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  testing::internal::CaptureStderr();
  show_startup_error("could not load configuration");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Vemra 启动: could not load configuration\n");
}

TEST(MessageBoxLinux, BeforeTheApplicationExistsABoxIsShownAndClosed) {
  test::X11Session x11(test::X11SessionOptions{.window_manager = true});
  ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
  auto closer = close_box_when_shown(x11);
  show_startup_error("the data folder is not writable");  // returns once the user closed it
  closer.join();
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

TEST(MessageBoxLinux, InsideTheApplicationTheBoxBlocksUntilClosed) {
  test::X11Session x11(test::X11SessionOptions{.window_manager = true});
  ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
  int argc = 1;
  char name[] = "message_box_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  auto closer = close_box_when_shown(x11);
  show_startup_error("portable set-up failed");
  closer.join();
}

}  // namespace
}  // namespace vemra::platform
