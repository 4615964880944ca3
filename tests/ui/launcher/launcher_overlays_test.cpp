// The launcher's overlays and conditional panels run offscreen: the context menu, the category
// chips, the empty state, the footer and the error toast.
#include <QColor>
#include <QFont>
#include <QQuickItem>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "launcher_fixture.h"
#include "launcher_panels_fixture.h"
#include "ui/launcher/launcher_layout_p.h"
#include "ui/launcher/launcher_window.h"

namespace vemra::ui {
namespace {

using test::below;
using test::color_of;
using test::find_item;
using test::find_items;
using test::local_rect;
using test::make_shown_window;
using test::settle;
using test::text_of;
using test::wait_for;
using test::window_rect;

// The record is filled by position: picture, glyph, id, section, shortcut, second line, label.
// Most of these are plain strings, so a change in the order of the fields would still compile and
// put texts in the wrong places.
ContextMenuEntryData entry(const char* id, const char* label = "", const char* section = "common") {
  return {nullptr, "star", id, section, "", "", label};
}
// A caption is marked by the section value "section" and carries no id, so there is nothing to
// launch.
ContextMenuEntryData caption() { return {nullptr, "", "", "section", "", "", ""}; }

// Returns -2 when there is no menu, which keeps a missing menu apart from an open one with nothing
// highlighted, -1.
int highlight(const LauncherWindowHandle& w) {
  QQuickItem* menu = find_item(w, "context_menu");
  return menu ? menu->property("highlighted_index").toInt() : -2;
}

// Goes through the hidden state first, so a menu still up from an earlier step is torn down and
// the next one starts afresh. Entries and origin are set before the menu is shown, because the
// highlight it opens with depends on both.
void open_menu(const LauncherWindowHandle& w, std::vector<ContextMenuEntryData> entries, bool from_keyboard) {
  w->set_context_menu_shown(false);
  settle();
  w->set_context_menu_entries(make_model(std::move(entries)));
  w->set_context_menu_from_keyboard(from_keyboard);
  w->set_context_menu_shown(true);
  settle();
}

// Orders by each item's own x, which is relative to its parent, so the items passed in must share
// one parent.
std::vector<QQuickItem*> by_x(std::vector<QQuickItem*> items) {
  std::sort(items.begin(), items.end(), [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
  return items;
}
std::vector<QQuickItem*> by_y(std::vector<QQuickItem*> items) {
  std::sort(items.begin(), items.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
  return items;
}

// In the leading list the caption is 0 and the entries 1 to 3. Down from 3 wraps to 0, finds the
// caption and goes on to 1; Up from 1 meets the same caption and wraps to 3. With one entry both
// keys come back to it. When nothing can be chosen, the highlight stays at -1 whatever the key.
TEST(LauncherContextMenu, TheHighlightStartsOnTheFirstChoosableRowAndWrapsPastOneCaption) {
  std::vector<std::string> log;
  auto w = make_shown_window(&log);
  ASSERT_TRUE(w);
  struct Step {
    int key;
    int highlight;
  };
  struct Case {
    const char* name;
    std::vector<ContextMenuEntryData> entries;
    bool from_keyboard;
    int start;
    std::vector<Step> steps;
  };
  const std::vector<ContextMenuEntryData> leading = {caption(), entry("a"), entry("b"), entry("c")};
  const Case cases[] = {
      {"from the keyboard, past a leading caption", leading, true, 1,
       {{Qt::Key_Down, 2}, {Qt::Key_Down, 3}, {Qt::Key_Down, 1}, {Qt::Key_Up, 3}, {Qt::Key_Home, 1}, {Qt::Key_End, 3}}},
      {"from the pointer nothing is highlighted", leading, false, -1, {{Qt::Key_Down, 1}}},
      {"up from nothing goes to the last row", leading, false, -1, {{Qt::Key_Up, 3}}},
      {"a caption and one entry", {caption(), entry("a")}, true, 1, {{Qt::Key_Home, 1}, {Qt::Key_Up, 1}, {Qt::Key_Down, 1}}},
      {"only a caption", {caption()}, true, -1, {{Qt::Key_Home, -1}}},
      {"a trailing caption", {entry("a"), entry("b"), caption()}, true, 0, {{Qt::Key_End, 1}, {Qt::Key_Down, 0}}},
      {"no entries", {}, true, -1, {{Qt::Key_Down, -1}, {Qt::Key_Up, -1}, {Qt::Key_End, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_menu(w, c.entries, c.from_keyboard);
    EXPECT_EQ(highlight(w), c.start);
    // The steps of a case build on one another: each key starts from the highlight the key before
    // it left.
    for (const Step& s : c.steps) {
      QTest::keyClick(w->window(), static_cast<Qt::Key>(s.key));
      EXPECT_EQ(highlight(w), s.highlight) << s.key;
    }
  }
  // Return chooses the highlighted entry, never a caption or nothing; Escape dismisses once.
  log.clear();
  // Opened as if from the pointer, so nothing is highlighted and the first Return has nothing to
  // choose. End then moves to index 2, launch:2.
  open_menu(w, {caption(), entry("copy-path"), entry("launch:2")}, false);
  QTest::keyClick(w->window(), Qt::Key_Return);
  EXPECT_TRUE(log.empty());
  QTest::keyClick(w->window(), Qt::Key_End);
  QTest::keyClick(w->window(), Qt::Key_Return);
  QTest::keyClick(w->window(), Qt::Key_Escape);
  // In this log a chosen entry reads launch_requested with its id, while a dismissal reads
  // context_menu_entry_chosen with no id. Escape still gets its answer after Return, so choosing
  // an entry does not by itself take the menu down here.
  EXPECT_EQ(log, (std::vector<std::string>{"launch_requested:launch:2", "context_menu_entry_chosen"}));
  // An empty menu is a 40-high panel.
  open_menu(w, {}, true);
  // The usual sum of 32 for each entry plus 10 would leave just 10 here, so an empty menu has a
  // height of its own.
  EXPECT_FLOAT_EQ(w->layout().context_menu_box_height(), 40);
  // New entries while open: a fresh highlight.
  open_menu(w, leading, true);
  QTest::keyClick(w->window(), Qt::Key_Down);
  // Replaces the entries without going through open_menu, so the menu stays shown. The highlight
  // stood at 2, which the new list of two doesn't have; since the menu was opened from the
  // keyboard, it starts again at 0.
  w->set_context_menu_entries(make_model(std::vector<ContextMenuEntryData>{entry("x"), entry("y")}));
  settle();
  EXPECT_EQ(highlight(w), 0);
}

TEST(LauncherContextMenu, EntriesShowTheirTextsAndAnswerThePointer) {
  std::vector<std::string> log;
  auto w = make_shown_window(&log);
  ASSERT_TRUE(w);
  w->set_font_family("DejaVu Sans");
  // Chinese is chosen so that the built-in ids show whether their text comes from the
  // translations: add-favorite and copy-url must not show the labels given in their records, while
  // the plugin's entry must keep its own.
  w->select_language("zh-CN");
  std::vector<ContextMenuEntryData> entries = {
      {nullptr, "star", "add-favorite", "common", "Ctrl+D", "", "ignored"},
      {nullptr, "", "plugin-action:3", "plugin", "", "Second line", "Plugin action"},
      caption(),
      {nullptr, "folder-open", "copy-url", "common", "", "", "Copy"},
  };
  w->set_context_menu_width(260);
  open_menu(w, entries, true);
  auto rows = by_y(find_items(w, "context_menu_entry"));
  ASSERT_EQ(rows.size(), 4u);
  const double box = w->layout().context_menu_box_width();
  // Rows start 4 inside the box and follow one another every 32 with no gap; each is 10 narrower
  // than the box.
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(local_rect(rows[i]), QRectF(4, 4 + 32.0 * static_cast<double>(i), box - 10, 32)) << i;
  struct Case {
    std::size_t row;
    const char* text;
    QRectF label;
    int pixel_size;
  };
  const Case cases[] = {
      {0, "添加到收藏", QRectF(36, 0, box - 172, 32), 13},     // a built-in id, beside a shortcut
      {1, "Plugin action", QRectF(36, 2, box - 60, 16), 13},  // its own label, above a second line
      {2, "其他启动入口", QRectF(36, 0, box - 60, 32), 11},     // the caption
      {3, "复制网址", QRectF(36, 0, box - 60, 32), 13},
  };
  for (const Case& c : cases) {
    QQuickItem* label = below(rows[c.row], "context_menu_entry_label");
    EXPECT_EQ(text_of(label), c.text);
    EXPECT_EQ(local_rect(label), c.label) << c.text;
    EXPECT_EQ(label->property("font").value<QFont>().pixelSize(), c.pixel_size) << c.text;
  }
  QQuickItem* shortcut = below(rows[0], "context_menu_entry_shortcut");
  EXPECT_TRUE(shortcut->isVisible());
  EXPECT_EQ(local_rect(shortcut), QRectF(box - 130, 0, 108, 32));
  EXPECT_EQ(text_of(shortcut), "Ctrl+D");
  QQuickItem* second = below(rows[1], "context_menu_entry_secondary");
  EXPECT_TRUE(second->isVisible());
  EXPECT_EQ(local_rect(second), QRectF(36, 17, box - 60, 12));
  // The second line's item exists in every row checked here and is merely hidden when empty,
  // unlike the picture slot below, which isn't created beside a glyph.
  EXPECT_FALSE(below(rows[0], "context_menu_entry_secondary")->isVisible());
  // A glyph wins over a picture; without a glyph the picture slot holds the icon.
  EXPECT_TRUE(below(rows[0], "context_menu_entry_glyph")->isVisible());
  EXPECT_FALSE(below(rows[0], "context_menu_entry_image"));
  EXPECT_TRUE(below(rows[1], "context_menu_entry_image"));
  // The highlighted row and the caption: the caption keeps the panel's colour.
  EXPECT_EQ(color_of(rows[0]), QColor("#323238"));
  EXPECT_EQ(color_of(rows[2]), QColor("#28282D"));
  EXPECT_EQ(color_of(rows[3]), QColor("#28282D"));

  auto centre = [&](QQuickItem* item) { return window_rect(item).center().toPoint(); };
  log.clear();
  QTest::mouseClick(w->window(), Qt::LeftButton, {}, centre(rows[2]));  // a caption takes no click
  EXPECT_TRUE(log.empty());
  QTest::mousePress(w->window(), Qt::LeftButton, {}, centre(rows[1]));
  EXPECT_TRUE(log.empty());  // chosen on the release
  QTest::mouseRelease(w->window(), Qt::LeftButton, {}, centre(rows[1]));
  EXPECT_EQ(log, (std::vector<std::string>{"launch_requested:plugin-action:3"}));
  log.clear();
  // A right click dismisses the menu rather than choosing an entry, over an entry as well as over
  // a caption, so the two clicks leave two dismissals and no launch.
  QTest::mousePress(w->window(), Qt::RightButton, {}, centre(rows[3]));
  QTest::mouseRelease(w->window(), Qt::RightButton, {}, centre(rows[3]));
  QTest::mousePress(w->window(), Qt::RightButton, {}, centre(rows[2]));  // through the caption to the panel
  QTest::mouseRelease(w->window(), Qt::RightButton, {}, centre(rows[2]));
  EXPECT_EQ(log, (std::vector<std::string>{"context_menu_entry_chosen", "context_menu_entry_chosen"}));
  log.clear();
  const QRectF panel = window_rect(find_item(w, "context_menu_panel"));
  // 2 in from the left is outside the rows, which start at 4, yet still on the panel. Such a click
  // neither chooses nor dismisses.
  QTest::mouseClick(w->window(), Qt::LeftButton, {}, QPoint(static_cast<int>(panel.x()) + 2, static_cast<int>(panel.bottom()) - 2));
  EXPECT_TRUE(log.empty());  // the panel's free space
  QTest::mouseClick(w->window(), Qt::LeftButton, {}, QPoint(20, 20));  // beside the menu
  EXPECT_EQ(log, (std::vector<std::string>{"context_menu_entry_chosen"}));
}

TEST(LauncherContextMenu, ALongMenuScrollsToKeepTheHighlightInView) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  std::vector<ContextMenuEntryData> entries;
  for (int i = 0; i < 30; ++i) entries.push_back(entry(("launch:" + std::to_string(i)).c_str(), "Entry"));
  w->window()->resize(900, 350);
  // Thirty entries would need 30 * 32 + 10 = 970, far more than the window's 350, so the box is
  // cut to 342 and its list has to scroll.
  open_menu(w, entries, true);
  const double box_height = w->layout().context_menu_box_height();
  EXPECT_DOUBLE_EQ(box_height, 350 - 8);  // cut to the window less its margins
  QQuickItem* list = find_item(w, "context_menu_list");
  ASSERT_TRUE(list);
  for (int i = 0; i < 14; ++i) QTest::keyClick(w->window(), Qt::Key_Down);
  ASSERT_EQ(highlight(w), 14);
  // Row 14 ends at 4 + 448 + 32 = 484. The list is 2 lower than the box, 340, so it must scroll by
  // 484 - 340 = 144, just enough to bring the row's bottom edge into view.
  const double bottom = 4 + 32 * 14 + 32;
  EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), bottom - (box_height - 2));
  // Back at the first row: its top meets the list's top.
  QTest::keyClick(w->window(), Qt::Key_Home);
  // The result is 4 and not 0: the list goes back just as far as the row needs, and the margin
  // above the first row stays out of view.
  EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), 4);
  // The wheel beside the menu moves nothing.
  QWheelEvent wheel(QPointF(20, 20), QPointF(20, 20), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w->window(), &wheel);
  // Being accepted means that the open menu takes the event, so it doesn't travel on to whatever
  // lies behind.
  EXPECT_TRUE(wheel.isAccepted());
}

// The menu's scroll bar is the results list's: shown only while the entries overflow the list,
// its arrows step the list by 10.
TEST(LauncherContextMenu, ItsScrollBarShowsOnlyForALongMenuAndStepsTheList) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  w->window()->resize(900, 350);
  std::vector<ContextMenuEntryData> entries;
  for (int i = 0; i < 30; ++i) entries.push_back(entry(("launch:" + std::to_string(i)).c_str(), "Entry"));
  // Opened as if from the pointer, so no highlight pulls the list along and the arrow alone
  // accounts for the 10.
  open_menu(w, entries, false);
  QQuickItem* list = find_item(w, "context_menu_list");
  QQuickItem* bar = find_item(w, "context_menu_scroll_bar");
  ASSERT_TRUE(list && bar);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_DOUBLE_EQ(window_rect(bar).right(), window_rect(list).right());
  const double before = list->property("contentY").toDouble();
  // Moves the pointer onto the bar before clicking, as a user would. The arrow's position is then
  // mapped to the window, since mouse events take window coordinates.
  QTest::mouseMove(w->window(), bar->mapToScene(QPointF(7, bar->height() / 2)).toPoint());
  const QPointF down = find_item(w, "context_menu_scroll_down")->mapToScene(QPointF(4, 3));
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, down.toPoint());
  EXPECT_TRUE(wait_for([&] { return list->property("contentY").toDouble() == before + 10; }));

