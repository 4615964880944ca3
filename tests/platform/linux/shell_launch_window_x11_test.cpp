#include "platform/linux/shell_launch_window_x11.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/shell_launch.h"
#include "support/x11_session.h"

namespace vemra::platform {
namespace {

ActivationRequest window_result(std::int64_t window, std::uint32_t pid) {
  ActivationRequest r;
  r.actions = {{ActionKind::SwitchWindow, {window, pid}}};
  r.launch = {"https://never.example", "", std::nullopt};
  return r;
}

TEST(ShellLaunchWindowX11, SwitchesToAnOpenWindowAndNoticesChanges) {
  test::X11Session x11(test::X11SessionOptions{.window_manager = true});
  const auto pid = x11.spawn({"xterm", "-T", "vemra-switch-target"});
  const auto found = x11.run({"xdotool", "search", "--sync", "--name", "vemra-switch-target"});
  ASSERT_EQ(found.exit_code, 0);
  const auto window = std::stoll(found.out.substr(0, found.out.find('\n')));
  // Another window in front first, so that the switch has something to do.
  x11.spawn({"xterm", "-T", "vemra-other"});
  ASSERT_TRUE(x11.wait_until_succeeds({"xdotool", "search", "--name", "vemra-other"}));

  // The client list may trail the window's mapping a little.
  linux_desktop::X11WindowControl control;
  for (int i = 0; i < 200 && !control.window_exists(window); ++i) usleep(50 * 1000);
  ASSERT_TRUE(control.window_exists(window));
  ASSERT_EQ(control.window_process_id(window), static_cast<std::uint32_t>(pid));

  EXPECT_EQ(activate_search_result(window_result(window, pid + 1), nullptr).error().message(),
            "window target changed; search again");
  const auto s = activate_search_result(window_result(window, pid), nullptr);
  ASSERT_TRUE(s.ok()) << s.error().chain();
  const auto active = x11.run({"xdotool", "getactivewindow"});
  EXPECT_EQ(std::stoll(active.out), window);

  x11.stop(pid);
  for (int i = 0; i < 200 && control.window_exists(window); ++i) usleep(50 * 1000);
  EXPECT_EQ(activate_search_result(window_result(window, pid), nullptr).error().message(),
            "window is no longer available");
}

}  // namespace
}  // namespace vemra::platform
