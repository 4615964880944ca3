// Geometry of the settings window: the frame at several sizes, row heights and text placement
// by kind, editor positions from the row's right edge, and text sizes from the font size.
#include "ui/settings/settings_window.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace vemra::ui {
namespace {

using test::entry;
using test::find_item;
using test::in_row;
using test::make_shown_settings_window;
using test::settle;
using test::window_rect;

QRectF rect_of(QQuickItem* item) { return item ? window_rect(item) : QRectF(-1, -1, -1, -1); }

TEST(SettingsLayout, FrameFollowsTheWindowSizeAndEdgeToEdge) {
  struct Case {
    int width, height;
    bool edge;
    const char* name;
    QRectF expected;  // window coordinates
  };
  const std::vector<Case> cases = {
      {900, 650, true, "panel", {0, 0, 900, 650}},
      {900, 650, true, "header", {1, 1, 898, 58}},
      {900, 650, true, "header_title", {23, 1, 818, 58}},
      {900, 650, true, "close_button", {850, 13, 32, 32}},  // inside the header at (1, 1)
      {900, 650, true, "header_divider", {0, 60, 900, 1}},
      {900, 650, true, "sidebar", {0, 61, 205, 588}},
      {900, 650, true, "sidebar_divider", {205, 61, 1, 588}},
      {900, 650, true, "content", {206, 61, 693, 588}},
      {900, 650, true, "page_title", {230, 77, 645, 30}},
      {900, 650, true, "entry_list", {224, 119, 657, 492}},
      {900, 650, true, "status_line", {230, 619, 645, 20}},
      {760, 520, true, "content", {206, 61, 553, 458}},
      {760, 520, true, "entry_list", {224, 119, 517, 362}},
      {900, 650, false, "panel", {5, 5, 890, 640}},
      {900, 650, false, "window_outline", {5, 5, 890, 640}},
      {900, 650, false, "content", {211, 66, 683, 578}},
      {900, 650, false, "entry_list", {229, 124, 647, 482}},
  };
  auto w = make_shown_settings_window();
  ASSERT_TRUE(w);
  w->set_status_text("x");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                 (c.edge ? " edge to edge" : " inset"));
    w->set_edge_to_edge(c.edge);
    w->window()->resize(c.width, c.height);
    settle();
    EXPECT_EQ(rect_of(find_item(w->window(), c.name)), c.expected);
  }
}

TEST(SettingsLayout, RadiiAndOutlineFollowEdgeToEdge) {
  auto w = make_shown_settings_window();
  ASSERT_TRUE(w);
  for (bool edge : {false, true}) {
    w->set_edge_to_edge(edge);
    settle();
    EXPECT_EQ(find_item(w->window(), "panel")->property("radius").toDouble(), edge ? 0 : 12);
    EXPECT_EQ(find_item(w->window(), "header")->property("radius").toDouble(), edge ? 0 : 11);
    QQuickItem* outline = find_item(w->window(), "window_outline");
    EXPECT_EQ(QQmlProperty::read(outline, "border.width").toDouble(), edge ? 0 : 1);
    EXPECT_EQ(outline->property("radius").toDouble(), edge ? 0 : 12);
    EXPECT_EQ(w->window()->color().alpha(), edge ? 255 : 0);
  }
}

