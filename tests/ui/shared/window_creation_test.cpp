/*
 * Tests the work around making a launcher window: computing and saving its size, retrying after a
 * failed creation, the icon image, and tasks handed to the event loop. Creation failures are
 * injected as callables that count their calls. Saving is checked with a real window and the
 * config folder redirected to a temporary directory.
 */
#include "ui/launcher/launcher_window_creation.h"
#include "ui/shared/window_creation.h"

#include <QImage>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <fstream>

#include "core/config/config_file.h"
#include "launcher_fixture.h"
#include "support/temp_dir.h"

namespace vemra::ui {
namespace {

TEST(WindowCreation, SavedSizeIsLogicalRoundedAndKeepsTheExpandedHeight) {
  struct Case {
    double width, height, scale, expanded;
    std::uint32_t saved_width, saved_height;
  };
  // Sizes are divided by the scale and rounded: 1000 / 1.5 gives 667 and 1001 / 2 = 500.5 gives
  // 501. A height of 60 is saved as the expanded 550, but 350 is kept although it is also below
  // 550. A negative width becomes 0.
  for (const Case& c : {Case{1000, 900, 1.5, 550, 667, 600}, Case{1001, 800, 2.0, 550, 501, 400},
                        Case{900, 60, 1.0, 550, 900, 550}, Case{900, 350, 1.0, 550, 900, 350},
                        Case{-5, 500, 1.0, 550, 0, 500}}) {
    EXPECT_EQ(saved_window_size(c.width, c.height, c.scale, c.expanded),
              std::make_pair(c.saved_width, c.saved_height))
        << c.width << "x" << c.height;
  }
}

TEST(WindowCreation, FallsBackToSoftwareOnceWhenTheWindowCannotBeMade) {
  test::ensure_offscreen_app();
  int attempts = 0;
  // Fails on the first call and makes a real window on the second, so a count of 2 shows exactly
  // one retry.
  auto failing_first = [&attempts]() -> Result<LauncherWindowHandle> {
    if (++attempts == 1) return Error("no device");
    return new_launcher_window();
  };
  auto window = create_launcher_window(kRendererGpu, failing_first);
  ASSERT_TRUE(window) << window.error().chain();
  EXPECT_EQ(attempts, 2);

  attempts = 0;
  auto always_failing = [&attempts]() -> Result<LauncherWindowHandle> {
    ++attempts;
    return Error("no device");
  };
  // Starting from the software renderer there is nothing left to fall back to, so the callable
  // runs once and its failure is returned.
  EXPECT_FALSE(create_launcher_window(kRendererSoftware, always_failing));
  EXPECT_EQ(attempts, 1);
  EXPECT_FALSE(create_backend_for_renderer("no-such-renderer"));
  ASSERT_TRUE(create_backend_for_renderer(kRendererSoftware));
}

TEST(WindowCreation, ApplicationIconIs700Square) {
  test::ensure_offscreen_app();
  const QImage icon = application_icon_image();
  EXPECT_EQ(icon.width(), 700);
  EXPECT_EQ(icon.height(), 700);
}

TEST(WindowCreation, SaveWindowSizeWritesTheSizeAndLeavesABrokenFileAlone) {
  test::ensure_offscreen_app();
  test::TempDir home;
  // Both variables are set before the first save, so that saving and loading use the temporary
  // folder and not the user's own configuration.
  test::ScopedEnv portable("VEMRA_PORTABLE_DIR", nullptr);
  test::ScopedEnv config_home("XDG_CONFIG_HOME", home.path().c_str());
  auto window = new_launcher_window();
  ASSERT_TRUE(window);
  (*window)->window()->resize(800, 600);
  save_window_size(**window);
  auto saved = load_config();
  ASSERT_TRUE(saved) << saved.error().chain();
  EXPECT_EQ(saved->window_width, 800u);
  EXPECT_EQ(saved->window_height, 600u);

  // Text that does not parse must survive the save unchanged, so a user's damaged file is not
  // replaced by defaults.
  std::ofstream(config_file_path(), std::ios::trunc) << "{ not json";
  save_window_size(**window);
  EXPECT_EQ(test::read_file(config_file_path()), "{ not json");
}

TEST(WindowCreation, DelayedTaskRunsOnlyOnTheEventLoopThread) {
  test::ensure_offscreen_app();
  // Holds what the scheduling call returned, not whether the task ran. It starts true so that only
  // a real refusal makes it false.
  bool ran_elsewhere = true;
  std::thread([&] { ran_elsewhere = schedule_delayed_ui_task([] {}); }).join();
  EXPECT_FALSE(ran_elsewhere);
  bool ran = false;
  // The task refers to the local `ran`, so the test has to wait for it before returning.
  ASSERT_TRUE(schedule_delayed_ui_task([&] { ran = true; }));
  EXPECT_TRUE(test::wait_for([&] { return ran; }));
}

}  // namespace
}  // namespace vemra::ui
