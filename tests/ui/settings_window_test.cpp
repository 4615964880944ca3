// The settings window run offscreen: it opens with fixture rows and reports what is clicked.
#include "ui/settings_window.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings_fixture.h"

namespace vemra::ui {
namespace {

using test::apply_settings_fixture;
using test::click;
using test::find_item;
using test::in_row;
using test::make_shown_settings_window;
using test::settle;

// Makes the window directly, because make_shown_settings_window shows it, turns on edge to edge
// and follows the dark mode, which would hide the defaults checked here.
TEST(SettingsWindow, OpensHiddenWithItsDefaults) {
  test::ensure_offscreen_app();
  auto created = new_settings_window();
  ASSERT_TRUE(created.ok()) << created.error().chain();
  auto w = std::move(created).value();
  EXPECT_FALSE(w->window()->isVisible());
  EXPECT_EQ(w->window()->title().toStdString(), "Vemra Settings");
  EXPECT_TRUE(w->window()->flags() & Qt::FramelessWindowHint);
  EXPECT_EQ(w->get_current_page_id(), "general");
  EXPECT_EQ(w->get_current_page_title(), "General");
  EXPECT_TRUE(w->get_dark_mode());
  // The outer parentheses keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ(w->get_accent_color(), (Color{0x00, 0x67, 0xC0, 0xFF}));
  EXPECT_TRUE(w->get_animations_enabled());
  EXPECT_EQ(w->get_font_family(), "");
  EXPECT_EQ(w->get_font_size(), 14.0f);
  EXPECT_FALSE(w->get_edge_to_edge());
  EXPECT_FALSE(w->get_plugins_expanded());
  EXPECT_EQ(w->get_status_text(), "");
  EXPECT_EQ(w->window()->minimumSize(), QSize(760, 520));
  EXPECT_EQ(w->window()->size(), QSize(900, 650));
}

TEST(SettingsWindow, ShowsTheFixtureRowsAndReportsAToggleClick) {
  std::vector<std::string> log;
  auto w = make_shown_settings_window(&log);
  ASSERT_TRUE(w);
  apply_settings_fixture(w, true);
  // Stops the test if the row is missing; the assertion inside click() would leave only click().
  ASSERT_TRUE(in_row(w, 0, "toggle_track"));
  click(w, in_row(w, 0, "toggle_click_area"));
  click(w, in_row(w, 1, "toggle_click_area"));
  // The whole log is compared, so an extra callback or another order fails too. Row 0 starts as
  // "true" and reports false; row 1 starts as "false" and reports true.
  EXPECT_EQ(log, (std::vector<std::string>{"setting_changed:launch_at_login=false",
                                            "setting_changed:show_tray_icon=true"}));
}

}  // namespace
}  // namespace vemra::ui
