// The settings window is made the first time it is opened, not at start; a hide right after a
// show is not undone by the show's positioning step; another window taking the focus hides the
// launcher.
#include <QQuickWindow>
#include <QTest>
#include <QWindow>

#include <functional>

#include "ui/shared/event_loop.h"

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

// Each way of hiding the launcher, run before the event loop gets to the show's positioning
// step (due 10 ms after the show): the window stays hidden once that step has run.
TEST_F(HandlersTest, HideRightAfterAShowIsNotUndoneByItsPositioning) {
  state->make_settings_window = [] { return false; };
  struct Case {
    const char* name;
    std::function<void()> hide;
  };
  const Case cases[] = {
      {"second toggle", [&] { handle_platform_event(state, platform::PlatformEvent::Toggle); }},
      {"escape", [&] { window->invoke_hide_requested(); }},
      {"settings button", [&] { window->invoke_settings_requested(); }},
      {"tray settings", [&] { handle_platform_event(state, platform::PlatformEvent::OpenSettings); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(hide_launcher_window(window).ok());
    state->launcher->launcher_visible = false;
    ASSERT_TRUE(test::wait_for([&] { return !window->window()->isVisible(); }));

    handle_platform_event(state, platform::PlatformEvent::Toggle);
    ASSERT_TRUE(window->window()->isVisible());
    c.hide();
    EXPECT_FALSE(state->launcher->launcher_visible);
    // Timers of one delay fire in the order they were started: once this one ran, the
    // positioning step (started earlier, due no later) has run too.
    bool positioned = false;
    ASSERT_TRUE(start_single_shot(kShowPositionDelayMs, [&] { positioned = true; }));
    ASSERT_TRUE(test::wait_for([&] { return positioned; }));
    test::settle();
    EXPECT_FALSE(window->window()->isVisible());
    EXPECT_FALSE(state->launcher->launcher_visible);
  }
}

// Without a hide the positioning step keeps the shown window up and counted as shown.
TEST_F(HandlersTest, ShowByToggleStaysShownThroughItsPositioning) {
  ASSERT_TRUE(hide_launcher_window(window).ok());
  state->launcher->launcher_visible = false;
  handle_platform_event(state, platform::PlatformEvent::Toggle);
  bool positioned = false;
  ASSERT_TRUE(start_single_shot(kShowPositionDelayMs, [&] { positioned = true; }));
  ASSERT_TRUE(test::wait_for([&] { return positioned; }));
  EXPECT_TRUE(window->window()->isVisible());
  EXPECT_TRUE(state->launcher->launcher_visible);
}

// The platform's focus report reaches the launcher: another window that takes the focus hides
// it, unless the setting keeps it up; gaining the focus back changes nothing.
TEST_F(HandlersTest, LosingTheFocusHidesTheLauncherUnlessTheSettingKeepsIt) {
  for (bool hide : {true, false}) {
    SCOPED_TRACE(hide ? "hide on focus loss" : "keep on focus loss");
    state->launcher->hide_on_focus_loss = hide;
    window->window()->show();
    window->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window(), 30000));
    state->launcher->launcher_visible = true;
    test::settle();
    EXPECT_TRUE(state->launcher->launcher_visible);

    QWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 30000));
    EXPECT_EQ(state->launcher->launcher_visible, !hide);
    if (hide) {
      EXPECT_TRUE(test::wait_for([&] { return !window->window()->isVisible(); }));
    } else {
      test::settle();
      EXPECT_TRUE(window->window()->isVisible());
    }
  }
}

}  // namespace
}  // namespace vemra::ui