TEST(SettingsLayout, RowHeightAndTextPlacementFollowTheKind) {
  struct Case {
    const char* kind;
    double height, title_x, title_y, description_y, description_height, text_width;
  };
  // The entry list is 657 wide at 900 x 650.
  const double W = 657;
  const std::vector<Case> cases = {
      {"toggle", 76, 16, 13, 37, 33, W - 390},
      {"number", 76, 16, 13, 37, 33, W - 390},
      {"choice", 76, 16, 13, 37, 33, W - 390},
      {"text", 92, 16, 13, 37, 49, W - 390},
      {"secret", 92, 16, 13, 37, 49, W - 390},
      {"directory", 98, 16, 9, 32, 24, W - 32},
      {"directory-add", 112, 16, 9, 32, 24, W - 32},
      {"hotkey", 76, 16, 13, 37, 33, W - 390},
      {"action", 76, 16, 13, 37, 33, W - 390},
      {"priority", 76, 44, 13, 37, 33, W - 145},
      {"priority-heading", 60, 16, 9, 32, 24, W - 32},
      {"priority-reset", 64, 16, 13, 37, 21, W - 390},
      {"shortcut", 70, 16, 13, 37, 27, W - 390},
      {"shortcut-add", 70, 16, 13, 37, 27, W - 390},
      {"info", 76, 16, 13, 37, 33, W - 390},
      {"Toggle", 76, 16, 13, 37, 33, W - 390},
      {"toggle ", 76, 16, 13, 37, 33, W - 390},
  };
  auto w = make_shown_settings_window();
  ASSERT_TRUE(w);
  std::vector<SettingsEntry> rows;
  for (const Case& c : cases) rows.push_back(entry(c.kind, "k", "Title", "v", "Description"));
  w->set_entries(make_settings_entry_model(rows));
  w->window()->resize(900, 4000);  // every row on screen
  settle();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string("kind '") + c.kind + "'");
    QQuickItem* row = test::entry_row(w, static_cast<int>(i));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->height(), c.height);
    QQuickItem* title = in_row(w, static_cast<int>(i), "title_text");
    QQuickItem* description = in_row(w, static_cast<int>(i), "description_text");
    EXPECT_EQ(QPointF(title->x(), title->y()), QPointF(c.title_x, c.title_y));
    EXPECT_EQ(QPointF(description->x(), description->y()), QPointF(c.title_x, c.description_y));
    EXPECT_EQ(description->height(), c.description_height);
    EXPECT_EQ(title->width(), c.text_width);
    EXPECT_EQ(description->width(), c.text_width);
  }
  // Only exact kinds get an editor.
  EXPECT_FALSE(in_row(w, 15, "toggle_track"));
  EXPECT_FALSE(in_row(w, 16, "toggle_track"));
  EXPECT_TRUE(in_row(w, 0, "toggle_track"));
  // A heading is not a priority row.
  EXPECT_FALSE(in_row(w, 10, "priority_position_label"));
  EXPECT_FALSE(in_row(w, 10, "priority_grip")->isVisible());
  EXPECT_TRUE(in_row(w, 9, "priority_grip")->isVisible());
  // The narrowest text is 220 wide.
  w->window()->resize(760, 4000);
  settle();
  EXPECT_EQ(in_row(w, 0, "title_text")->width(), 220);
}

TEST(SettingsLayout, EditorsKeepTheirPlaceFromTheRowsRightEdge) {
  struct Case {
    int row;
    const char* name;
    QRectF expected;  // relative to the row
  };
  const double W = 657;
  std::vector<SettingsEntry> rows = test::fixture_general_rows();  // 0 toggle .. 7 secret
  for (auto& r : test::fixture_folder_rows()) rows.push_back(r);   // 9, 10 directory, 11 add
  for (auto& r : test::fixture_priority_rows()) rows.push_back(r);  // 12 heading, 13.. priority
  const std::vector<Case> cases = {
      {0, "toggle_track", {W - 66, 24, 46, 28}},
      {0, "toggle_knob", {W - 66 + 23, 27, 22, 22}},
      {1, "toggle_knob", {W - 66 + 3, 27, 22, 22}},
      {2, "number_frame", {W - 210, 22, 190, 32}},
      {2, "number_value_box", {W - 170, 22, 110, 32}},
      {2, "increment_button", {W - 52, 22, 32, 32}},
      {3, "choice_frame", {W - 210, 22, 190, 32}},
      {3, "choice_box", {W - 210, 22, 190, 32}},
      {4, "text_frame", {W - 320, 30, 300, 32}},
      {5, "hotkey_frame", {W - 320, 19, 300, 38}},
      {6, "action_button", {W - 210, 22, 190, 28}},
      {9, "directory_box", {16, 48, W - 32, 34}},
      {9, "path_frame", {16, 48, W - 32 - 198, 34}},
      {9, "browse_button", {16 + W - 32 - 192, 50, 64, 28}},
      {9, "remove_button", {16 + W - 32 - 60, 50, 60, 28}},
      {11, "directory_box", {16, 66, W - 32, 34}},
      {11, "path_frame", {16, 66, W - 32 - 136, 34}},
      {11, "browse_button", {16 + W - 32 - 130, 68, 64, 28}},
      {11, "add_button", {16 + W - 32 - 64, 68, 58, 28}},
      {13, "priority_grip", {14, 23, 26, 30}},
      {13, "priority_position_box", {W - 66, 22, 50, 32}},
      {19, "priority_reset_button", {W - 174, 16, 158, 28}},
  };
  auto w = make_shown_settings_window();
  ASSERT_TRUE(w);
  w->set_animations_enabled(false);
  w->set_entries(make_settings_entry_model(rows));
  w->window()->resize(900, 4000);
  settle();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in row " + std::to_string(c.row));
    QQuickItem* row = test::entry_row(w, c.row);
    ASSERT_TRUE(row);
    QQuickItem* item = in_row(w, c.row, c.name);
    ASSERT_TRUE(item);
    const QRectF r = rect_of(item).translated(-rect_of(row).topLeft());
    EXPECT_EQ(r, c.expected);
  }
  // Unedited folder rows have no Apply; the add row's button reads Add.
  EXPECT_FALSE(in_row(w, 9, "add_button"));
  EXPECT_FALSE(in_row(w, 11, "remove_button"));
  EXPECT_EQ(in_row(w, 11, "add_button")->property("text").toString().toStdString(), "Add");
}

