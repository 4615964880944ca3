// The launcher's error box, from the real launcher program on a private display.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "support/temp_dir.h"
#include "support/wait.h"
#include "support/x11_session.h"
#include "updates/run_process.h"

namespace vemra::launcher {
namespace {

using test::ScopedEnv;

// A launcher without its package fails at once: the failure goes to the error stream and into
// a box captioned "Vemra", which holds the launcher until the user closes it.
TEST(LauncherErrorBox, AFailureIsShownInABoxUntilTheUserClosesIt) {
  // Declared first so that it goes last: a box left open ends with the display.
  std::future<test::ProcessEnd> launcher;
  test::X11Session x11(test::X11SessionOptions{.window_manager = true});
  ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
  test::TempDir dir;
  launcher = std::async(std::launch::async, [&dir] {
    return test::run_process({VEMRA_LAUNCHER_STUB}, dir / "launcher.err");
  });
  const auto found = x11.run_until_succeeds({"xdotool", "search", "--onlyvisible", "--name", "^Vemra$"},
                                            std::chrono::seconds(60));
  ASSERT_EQ(found.exit_code, 0) << "no box captioned Vemra";
  const std::string id = found.out.substr(0, found.out.find('\n'));
  // The box is still open: the launcher waits for it.
  EXPECT_EQ(launcher.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // A key that arrives before the box has the focus is lost: press until the launcher ends.
  EXPECT_TRUE(test::wait_until(
      [&] {
        x11.run({"xdotool", "windowactivate", "--sync", id});
        x11.run({"xdotool", "key", "Return"});
        return launcher.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
      },
      std::chrono::seconds(60)));
  const test::ProcessEnd end = launcher.get();
  EXPECT_EQ(end.code, 1);
  EXPECT_NE(end.err.find("Vemra: Cannot read the Vemra package: "), std::string::npos) << end.err;
}

}  // namespace
}  // namespace vemra::launcher