  open_menu(w, {entry("copy-path"), entry("copy-title")}, false);
  // Looked up again, because reopening the menu builds new items and the earlier pointer must no
  // longer be used. Two entries need 2 * 32 + 10 = 74 and fit with ease.
  QQuickItem* short_bar = find_item(w, "context_menu_scroll_bar");
  ASSERT_TRUE(short_bar);
  EXPECT_FALSE(short_bar->isVisible());
}

TEST(LauncherCategoryBar, ChipsShowTheirKindAndCountAndTheChosenOne) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  w->set_font_family("DejaVu Sans");
  // The kind best_match has no chip name of its own and falls under "Other". A count of 0 is still
  // shown.
  w->set_category_filters(make_model<CategoryFilterChip>({{"all", 12}, {"application", 3}, {"website", 3}, {"best_match", 0}}));
  w->set_category_filter("website");
  // The chosen kind and its index are separate properties and are set to agree: website is at
  // index 2.
  w->set_category_filter_index(2);
  settle();
  auto chips = by_x(find_items(w, "category_chip"));
  ASSERT_EQ(chips.size(), 4u);
  const char* labels[] = {"All  12", "Application  3", "Website  3", "Other  0"};
  for (std::size_t i = 0; i < chips.size(); ++i) {
    // Chips are 98 wide and 4 apart, which gives steps of 102; the pill behind the chosen chip
    // therefore stands at 2 * 102 = 204.
    EXPECT_EQ(local_rect(chips[i]), QRectF(102.0 * static_cast<double>(i), 0, 98, 28)) << i;
    QQuickItem* label = below(chips[i], "category_chip_label");
    EXPECT_EQ(text_of(label), labels[i]);
    EXPECT_EQ(local_rect(label), QRectF(6, 0, 86, 28));
    EXPECT_EQ(label->property("font").value<QFont>().weight(), i == 2 ? 600 : 400) << i;
  }
  EXPECT_EQ(find_item(w, "category_pill")->x(), 204);
  QQuickItem* chosen = below(chips[2], "category_chip_face");
  QQuickItem* other = below(chips[1], "category_chip_face");
  // The border is a grouped property of the QML rectangle, so it is read as an object first and
  // its width and colour from there.
  EXPECT_EQ(chosen->property("border").value<QObject*>()->property("width").toInt(), 0);
  EXPECT_EQ(other->property("border").value<QObject*>()->property("width").toInt(), 1);
  EXPECT_EQ(other->property("border").value<QObject*>()->property("color").value<QColor>(), QColor("#3C3C44"));
  // With the focus in the bar the chosen chip gets its 2-pixel ring.
  QTest::keyClick(w->window(), Qt::Key_Tab);
  ASSERT_TRUE(w->layout().category_bar_focused());
  EXPECT_EQ(chosen->property("border").value<QObject*>()->property("width").toInt(), 2);
  EXPECT_EQ(chosen->property("border").value<QObject*>()->property("color").value<QColor>(), QColor("#9492DC"));
  w->set_dark_theme(false);
  EXPECT_EQ(chosen->property("border").value<QObject*>()->property("color").value<QColor>(), QColor("#6260A8"));
  // Hovering another chip fills it; the chosen one stays as it is.
  QTest::mouseMove(w->window(), window_rect(chips[1]).center().toPoint());
  settle();
  EXPECT_EQ(color_of(other), QColor("#EEEEF2"));
  QTest::mouseMove(w->window(), window_rect(chips[2]).center().toPoint());
  settle();
  // The chosen chip's own face stays fully transparent even under the pointer, where any other
  // chip would get the hover fill.
  EXPECT_EQ(color_of(chosen).alpha(), 0);
  // Chinese names.
  w->select_language("zh-CN");
  EXPECT_EQ(text_of(below(chips[0], "category_chip_label")), "全部  12");
}

