// Colours of the settings window in the dark and light sets, probed on grabbed pictures of the
// real window, and the built-in texts in both languages.
#include "ui/settings/settings_window.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QQmlProperty>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace vemra::ui {
namespace {

using test::find_item;
using test::in_row;
using test::settle;

QColor pixel(const QImage& image, QPoint p) { return image.pixelColor(p); }

std::string name(const QColor& c) { return c.name(QColor::HexRgb).toUpper().toStdString(); }

TEST(SettingsPalette, DarkAndLightWindowsShowTheirColourSets) {
  struct Probe {
    const char* what;
    QPoint at;
    const char* dark;
    const char* light;
  };
  // At 900 x 650, edge to edge, with the general fixture page.
  const std::vector<Probe> probes = {
      {"header card", {400, 30}, "#28282D", "#FFFFFF"},
      {"sidebar card", {100, 600}, "#28282D", "#FFFFFF"},
      {"content card", {500, 112}, "#28282D", "#FFFFFF"},
      {"selected page pill", {150, 81}, "#323238", "#EEEEF2"},
      {"page marker", {11, 81}, "#0067C0", "#0067C0"},
      {"toggle track on", {822, 157}, "#0067C0", "#0067C0"},
      {"toggle track off", {850, 233}, "#555555", "#C8CBD1"},
      {"toggle knob", {849, 157}, "#FFFFFF", "#FFFFFF"},
      {"number value box", {730, 300}, "#323238", "#EEEEF2"},
      {"text field", {830, 478}, "#202024", "#FFFFFF"},
  };
  const char* dir = std::getenv("VEMRA_UI_SCREENSHOT_DIR");
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    auto w = test::make_shown_settings_window();
    ASSERT_TRUE(w);
    w->set_animations_enabled(false);
    test::apply_settings_fixture(w, dark);
    const QImage image = test::grab(w->window());
    ASSERT_EQ(image.size(), QSize(900, 650));
    if (dir) {
      QDir().mkpath(QString::fromUtf8(dir));
      image.save(QString::fromUtf8(dir) + (dark ? "/settings-dark.png" : "/settings-light.png"));
    }
    for (const Probe& p : probes) {
      SCOPED_TRACE(p.what);
      EXPECT_EQ(name(pixel(image, p.at)), dark ? p.dark : p.light);
    }
    // The dividers are the border colour at 72 % over the cards.
    const QColor divider = pixel(image, {300, 60});
    EXPECT_NE(name(divider), dark ? "#28282D" : "#FFFFFF");
    EXPECT_EQ(w->get_window_background_color(), dark ? (Color{0x20, 0x20, 0x24, 255}) : (Color{0xF5, 0xF5, 0xF7, 255}));
    EXPECT_EQ(w->get_window_border_color(), dark ? (Color{0x3C, 0x3C, 0x44, 255}) : (Color{0xE1, 0xE1, 0xE8, 255}));
    EXPECT_EQ(w->get_color_scheme(), dark ? ColorScheme::dark : ColorScheme::light);
  }
}

TEST(SettingsPalette, InsetWindowIsSeeThroughAroundItsRoundedPanel) {
  auto w = test::make_shown_settings_window();
  ASSERT_TRUE(w);
  test::apply_settings_fixture(w, true);
  w->set_edge_to_edge(false);
  const QImage image = test::grab(w->window());
  // The margin is the window's colour, which is transparent; the software grab flattens it.
  EXPECT_EQ(w->window()->color().alpha(), 0);
  EXPECT_EQ(name(pixel(image, {5, 300})), "#3C3C44");     // the outline
  EXPECT_EQ(name(pixel(image, {100, 600})), "#28282D");  // the sidebar inside it
  EXPECT_NE(name(pixel(image, {6, 6})), "#28282D");      // the rounded corner cuts the panel
}

