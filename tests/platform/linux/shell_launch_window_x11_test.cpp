#include "platform/linux/shell_launch_window_x11_p.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/linux/window_x11.h"
#include "platform/shell_launch.h"
#include "support/wait.h"
#include "support/x11_session.h"

namespace vemra::platform {
namespace {

using namespace std::chrono_literals;

ActivationRequest window_result(std::int64_t window, std::uint32_t pid) {
  ActivationRequest r;
  r.actions = {{ActionKind::SwitchWindow, {window, pid}}};
  r.launch = {"https://never.example", "", std::nullopt};
  return r;
}

struct Terminal {
  pid_t pid = -1;
  std::int64_t window = 0;
};

// An xterm with the title, once the window manager lists it.
Terminal open_terminal(test::X11Session& x11, const std::string& title) {
  Terminal t;
  t.pid = x11.spawn({"xterm", "-T", title});
  const auto found = x11.run_until_succeeds({"xdotool", "search", "--name", title}, 60s);
  if (found.exit_code != 0) return t;
  const auto window = std::stoll(found.out.substr(0, found.out.find('\n')));
  linux_desktop::X11WindowControl control;
  if (test::wait_until([&] { return control.window_exists(window); })) t.window = window;
  return t;
}

TEST(ShellLaunchWindowX11, SwitchesToAnOpenWindowEveryTimeAndNoticesChanges) {
  test::X11Session x11(test::X11SessionOptions{.window_manager = true});
  const auto target = open_terminal(x11, "vemra-switch-target");
  ASSERT_NE(target.window, 0);
  // Another window in front first, so that the switch has something to do; the window manager
  // focuses it as it maps, which must be over before the switch.
  const auto other = open_terminal(x11, "vemra-other");
  ASSERT_NE(other.window, 0);
  ASSERT_TRUE(linux_desktop::wait_for_active_window(static_cast<std::uint64_t>(other.window), 20s));
  linux_desktop::X11WindowControl control;
  ASSERT_EQ(control.window_process_id(target.window), static_cast<std::uint32_t>(target.pid));

  EXPECT_EQ(activate_search_result(window_result(target.window, target.pid + 1), nullptr).error().message(),
            "window target changed; search again");
  // Back and forth: every request must reach the window manager, however busy the machine.
  for (int i = 0; i < 50; ++i) {
    const auto& to = i % 2 == 0 ? target : other;
    const auto s = activate_search_result(window_result(to.window, to.pid), nullptr);
    ASSERT_TRUE(s.ok()) << "switch " << i << ": " << s.error().chain();
    ASSERT_EQ(linux_desktop::active_window_id(), static_cast<std::uint64_t>(to.window)) << "switch " << i;
  }

  x11.stop(target.pid);
  ASSERT_TRUE(test::wait_until([&] { return !control.window_exists(target.window); }));
  EXPECT_EQ(activate_search_result(window_result(target.window, target.pid), nullptr).error().message(),
            "window is no longer available");
}

}  // namespace
}  // namespace vemra::platform