TEST(LauncherCategoryBar, ChoosingAChipScrollsItIntoViewAndTheWheelScrollsTheStrip) {
  std::vector<std::string> log;
  auto w = make_shown_window(&log);
  ASSERT_TRUE(w);
  std::vector<CategoryFilterChip> chips;
  const char* kinds[] = {"all", "application", "game", "website", "calculator", "control_panel",
                         "settings", "document", "bookmark", "window", "command", "other"};
  for (const char* k : kinds) chips.push_back({k, 1});
  w->set_category_filters(make_model(chips));
  w->set_category_filter("all");
  // The results logic moves the chosen index in its handler.
  w->on_category_filter_chosen([&](const std::string& kind) {
    log.push_back("category_filter_chosen:" + kind);
    for (int i = 0; i < 12; ++i)
      if (kind == kinds[i]) w->set_category_filter_index(i);
  });
  resize_launcher_window(w, 700, 400);
  // 700 less the floating panel's 8. The strip shows 692 - 24 = 668 of its width at a time.
  ASSERT_TRUE(wait_for([&] { return w->layout().panel_inner_width() == 692; }));
  settle();
  QQuickItem* bar = find_item(w, "category_bar");
  ASSERT_TRUE(bar);
  const double visible = 692 - 24;
  // The chips stand 4 apart; one grows for a label wider than 98 ("Control Panel  1").
  const std::vector<QQuickItem*> strip = by_x(find_items(w, "category_chip"));
  ASSERT_EQ(strip.size(), 12u);
  const double end = strip.back()->x() + strip.back()->width();
  // A lower bound, because the wider chip depends on the font: twelve chips of 98 with eleven
  // steps of 102 end at 1220, and the later checks use the measured end instead.
  EXPECT_GE(end, 11 * 102 + 98);
  EXPECT_DOUBLE_EQ(bar->property("strip_width").toDouble(), end + 4);
  QTest::keyClick(w->window(), Qt::Key_Tab);
  QTest::keyClick(w->window(), Qt::Key_End);
  EXPECT_EQ(log.back(), "category_filter_chosen:other");
  // Aligns the last chip's right edge with the view's: for an end at 1220 that would be 668 - 1220
  // = -552. The 4 that strip_width adds after the last chip stays out of view.
  EXPECT_DOUBLE_EQ(bar->property("viewport_x").toDouble(), visible - end);
  QTest::keyClick(w->window(), Qt::Key_Right);  // past the end: the end chip again, no move
  EXPECT_EQ(log.back(), "category_filter_chosen:other");
  EXPECT_DOUBLE_EQ(bar->property("viewport_x").toDouble(), visible - end);
  QTest::keyClick(w->window(), Qt::Key_Home);
  EXPECT_DOUBLE_EQ(bar->property("viewport_x").toDouble(), 0);
  // Return chooses the chip at the chosen index again and hands the focus back.
  w->set_category_filter_index(3);
  QTest::keyClick(w->window(), Qt::Key_Return);
  EXPECT_EQ(log.back(), "category_filter_chosen:website");
  EXPECT_FALSE(w->layout().category_bar_focused());
  // The wheel: a vertical turn moves the strip sideways, never past either end, and the
  // step that cannot move is left to others.
  QQuickItem* chip = by_x(find_items(w, "category_chip"))[0];
  const QPointF at = window_rect(chip).center();
  // Sends one wheel event at a fixed point and returns the strip's offset afterwards. The point
  // stays put while the chips move beneath it.
  auto turn = [&](int dy) {
    QWheelEvent wheel(at, at, QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w->window(), &wheel);
    settle();
    return bar->property("viewport_x").toDouble();
  };
  w->set_category_filter_index(0);
  // A full notch of 120 moves the strip by 60.
  EXPECT_DOUBLE_EQ(turn(-120), -60);
  for (int i = 0; i < 20; ++i) turn(-120);
  // The wheel can go 4 further than choosing the last chip does, since its limit is the whole
  // strip_width, trailing gap included.
  EXPECT_DOUBLE_EQ(bar->property("viewport_x").toDouble(), visible - (end + 4));
  QVariant moved;
  // The strip already stands at its far end, so a further step of 60 moves nothing and returns
  // false. The sign is the reverse of the wheel's: positive goes on towards the end.
  QMetaObject::invokeMethod(bar, "wheel_strip", Q_RETURN_ARG(QVariant, moved), Q_ARG(QVariant, 0.0), Q_ARG(QVariant, 60.0));
  EXPECT_EQ(moved, QVariant(false));
  // Back the other way (the pointer may rest in the gap between two chips, which takes no wheel).
  for (int i = 0; i < 30; ++i)
    QMetaObject::invokeMethod(bar, "wheel_strip", Q_RETURN_ARG(QVariant, moved), Q_ARG(QVariant, 0.0), Q_ARG(QVariant, -60.0));
  EXPECT_EQ(moved, QVariant(false));
  EXPECT_DOUBLE_EQ(bar->property("viewport_x").toDouble(), 0);
  settle();
  // A click chooses the chip and gives the focus to the search input.
  QTest::mouseClick(w->window(), Qt::LeftButton, {}, window_rect(by_x(find_items(w, "category_chip"))[1]).center().toPoint());
  EXPECT_EQ(log.back(), "category_filter_chosen:application");
  EXPECT_TRUE(find_item(w, "search_input")->hasActiveFocus());
}

