// The settings window is made the first time it is opened, not at start.
#include <QQuickWindow>

#include "ui/settings/settings_window.h"
#include "ui/shared/settings_link.h"
#include "launcher_handlers_fixture.h"

namespace vemra::ui {
namespace {

using test_fixture::HandlersTest;

// Stands in for the settings controller: opening shows the window.
class ShowingLink final : public SettingsLink {
 public:
  explicit ShowingLink(SettingsWindowHandle window) : window_(std::move(window)) {}
  void open() const override { (void)present_settings_window(window_); }
  void config_reloaded(const Config&) const override {}
  void fonts_ready() const override {}

 private:
  SettingsWindowHandle window_;
};

TEST_F(HandlersTest, SettingsWindowIsMadeOnFirstOpenAndThenReused) {
  int made = 0;
  SettingsWindowHandle kept;
  state->make_settings_window = [&] {
    ++made;
    auto settings = new_settings_window();
    if (!settings) return false;
    kept = std::move(settings).value();
    state->settings = kept;
    state->settings_controller = std::make_shared<ShowingLink>(kept);
    return true;
  };
  test::settle();
  EXPECT_EQ(made, 0);

  // Both ways in: the launcher's settings button and the tray's "Settings".
  window->invoke_settings_requested();
  ASSERT_EQ(made, 1);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(test::wait_for([&] { return kept->window()->isVisible(); }));
  ASSERT_TRUE(hide_settings_window(kept).ok());
  handle_platform_event(state, platform::PlatformEvent::OpenSettings);
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(test::wait_for([&] { return kept->window()->isVisible(); }));
}

TEST_F(HandlersTest, SettingsWindowThatCannotBeMadeIsTriedAgainOnTheNextOpen) {
  int made = 0;
  state->make_settings_window = [&] {
    ++made;
    return false;
  };
  window->invoke_settings_requested();
  handle_platform_event(state, platform::PlatformEvent::OpenSettings);
  EXPECT_EQ(made, 2);
  EXPECT_FALSE(state->settings_controller);
}

}  // namespace
}  // namespace vemra::ui