TEST(SettingsPalette, AccentAndSchemeFollowTheirProperties) {
  auto w = test::make_shown_settings_window();
  ASSERT_TRUE(w);
  w->set_animations_enabled(false);
  test::apply_settings_fixture(w, true);
  w->set_accent_color(Color{0xC0, 0x30, 0x60, 255});
  settle();
  EXPECT_EQ(in_row(w, 0, "toggle_track")->property("color").value<QColor>(), QColor("#C03060"));
  EXPECT_EQ(in_row(w, 6, "row_button_label")->property("color").value<QColor>(), QColor("#C03060"));
  EXPECT_EQ(find_item(w->window(), "page_row_marker_bar")->property("color").value<QColor>(), QColor("#C03060"));
  // The standard widgets' palette follows the scheme, which follows dark_mode.
  QQuickItem* box = in_row(w, 3, "choice_box");
  const QColor dark_button = QQmlProperty::read(box, "palette.button").value<QColor>();
  w->set_dark_mode(false);
  settle();
  EXPECT_EQ(w->get_color_scheme(), ColorScheme::light);
  EXPECT_NE(QQmlProperty::read(box, "palette.button").value<QColor>(), dark_button);
  EXPECT_EQ(in_row(w, 3, "choice_frame")->property("color").value<QColor>(), QColor("#EEEEF2"));
}

TEST(SettingsTexts, BuiltInTextsFollowTheSelectedLanguage) {
  struct Case {
    const char* element;
    int row;  // -1: in the window
    const char* english;
    const char* chinese;
  };
  std::vector<SettingsEntry> rows = test::fixture_folder_rows();       // 0, 1, 2 add
  for (auto& r : test::fixture_priority_rows()) rows.push_back(r);  // 3 .. 10 reset
  for (auto& r : test::fixture_shortcut_rows()) rows.push_back(r);  // 11 .. 14 add
  const std::vector<Case> cases = {
      {"header_title", -1, "Settings", "设置"},
      {"browse_button", 0, "Browse", "浏览"},
      {"remove_button", 0, "Remove", "移除"},
      {"add_button", 2, "Add", "添加"},
      {"priority_reset_button", 10, "Reset", "重置"},
      {"shortcut_toggle_button", 11, "Edit", "编辑"},
      {"shortcut_remove_button", 11, "Remove", "移除"},
      {"shortcut_toggle_button", 14, "Add", "添加"},
  };
  auto w = test::make_shown_settings_window();
  ASSERT_TRUE(w);
  test::apply_settings_fixture(w, true, rows);
  w->window()->resize(900, 2000);
  settle();
  auto text_of = [&](const Case& c) {
    QQuickItem* item = c.row < 0 ? find_item(w->window(), c.element) : in_row(w, c.row, c.element);
    return item ? item->property("text").toString().toStdString() : std::string("<missing>");
  };
  for (const char* language : {"", "en", "zh-CN", "en"}) {
    ASSERT_TRUE(w->select_language(language));
    EXPECT_EQ(w->get_language(), language);
    settle();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.element) + " in '" + language + "'");
      EXPECT_EQ(text_of(c), std::string(language) == "zh-CN" ? c.chinese : c.english);
    }
  }
  EXPECT_FALSE(w->select_language("de"));
  EXPECT_EQ(w->get_language(), "en");

  // The open form's captions, options and hint, and the doubled braces shown single.
  test::click(w, in_row(w, 14, "shortcut_toggle_button"));
  ASSERT_TRUE(w->select_language("zh-CN"));
  settle();
  EXPECT_EQ(in_row(w, 14, "shortcut_toggle_button")->property("text").toString().toStdString(), "取消");
  EXPECT_EQ(test::find_item_below(in_row(w, 14, "shortcut_template_field"), "field_caption")
                ->property("text").toString().toStdString(),
            "网址模板（包含 {query}）");
  EXPECT_EQ(in_row(w, 14, "mode_hint")->property("text").toString().toStdString(), "按 Enter 直接执行当前输入。");
  EXPECT_EQ(in_row(w, 14, "type_box")->property("displayText").toString().toStdString(), "网址");
  EXPECT_EQ(in_row(w, 14, "save_button")->property("text").toString().toStdString(), "保存");
}

}  // namespace
}  // namespace vemra::ui