TEST(LauncherEmptyState, PictureTitleAndHintFollowTheAnswer) {
  std::vector<std::string> log;
  auto w = make_shown_window(&log);
  ASSERT_TRUE(w);
  set_results_model(w, make_model<ResultRowData>());
  w->set_search_text("zzz");
  w->set_results_ready(true);
  settle();
  QQuickItem* box = find_item(w, "empty_state_box");
  ASSERT_TRUE(box);
  const double area = w->layout().results_area_height();
  const double inner = w->layout().panel_inner_width();
  // Centres the 160-high box in the results area, with 0 as the least y. Its width is the panel's
  // less 24, and the title loses another 24 on each side of that.
  EXPECT_EQ(local_rect(box), QRectF(0, std::max(0.0, (area - 160) / 2), inner - 24, 160));
  QQuickItem* title = find_item(w, "empty_state_title");
  EXPECT_EQ(local_rect(title), QRectF(24, 52, inner - 72, 40));
  EXPECT_EQ(text_of(title), "No results");
  EXPECT_FALSE(find_item(w, "empty_state_hint"));
  // No glyph and no picture: the 36-pixel magnifier, 4 down.
  QQuickItem* icon = find_item(w, "empty_state_icon");
  ASSERT_TRUE(icon);
  EXPECT_EQ(QRectF(window_rect(icon).topLeft() - window_rect(box).topLeft(), icon->size()),
            QRectF((inner - 24 - 36) / 2, 4, 36, 36));
  // Without a title a click does nothing.
  QTest::mouseClick(w->window(), Qt::LeftButton, {}, window_rect(box).center().toPoint());
  // The log was not cleared after the setup, so the test looks for this one event instead of
  // expecting an empty log.
  EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& e) { return e == "empty_state_clicked"; }));
  struct Case {
    const char* glyph;
    bool image;
    const char* present;
  };
  // A glyph comes before a picture, and the magnifier stands in when neither is set. Exactly one
  // of the three items may exist at a time, so the loop below checks the absent ones as well.
  const Case cases[] = {{"star", true, "empty_state_glyph"}, {"", true, "empty_state_image"}, {"", false, "empty_state_icon"}};
  auto picture = test::solid_image(64, 32, Qt::blue);
  for (const Case& c : cases) {
    w->set_empty_state_glyph(c.glyph);
    w->set_empty_state_image(c.image ? picture : nullptr);
    settle();
    for (const char* name : {"empty_state_glyph", "empty_state_image", "empty_state_icon"})
      EXPECT_EQ(find_item(w, name) != nullptr, std::string(name) == c.present) << c.present << " " << name;
  }
  w->set_empty_state_glyph("star");
  settle();
  EXPECT_EQ(find_item(w, "empty_state_glyph")->size(), QSizeF(44, 44));
  w->set_empty_state_title("Search the web for zzz");
  w->set_empty_state_hint("Press Enter to open your browser");
  settle();
  EXPECT_EQ(text_of(title), "Search the web for zzz");
  QQuickItem* hint = find_item(w, "empty_state_hint");
  ASSERT_TRUE(hint);
  // Subtracting the box's corner gives a position relative to the box, however deeply the item is
  // nested. The title ends at 52 + 40 = 92, so the hint starts 6 below it and ends at 156, inside
  // the 160.
  EXPECT_EQ(QRectF(window_rect(hint).topLeft() - window_rect(box).topLeft(), hint->size()),
            QRectF(24, 98, inner - 72, 58));
  // 1 is Text.WordWrap, so a long hint breaks between words.
  EXPECT_EQ(hint->property("wrapMode").toInt(), 1);
  log.clear();
  QTest::mouseClick(w->window(), Qt::LeftButton, {}, window_rect(box).center().toPoint());
  EXPECT_EQ(log, (std::vector<std::string>{"empty_state_clicked"}));
  // A results area lower than the box pins it to the top.
  w->set_list_item_height(20);
  resize_launcher_window(w, 900, 200);
  ASSERT_TRUE(wait_for([&] { return w->layout().results_area_height() < 160; }));
  EXPECT_DOUBLE_EQ(find_item(w, "empty_state_box")->y(), 0);
}

