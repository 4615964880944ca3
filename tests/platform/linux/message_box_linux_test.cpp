#include "platform/message_box.h"

#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/wait.h"
#include "support/x11_session.h"

namespace vemra::platform {
namespace {

using test::ScopedEnv;

// Plays the user: waits for the box by its caption, then closes it with Return. The box can take
// long to come on a busy machine; a box never closed would hold the test for good, so then the
// test program ends with a failure.
std::thread close_box_when_shown(test::X11Session& x11) {
  return std::thread([&x11] {
    const std::string caption(kStartupErrorCaption);
    const std::vector<std::string> find{"xdotool", "search", "--onlyvisible", "--name", caption};
    std::string id;
    const bool shown = test::wait_until([&] {
      const auto found = x11.run(find);
      if (found.exit_code == 0) id = found.out.substr(0, found.out.find('\n'));
      return !id.empty();
    }, std::chrono::seconds(120));
    // A key that arrives before the box has the focus is lost: press until the box is gone
    // (xdotool finds no such window: exit status 1; a search that failed or timed out is not that).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (shown && std::chrono::steady_clock::now() < deadline) {
      x11.run({"xdotool", "windowactivate", "--sync", id});
      x11.run({"xdotool", "key", "Return"});
      if (test::wait_until([&] { return x11.run(find).exit_code == 1; }, std::chrono::seconds(2))) return;
    }
    std::fprintf(stderr, "the message box %s\n", shown ? "did not close" : "never showed");
    std::_Exit(1);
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