TEST(SettingsLayout, TextSizesAreMultiplesOfTheFontSize) {
  struct Case {
    const char* name;
    double factor;
  };
  const std::vector<Case> cases = {
      {"header_title", 1.2857}, {"close_glyph", 1.5714}, {"page_title", 1.2143}, {"status_line", 0.7857},
      {"page_row_label", 0.9286},
  };
  auto w = make_shown_settings_window();
  ASSERT_TRUE(w);
  test::apply_settings_fixture(w, true);
  w->set_status_text("x");
  for (float size : {14.0f, 20.0f}) {
    w->set_font_size(size);
    settle();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size));
      EXPECT_EQ(QQmlProperty::read(find_item(w->window(), c.name), "font.pixelSize").toInt(),
                static_cast<int>(std::lround(size * c.factor)));
    }
    EXPECT_EQ(QQmlProperty::read(in_row(w, 0, "title_text"), "font.pixelSize").toInt(), static_cast<int>(size));
    EXPECT_EQ(QQmlProperty::read(in_row(w, 0, "description_text"), "font.pixelSize").toInt(),
              static_cast<int>(std::lround(size * 0.7857)));
  }
}

TEST(SettingsLayout, PluginPagesFoldWhileTheGroupIsClosed) {
  auto w = make_shown_settings_window();
  ASSERT_TRUE(w);
  test::apply_settings_fixture(w, true);
  auto page_rows = test::find_items(w->window(), "page_row");
  ASSERT_EQ(page_rows.size(), 9u);
  auto height_of = [&](int i) {
    for (QQuickItem* r : test::find_items(w->window(), "page_row"))
      if (QQmlProperty::read(r, "row_index").toInt() == i) return r->height();
    return -1.0;
  };
  auto y_of_pill = [&](int i) {
    for (QQuickItem* r : test::find_items(w->window(), "page_row"))
      if (QQmlProperty::read(r, "row_index").toInt() == i) return rect_of(test::find_item_below(r, "page_row_pill"));
    return QRectF();
  };
  EXPECT_EQ(height_of(6), 40);
  EXPECT_EQ(height_of(7), 0);
  EXPECT_EQ(y_of_pill(0), QRectF(10, 61 + 4, 185, 32));
  w->set_plugins_expanded(true);
  settle();
  EXPECT_EQ(height_of(7), 40);
  EXPECT_EQ(y_of_pill(7), QRectF(25, 61 + 7 * 40 + 4, 170, 32));
  // The marker sits only on the current page; the chevron only on the group row.
  EXPECT_EQ(test::find_items(w->window(), "page_row_marker_bar").size(), 1u);
  EXPECT_EQ(test::find_items(w->window(), "page_row_chevron_image").size(), 1u);
}

}  // namespace
}  // namespace vemra::ui