TEST(LauncherFooter, StatusOrKeyHintsForTheState) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  struct Case {
    bool searching, loading_more, chips_focused, actions, session;
    const char* status;
    const char* hints;
  };
  // A status replaces the hints, and loading more wins over searching when both are set. Among the
  // hints, focus in the chips wins over the rest: that line mentions neither the context menu nor
  // Back, although actions and a session are both on.
  const Case cases[] = {
      {false, false, false, false, false, nullptr, "↑ ↓  Navigate     Tab Filter     Enter  Open     Esc  Hide"},
      {false, false, false, false, true, nullptr, "↑ ↓  Navigate     Tab Filter     Enter  Open     Esc  Back"},
      {false, false, false, true, false, nullptr, "↑ ↓  Navigate     Tab Filter     Enter  Open     Ctrl+M  Context     Esc  Hide"},
      {false, false, false, true, true, nullptr, "↑ ↓  Navigate     Tab Filter     Enter  Open     Ctrl+M  Context     Esc  Back"},
      {false, false, true, true, true, nullptr, "← → Filter     ↑ ↓ Results     Home/End First/Last     Enter/Space/Esc Search"},
      {true, false, false, false, false, "Searching...", nullptr},
      {true, true, false, false, false, "Loading more...", nullptr},
      {false, true, false, false, true, "Loading more...", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status ? c.status : c.hints);
    // All five flags are written for every case, so none is carried over from the case before.
    w->set_searching(c.searching);
    w->set_loading_more(c.loading_more);
    w->layout().set_category_bar_focused(c.chips_focused);
    w->set_current_row_has_actions(c.actions);
    w->set_session_active(c.session);
    settle();
    QQuickItem* status = find_item(w, "footer_status_text");
    QQuickItem* hints = find_item(w, "footer_key_hints");
    // The unused text must not exist at all, rather than be merely hidden.
    ASSERT_EQ(status != nullptr, c.status != nullptr);
    ASSERT_EQ(hints != nullptr, c.hints != nullptr);
    if (status) {
      EXPECT_EQ(text_of(status), c.status);
    }
    if (hints) {
      EXPECT_EQ(text_of(hints), c.hints);
    }
  }
  // The last case left loading_more on, which would win over the searching text checked below.
  w->set_searching(true);
  w->set_loading_more(false);
  w->set_accent_color(Color{0x12, 0x34, 0x56, 0xFF});
  settle();
  const double inner = w->layout().panel_inner_width();
  QQuickItem* footer = find_item(w, "footer");
  QQuickItem* dot = find_item(w, "footer_status_dot");
  QQuickItem* status = find_item(w, "footer_status_text");
  EXPECT_EQ(color_of(dot), QColor("#123456"));
  // The dot is centred on the text's line: 8.5 + 3 = 11.5 and 0.5 + 11 = 11.5. The text starts at
  // 20, after the dot, and ends 8 before the footer's right edge.
  EXPECT_EQ(QRectF(window_rect(dot).topLeft() - window_rect(footer).topLeft(), dot->size()), QRectF(8, 8.5, 6, 6));
  EXPECT_EQ(QRectF(window_rect(status).topLeft() - window_rect(footer).topLeft(), status->size()),
            QRectF(20, 0.5, inner - 52, 22));
  EXPECT_EQ(local_rect(find_item(w, "footer_divider")), QRectF(0, 0, inner - 24, 1));
  w->select_language("zh-CN");
  EXPECT_EQ(text_of(status), "正在搜索...");
  // Clears every flag that could put a status or another set of hints in the footer. The status
  // item goes away with this, so its pointer isn't used again and the hints are looked up anew.
  w->set_searching(false);
  w->set_session_active(false);
  w->layout().set_category_bar_focused(false);
  w->set_current_row_has_actions(false);
  w->set_dark_theme(false);
  settle();
  QQuickItem* hints = find_item(w, "footer_key_hints");
  EXPECT_EQ(text_of(hints), "↑ ↓  导航     Tab 过滤     Enter  打开     Esc  隐藏");
  EXPECT_EQ(color_of(hints), QColor("#777780"));
  EXPECT_EQ(hints->property("horizontalAlignment").toInt(), static_cast<int>(Qt::AlignHCenter));
  EXPECT_EQ(color_of(find_item(w, "footer_divider")), QColor("#E1E1E8"));
}

TEST(LauncherErrorToast, TheMessageSitsNearTheBottomOnOneLine) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  resize_launcher_window(w, 900, 600);
  ASSERT_TRUE(wait_for([&] { return w->window()->height() == 600; }));
  w->set_error_text("x");
  settle();
  QQuickItem* box = find_item(w, "error_toast");
  QQuickItem* message = find_item(w, "error_toast_message");
  ASSERT_TRUE(box && message);
  // 18 in from both sides of the 900-wide window leaves 864, and 562 + 26 = 588 leaves 12 below.
  // The message has a margin of 8 at each end: 864 - 16 = 848.
  EXPECT_EQ(window_rect(box), QRectF(18, 562, 864, 26));
  EXPECT_EQ(local_rect(message), QRectF(8, 0, 900 - 52, 26));
  EXPECT_EQ(text_of(message), "Could not open application: x");
  EXPECT_EQ(color_of(message), QColor("#D96C6C"));
  EXPECT_EQ(color_of(box), QColor("#3B2525"));
  w->set_dark_theme(false);
  EXPECT_EQ(color_of(box), QColor("#FFF0F0"));
  w->select_language("zh-CN");
  EXPECT_EQ(text_of(message), "无法打开应用: x");
  // 400 wide letters cannot fit in 848 pixels, so the text has to be cut short; the line count
  // shows that it didn't wrap instead.
  w->set_error_text(std::string(400, 'w'));
  settle();
  EXPECT_TRUE(message->property("truncated").toBool());
  EXPECT_EQ(message->property("lineCount").toInt(), 1);
  // It does not depend on the compact state.
  w->set_compact_search(true);
  settle();
  EXPECT_TRUE(find_item(w, "error_toast"));
}

}  // namespace
}  // namespace vemra::ui
