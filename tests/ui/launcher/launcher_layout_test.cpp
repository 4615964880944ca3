// The launcher window's geometry, regions, scrolling and accessibility, measured offscreen.
#include <QAccessible>
#include <QQuickItem>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "launcher_fixture.h"
#include "ui/launcher/launcher_layout_p.h"
#include "ui/launcher/launcher_window.h"

namespace vemra::ui {
namespace {

using test::find_item;
using test::find_items;
using test::make_shown_window;
using test::settle;
using test::wait_for;
using test::window_rect;

// Fills sections_before by hand, as a running count of the sections opened by earlier rows. The
// counter goes up after the row that opens a section, so that row does not count its own caption:
// with starts {0, 3}, row 0 has 0, rows 1 to 3 have 1, and row 4 onward has 2. A start of n or
// more matches no row and has no effect.
std::shared_ptr<ResultRowModel> rows_with_sections(int n, std::vector<int> section_starts) {
  std::vector<ResultRowData> rows(static_cast<std::size_t>(n));
  int before = 0;
  for (int i = 0; i < n; ++i) {
    auto& r = rows[static_cast<std::size_t>(i)];
    r.title = "Row " + std::to_string(i);
    r.result_id = "r" + std::to_string(i);
    r.sections_before = before;
    if (std::find(section_starts.begin(), section_starts.end(), i) != section_starts.end()) {
      r.section_id = "application";
      r.section_size = 1;
      ++before;
    }
  }
  return make_model(std::move(rows));
}

// Resizes and waits until the window's bindings have seen the new size.
bool resize_to(const LauncherWindowHandle& w, int width, int height) {
  resize_launcher_window(w, width, height);
  // A floating panel stands 4 inside the window on each side, so it loses 8 in both directions;
  // with a native frame it fills the window.
  const float inset = w->get_native_frame() ? 0 : 8;
  // Compares with the size the window really took, not the one asked for. The window may clamp a
  // request (400 wide becomes 520, a huge size becomes the screen's), and waiting for the
  // requested numbers would then never succeed.
  return wait_for([&] {
    return w->layout().panel_inner_width() == static_cast<float>(w->window()->width()) - inset &&
           w->layout().panel_inner_height() == static_cast<float>(w->window()->height()) - inset;
  });
}

// The expected heights fit five rows plus a fixed 100: 5 * 50 + 100 = 350 and 5 * 60 + 100 = 400.
// A chip bar adds 36. Collapsed compact mode drops all of that for 56, plus the 8 of inset when
// the panel floats, and the chips no longer count. A typed query brings the full formula back even
// in compact mode.
TEST(LauncherGeometry, WindowHeightConstraintsFollowTheLayout) {
  struct Case {
    const char* name;
    bool native_frame;
    bool chips;
    bool compact;
    bool query_empty;
    float list_item_height;
    float minimum_height;
    float content_height;
  };
  const Case cases[] = {
      {"default", false, false, false, true, 50, 350, 350},
      {"with a chip bar", false, true, false, true, 50, 386, 386},
      {"taller rows", true, false, false, true, 60, 400, 400},
      {"compact and collapsed", false, false, true, true, 50, 64, 64},
      {"compact and collapsed with a native frame", true, true, true, true, 50, 56, 56},
      {"compact with a query", false, false, true, false, 50, 350, 350},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = make_shown_window();
    ASSERT_TRUE(w);
    w->set_native_frame(c.native_frame);
    if (c.chips) w->set_category_filters(make_model<CategoryFilterChip>({{"all", 3}}));
    w->set_compact_search(c.compact);
    w->set_query_empty(c.query_empty);
    w->set_list_item_height(c.list_item_height);
    // The layout values feed the native window's own minimum size, so the bindings are given time
    // to settle before both are compared.
    settle();
    EXPECT_FLOAT_EQ(w->layout().minimum_window_height(), c.minimum_height);
    EXPECT_FLOAT_EQ(w->get_content_height(), c.content_height);
    EXPECT_EQ(w->window()->minimumHeight(), static_cast<int>(c.minimum_height));
    EXPECT_EQ(w->window()->minimumWidth(), 520);
  }
}

// Row height 60 first gives 5 * 60 + 100 = 400 by the formula. Once 500 has been written, later
// inputs must not bring the formula back: rows of 40 with a chip bar would otherwise give 5 * 40 +
// 100 + 36 = 336.
TEST(LauncherGeometry, AWrittenWindowHeightReplacesTheFormulaForGood) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  w->set_list_item_height(60);
  EXPECT_FLOAT_EQ(w->get_window_height(), 400);
  w->set_window_height(500);
  w->set_list_item_height(40);
  w->set_category_filters(make_model<CategoryFilterChip>({{"all", 1}}));
  EXPECT_FLOAT_EQ(w->get_window_height(), 500);
  EXPECT_FLOAT_EQ(w->get_content_height(), 500);
  // Collapsing changes the content height alone. The written 500 is remembered underneath and
  // returns as soon as the window expands.
  w->set_compact_search(true);
  EXPECT_FLOAT_EQ(w->get_content_height(), 64);
  w->set_session_active(true);  // a session expands the window without touching compact_expanded
  EXPECT_FLOAT_EQ(w->get_content_height(), 500);
  EXPECT_FALSE(w->get_compact_expanded());
}

TEST(LauncherGeometry, HeaderOfTheNarrowestWindow) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  w->set_native_frame(true);
  ASSERT_TRUE(resize_to(w, 400, 350));  // below the minimum: kept at 520
  EXPECT_EQ(w->window()->width(), 520);
  QQuickItem* panel = find_item(w, "panel");
  EXPECT_EQ(window_rect(panel), QRectF(0, 0, 520, 350));
  EXPECT_DOUBLE_EQ(panel->property("radius").toDouble(), 0);
  // "设置" fits the 66-wide settings button; a wider label widens it and narrows the field.
  ASSERT_TRUE(w->select_language("zh-CN"));
  settle();
  // The field gets what is left of 520: 24 for the side margins, 52 before the field, and 78 for
  // the button's side, which is the 66-wide button plus 12 of gaps. That makes 366. The field ends
  // at 52 + 366 = 418, 8 before the button at 426, and the button ends 4 before the header's right
  // edge at 496.
  EXPECT_DOUBLE_EQ(find_item(w, "search_field")->width(), 520 - 24 - 52 - 78);
  EXPECT_DOUBLE_EQ(find_item(w, "settings_button")->x(), 520 - 24 - 70);
  EXPECT_EQ(window_rect(find_item(w, "settings_button")), QRectF(12 + 426, 8 + 4, 66, 32));
  ASSERT_TRUE(w->select_language("en"));
  settle();
  QQuickItem* label = find_item(w, "settings_label");
  // The English label's width depends on the font, so the expected width is worked out from the
  // measured label: 29 before it and 6 after it, rounded up, and at least 66. A label of up to 31
  // keeps the button at 66; one of 40 makes it 75 and takes 9 from the field.
  const double button = std::max(66.0, std::ceil(29 + label->implicitWidth() + 6));
  EXPECT_DOUBLE_EQ(find_item(w, "settings_button")->width(), button);
  EXPECT_DOUBLE_EQ(find_item(w, "search_field")->width(), 520 - 24 - 52 - 12 - button);
  EXPECT_LE(label->x() + label->implicitWidth(), button);
  EXPECT_EQ(window_rect(find_item(w, "header_icon")), QRectF(12 + 28, 16, 24, 24));
  EXPECT_EQ(window_rect(find_item(w, "search_input")).topLeft(), QPointF(12 + 52 + 6, 8));
  // The arrow's box starts at 12 - 22 + 5 = -5, so part of it lies beyond the window's left edge
  // in this state.
  EXPECT_EQ(window_rect(find_item(w, "back_arrow")), QRectF(12 - 22 + 5, 16, 12, 12));
}

// The 92 taken from the panel's height is 56 above the content, 8 between content and footer, the
// 24-high footer and 4 below it. At 600 high that leaves 500 for a floating panel and 508 with a
// native frame. A chip bar takes 36 more, 28 for itself and 8 below, which moves the content from
// 56 down to 92.
TEST(LauncherGeometry, FloatingPanelIsInsetWithABorderAndRoundCorners) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  ASSERT_TRUE(resize_to(w, 900, 600));
  QQuickItem* panel = find_item(w, "panel");
  EXPECT_EQ(window_rect(panel), QRectF(4, 4, 892, 592));
  EXPECT_DOUBLE_EQ(panel->property("radius").toDouble(), 12);
  EXPECT_FLOAT_EQ(w->layout().results_area_height(), 600 - 8 - 92);
  EXPECT_EQ(window_rect(find_item(w, "content_area")), QRectF(16, 4 + 56, 868, 500));
  w->set_native_frame(true);
  // The layout's own values are read right after the setter; the rectangles of the items further
  // down are read after settle().
  EXPECT_FLOAT_EQ(w->layout().results_area_height(), 508);
  w->set_category_filters(make_model<CategoryFilterChip>({{"all", 1}}));
  EXPECT_FLOAT_EQ(w->layout().results_area_height(), 472);
  settle();
  EXPECT_EQ(window_rect(find_item(w, "category_bar")), QRectF(12, 56, 876, 28));
  EXPECT_EQ(window_rect(find_item(w, "content_area")), QRectF(12, 92, 876, 472));
  EXPECT_EQ(window_rect(find_item(w, "footer")), QRectF(12, 92 + 472 + 8, 876, 24));
  EXPECT_EQ(window_rect(find_item(w, "header_divider")), QRectF(12, 51.5, 876, 1));
}

// The expected shares fit the preferred width over the 900 of the panel: 450 gives a half, 300 a
// third, and 0 falls back to a half. The share is then taken of the 876 of content. For a third
// that is 292: the detail panel gets 292 - 6 = 286 and the results 876 - 294 = 582. The 8 between
// those sums is the gap of 6 before the detail panel and 2 after it.
TEST(LauncherGeometry, DetailPanelSharesTheContentWidth) {
  struct Case {
    int preferred;
    double share;
  };
  for (Case c : {Case{0, 0.5}, Case{450, 0.5}, Case{300, 1.0 / 3.0}}) {
    SCOPED_TRACE(c.preferred);
    // A new window for each case, so that an open detail panel from the case before cannot disturb
    // the check of the full results width.
    auto w = make_shown_window();
    ASSERT_TRUE(w);
    w->set_native_frame(true);
    ASSERT_TRUE(resize_to(w, 900, 400));
    set_results_model(w, rows_with_sections(3, {}));
    const float content = 900 - 24;
    EXPECT_FLOAT_EQ(w->layout().results_width(), content);  // no detail: the whole width
    w->set_detail_preferred_width(c.preferred);
    w->set_detail_open(true);
    w->set_selected_index(0);
    settle();
    EXPECT_NEAR(w->layout().detail_panel_width(), content * c.share - 6, 1e-3);
    EXPECT_NEAR(w->layout().results_width(), content - (content * c.share + 2), 1e-3);
    QQuickItem* detail = find_item(w, "detail_panel");
    ASSERT_TRUE(detail->isVisible());
    EXPECT_NEAR(window_rect(detail).x(), 12 + w->layout().results_width() + 6, 1e-3);
    // At 400 high the results area is 400 - 92 = 308, so the detail panel is 302.
    EXPECT_DOUBLE_EQ(detail->height(), w->layout().results_area_height() - 6);
  }
}

TEST(LauncherGeometry, AHandEditedSizeIsKeptOnTheScreen) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  const QSize screen = w->window()->screen()->availableGeometry().size();
  // A written height becomes the content height as it is, with no upper limit. The clamp to the
  // screen is applied when the window itself is sized, so the absurd value has to be passed on to
  // the resize below.
  w->set_window_height(50000);
  w->set_window_width(100000);
  ASSERT_TRUE(resize_to(w, w->get_window_width(), static_cast<int>(w->get_content_height())));
  EXPECT_EQ(w->window()->height(), screen.height());
  EXPECT_EQ(w->window()->width(), screen.width());
  EXPECT_LE(w->window()->maximumHeight(), screen.height());
  EXPECT_LE(w->window()->maximumWidth(), screen.width());
}

TEST(LauncherRows, OnlyRowsNearTheViewportExist) {
  std::vector<std::string> log;
  auto w = make_shown_window(&log);
  ASSERT_TRUE(w);
  w->set_native_frame(true);
  ASSERT_TRUE(resize_to(w, 900, 350));
  set_results_model(w, rows_with_sections(1000, {0, 3}));
  settle();
  // Each of the two section captions adds 27 to the 1000 rows of 50, which makes 50054.
  EXPECT_FLOAT_EQ(w->layout().results_content_height(), 1000 * 50 + 27 * 2);
  EXPECT_EQ(w->layout().section_header_count(), 2);
  EXPECT_EQ(w->layout().visible_row_start(), 0);
  // The results area is 350 - 92 = 258 high. 258 / 50 = 5.16 rounds to 5, and one more row makes
  // the end 6; the end is exclusive.
  EXPECT_EQ(w->layout().visible_row_end(), static_cast<int>((350 - 92) / 50.0 + 0.5) + 1);
  // Scrolled down 500 pixels: max(0, round((500 - 54) / 50) - 2) = 7.
  QQuickItem* view = find_item(w, "results_view");
  view->setProperty("contentY", 500);
  settle();
  EXPECT_FLOAT_EQ(w->layout().results_viewport_y(), -500);
  EXPECT_EQ(w->layout().visible_row_start(), 7);
  // (258 + 500) / 50 = 15.16 rounds to 15, so the end is 16 and rows 7 to 15 exist, nine of the
  // thousand.
  EXPECT_EQ(w->layout().visible_row_end(), static_cast<int>(std::lround((258 + 500) / 50.0)) + 1);
  auto rows = find_items(w, "result_row");
  EXPECT_EQ(static_cast<int>(rows.size()), w->layout().visible_row_end() - w->layout().visible_row_start());
  // An upper bound that doesn't rest on the layout's own range. The division is between integers:
  // 312 / 50 gives 6, plus 3 is 9, exactly the number of rows expected here, so one extra row
  // would fail.
  EXPECT_LE(rows.size(), static_cast<std::size_t>((258 + 27 * 2) / 50 + 3));
  // Every row instance places itself by arithmetic.
  for (QQuickItem* row : rows) {
    const int index = row->property("row_index").toInt();
    // The rows alive here start at 7, below both captions, so each is pushed down by 54: row 7
    // stands at 54 + 350 = 404.
    EXPECT_DOUBLE_EQ(row->y(), 27 * (index >= 3 ? 2 : 1) + index * 50.0);
  }
  // The log holds earlier ranges as well, so the entry is searched for anywhere in it, and waited
  // for because the notification may come after the layout has changed.
  EXPECT_TRUE(wait_for([&] {
    return std::find(log.begin(), log.end(),
                     "visible_rows_changed:7," + std::to_string(w->layout().visible_row_end())) != log.end();
  }));
}

TEST(LauncherRows, ScrollBarThumbFollowsTheScrolledDistance) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  w->set_native_frame(true);
  w->set_animations_enabled(false);
  w->set_detail_open(false);
  ASSERT_TRUE(resize_to(w, 900, 350));
  set_results_model(w, rows_with_sections(40, {}));
  settle();
  QQuickItem* bar = find_item(w, "results_scroll_bar");
  QQuickItem* thumb = find_item(w, "results_scroll_thumb");
  ASSERT_TRUE(bar && thumb);
  ASSERT_TRUE(bar->isVisible());
  const double track = w->layout().results_area_height();  // 258
  const double content = 40 * 50;
  // The track of 258 loses 16 at each end, leaving 226 for the thumb to move in. Its length is
  // that room times the visible part of the content: 226 * 258 / 2000 = 29.154, and never less
  // than 16.
  const double length = std::max(16.0, (track - 32) * track / content);
  const double max_scroll = content - track;
  EXPECT_DOUBLE_EQ(bar->width(), 14);
  EXPECT_DOUBLE_EQ(bar->x(), w->layout().results_width() - 14);
  EXPECT_DOUBLE_EQ(bar->height(), track);
  struct Case {
    double scrolled;
    double top;
  };
  // The thumb's top runs from 16 to 258 - 16 - 29.154 = 212.846, in proportion to the distance
  // scrolled. Halfway through the 1742 of scroll it stands at 114.423.
  const Case cases[] = {{0, 16}, {max_scroll / 2, 16 + (track - 32 - length) / 2}, {max_scroll, track - 16 - length}};
  for (const Case& c : cases) {
    find_item(w, "results_view")->setProperty("contentY", c.scrolled);
    settle();
    EXPECT_DOUBLE_EQ(thumb->width(), 2) << c.scrolled;
    EXPECT_DOUBLE_EQ(thumb->x() + thumb->width(), 14 - 4) << c.scrolled;
    EXPECT_DOUBLE_EQ(thumb->height(), length) << c.scrolled;
    EXPECT_NEAR(thumb->y(), c.top, 1e-9) << c.scrolled;
  }
  // Under the pointer the thumb widens to 6, still 4 from the edge; the down arrow scrolls by 10.
  find_item(w, "results_view")->setProperty("contentY", 0);
  settle();
  // Half the track is 129, well below the thumb, which ends near 45 at the top of the list.
  // Hovering the bar anywhere is thus enough to widen the thumb.
  const QPointF on_bar = bar->mapToScene(QPointF(7, track / 2));
  QTest::mouseMove(w->window(), on_bar.toPoint());
  ASSERT_TRUE(wait_for([&] { return thumb->width() == 6; }));
  EXPECT_DOUBLE_EQ(thumb->x(), 14 - 4 - 6);
  const QPointF down = find_item(w, "results_scroll_down")->mapToScene(QPointF(4, 3));
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, down.toPoint());
  ASSERT_TRUE(wait_for([&] { return w->layout().results_viewport_y() == -10; }));
  // Dragging the thumb by its free travel scrolls to the end.
  const QPoint grab = thumb->mapToScene(QPointF(3, length / 2)).toPoint();
  QTest::mousePress(w->window(), Qt::LeftButton, Qt::NoModifier, grab);
  QTest::mouseMove(w->window(), grab + QPoint(0, static_cast<int>(track)));
  QTest::mouseRelease(w->window(), Qt::LeftButton, Qt::NoModifier, grab + QPoint(0, static_cast<int>(track)));
  ASSERT_TRUE(wait_for([&] { return w->layout().results_viewport_y() == -max_scroll; }));
  // A list that fits shows no bar.
  set_results_model(w, rows_with_sections(3, {}));
  settle();
  EXPECT_FALSE(bar->isVisible());
}

TEST(LauncherRows, ShortListsInstantiateEveryRow) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  set_results_model(w, rows_with_sections(3, {0}));
  settle();
  // The range's end is capped at the number of rows, so the extra row that the range normally
  // includes is not added for a list of three.
  EXPECT_EQ(w->layout().visible_row_end(), 3);
  EXPECT_EQ(find_items(w, "result_row").size(), 3u);
}

TEST(LauncherRows, RowMetricsFollowTheRecord) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  w->set_native_frame(true);
  // These records are filled in directly, so sections_before must agree with the captions: row 0
  // opens a section, and the two rows after it count 1.
  std::vector<ResultRowData> rows(3);
  rows[0].pinned_best_match = true;
  rows[0].glyph_name = "calculator";
  rows[0].section_id = "best_match";
  rows[1].glyph_name = "window";
  rows[1].sections_before = 1;
  rows[1].badge_text = "Window";
  rows[1].badge_width = 58;
  rows[1].favorite = true;
  rows[2].sections_before = 1;
  rows[2].favorite = true;
  set_results_model(w, make_model(rows));
  settle();
  auto items = find_items(w, "result_row");
  // Sorting by y makes the position in the list equal to the row's index, whatever order the
  // search returned.
  std::sort(items.begin(), items.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
  ASSERT_EQ(items.size(), 3u);
  const double W = w->layout().results_width();
  EXPECT_DOUBLE_EQ(items[0]->height(), 77);  // the caption adds 27
  EXPECT_DOUBLE_EQ(items[1]->y(), 27 + 50);
  EXPECT_DOUBLE_EQ(items[0]->property("icon_size").toDouble(), 28);
  // Icons are centred in the 50 of the row below any caption: (50 - 28) / 2 = 11 for the best
  // match, while 13 fits a 24-high icon. The text is centred as a block too: 18 + 16 = 34, which
  // leaves 8 above.
  EXPECT_DOUBLE_EQ(items[0]->property("icon_y").toDouble(), 11);
  EXPECT_DOUBLE_EQ(items[1]->property("icon_y").toDouble(), 13);
  EXPECT_DOUBLE_EQ(items[1]->property("title_line_height").toDouble(), 18);
  EXPECT_DOUBLE_EQ(items[1]->property("subtitle_line_height").toDouble(), 16);
  EXPECT_DOUBLE_EQ(items[1]->property("text_top").toDouble(), 8);
  EXPECT_DOUBLE_EQ(items[1]->property("text_width").toDouble(), W - 64 - 58 - 40);
  EXPECT_DOUBLE_EQ(items[2]->property("text_width").toDouble(), W - 80 - 22);
  // While the detail shows, badges hide and the text gets the wider width.
  w->set_selected_index(0);
  w->set_detail_open(true);
  settle();
  EXPECT_FALSE(items[1]->property("badge_visible").toBool());
}

TEST(LauncherRows, ScrollingTheSelectionIntoView) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  w->set_native_frame(true);
  // 250 of rows in view: below the window's minimum, so past the clamping helper.
  w->window()->resize(900, 342);
  ASSERT_TRUE(wait_for([&] { return w->layout().panel_inner_height() == 342; }));
  ASSERT_FLOAT_EQ(w->layout().results_area_height(), 250);
  set_results_model(w, rows_with_sections(20, {}));
  settle();
  ASSERT_FLOAT_EQ(w->layout().results_content_height(), 1000);
  struct Step {
    int select;
    float viewport;
  };
  // Row 5 spans 250..300: it is brought up to the bottom edge; row 0 back to the top; the
  // last row never scrolls past the end of the content.
  for (Step s : {Step{5, -50}, Step{0, 0}, Step{19, -750}, Step{18, -750}, Step{2, -100}}) {
    SCOPED_TRACE(s.select);
    w->set_selected_index(s.select);
    EXPECT_TRUE(wait_for([&] { return w->layout().results_viewport_y() == s.viewport; }));
  }
  // A row that opens a section shows its caption too.
  set_results_model(w, rows_with_sections(20, {10}));
  // Clears the selection left on row 2 before scrolling by hand, so that choosing row 10 is the
  // one thing that moves the view from 700.
  w->set_selected_index(-1);
  settle();
  find_item(w, "results_view")->setProperty("contentY", 700);
  settle();
  w->set_selected_index(10);
  // Row 10 starts at 500 with its 27-high caption and its body follows at 527. Stopping at -527
  // would show the row but cut off the caption.
  EXPECT_TRUE(wait_for([&] { return w->layout().results_viewport_y() == -500; }));
}

TEST(LauncherRegions, ConditionalRegionsComeAndGoWithTheirConditions) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  // A region is a Repeater of zero or one instance.
  auto present = [&](const char* region) {
    settle();
    QQuickItem* repeater = find_item(w, region);
    return repeater && repeater->property("count").toInt() == 1;
  };
  // The empty state: no rows, a query (or a session), results in, no detail.
  set_results_model(w, make_model<ResultRowData>());
  EXPECT_FALSE(present("empty_state_region"));
  w->set_results_ready(true);
  EXPECT_FALSE(present("empty_state_region"));  // nothing typed and no session
  w->set_search_text("zzz");
  EXPECT_TRUE(present("empty_state_region"));
  w->set_results_ready(false);
  EXPECT_FALSE(present("empty_state_region"));
  w->set_search_text("");
  w->set_session_active(true);
  w->set_results_ready(true);
  EXPECT_TRUE(present("empty_state_region"));
  w->set_detail_open(true);
  w->set_detail_from_empty_state(true);
  EXPECT_FALSE(present("empty_state_region"));
  w->set_detail_open(false);
  // An active session would expand the compact window and spoil the collapsed checks further down.
  w->set_session_active(false);

  // The error toast follows its text.
  w->set_error_text("Could not open application");
  EXPECT_TRUE(present("error_toast_region"));
  w->set_error_text("");
  EXPECT_FALSE(present("error_toast_region"));

  // Collapsed compact mode keeps only the header.
  w->set_category_filters(make_model<CategoryFilterChip>({{"all", 1}}));
  EXPECT_TRUE(present("category_bar_region"));
  EXPECT_TRUE(present("footer_region"));
  EXPECT_TRUE(present("divider_region"));
  w->set_compact_search(true);
  EXPECT_FALSE(present("category_bar_region"));
  EXPECT_FALSE(present("footer_region"));
  EXPECT_FALSE(present("divider_region"));
  EXPECT_FLOAT_EQ(w->layout().results_area_height(), 0);

  // A header slot shows its own picture only while it names no glyph.
  EXPECT_TRUE(present("header_primary_glyph_region"));
  w->set_header_glyph_primary("calculator");
  EXPECT_FALSE(present("header_primary_glyph_region"));
  w->set_header_glyph_primary("");
  EXPECT_TRUE(present("header_primary_glyph_region"));

  // The context menu exists while it is shown.
  EXPECT_FALSE(present("context_menu_region"));
  w->set_context_menu_shown(true);
  EXPECT_TRUE(present("context_menu_region"));
}

TEST(LauncherRegions, HeaderIconSlotsCrossFade) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  w->set_animations_enabled(false);
  QQuickItem* first = find_item(w, "header_first_slot");
  QQuickItem* second = find_item(w, "header_second_slot");
  struct Case {
    float swap;
    double first_size;
    double second_size;
  };
  for (Case c : {Case{0, 24, 17.28}, Case{0.5, 12, 20.64}, Case{1, 0, 24}}) {
    SCOPED_TRACE(c.swap);
    w->set_header_icon_swap(c.swap);
    settle();
    EXPECT_NEAR(first->width(), c.first_size, 1e-4);
    EXPECT_NEAR(second->height(), c.second_size, 1e-4);
    EXPECT_NEAR(first->x() + first->width() / 2, 12, 1e-4);  // both centred in the box
    EXPECT_NEAR(second->y() + second->height() / 2, 12, 1e-4);
  }
}

TEST(LauncherRegions, ContextMenuBoxPlacement) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  ASSERT_TRUE(resize_to(w, 900, 400));
  // The entries are blank because the box height depends on their number here: three rows of 32
  // and 10 around them make 106.
  w->set_context_menu_entries(make_model<ContextMenuEntryData>(std::vector<ContextMenuEntryData>(3)));
  EXPECT_FLOAT_EQ(w->layout().context_menu_box_height(), 3 * 32 + 10);
  EXPECT_FLOAT_EQ(w->layout().context_menu_box_width(), 292);
  w->set_context_menu_from_keyboard(true);
  // Opened from the keyboard, the box ignores the pointer and stands in the window's bottom right
  // corner, 12 from the right and 40 from the bottom, at 596, 254.
  EXPECT_FLOAT_EQ(w->layout().context_menu_box_x(), 900 - 12 - 292);
  EXPECT_FLOAT_EQ(w->layout().context_menu_box_y(), 400 - 40 - 106);
  w->set_context_menu_from_keyboard(false);
  QQuickItem* root = w->window()->contentItem();
  (void)root;
  // The pointer's place is written straight into the layout, with no click. From 800 the 292-wide
  // box would reach 1092 in a 900-wide window, and from 350 it would reach 456 of 400, so both
  // directions have to flip.
  w->layout().set_context_menu_x(800.0);
  w->layout().set_context_menu_y(350.0);
  EXPECT_FLOAT_EQ(w->layout().context_menu_box_x(), 800 - 292);  // flips to the left of the pointer
  EXPECT_FLOAT_EQ(w->layout().context_menu_box_y(), 350 - 106);  // and above it
}

TEST(LauncherInput, TheCaretStaysInsideTheField) {
  std::vector<std::string> log;
  auto w = make_shown_window(&log);
  ASSERT_TRUE(w);
  w->set_native_frame(true);
  ASSERT_TRUE(resize_to(w, 520, 350));
  QQuickItem* input = find_item(w, "search_input");
  const double field = find_item(w, "search_field")->width();
  // The keys go to the window, so this relies on the search input having the focus from the start.
  // Eighty wide letters are far more than the field can show.
  for (int i = 0; i < 80; ++i) QTest::keyClick(w->window(), 'w');
  settle();
  const QRectF caret = input->property("cursorRectangle").toRectF();
  // The caret's rectangle is in the text's coordinates; adding the scroll offset, which turns
  // negative as the text moves left, gives its place in the field. It stops 7 before the right
  // edge and, after Home, 6 from the left.
  EXPECT_NEAR(w->layout().search_scroll_x() + caret.x(), field - 7, 0.5);
  QTest::keyClick(w->window(), Qt::Key_Home);
  settle();
  EXPECT_NEAR(w->layout().search_scroll_x() + input->property("cursorRectangle").toRectF().x(), 6, 0.5);
}

TEST(LauncherAccessibility, RolesAndNamesOfTheRootElements) {
  auto w = make_shown_window();
  ASSERT_TRUE(w);
  w->set_detail_title("Firefox");
  w->set_search_text("fire");
  struct Case {
    const char* item;
    QAccessible::Role role;
    const char* name;  // nullptr: not checked
  };
  const Case cases[] = {
      {"search_input", QAccessible::EditableText, "fire"},
      {"search_placeholder", QAccessible::StaticText, "Search apps, files, settings, and more"},
      {"settings_label", QAccessible::StaticText, "Settings"},
      {"detail_title", QAccessible::StaticText, "Firefox"},
      {"back_arrow", QAccessible::Graphic, nullptr},
      {"settings_icon", QAccessible::Graphic, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    QQuickItem* item = find_item(w, c.item);
    ASSERT_TRUE(item);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), c.role);
    if (c.name) {
      EXPECT_EQ(a->text(QAccessible::Name).toStdString(), c.name);
    }
  }
  // Used without a null check: the loop asserted this same item's interface, and a failed ASSERT
  // would already have left the test.
  QAccessibleInterface* input = QAccessible::queryAccessibleInterface(find_item(w, "search_input"));
  EXPECT_FALSE(input->state().readOnly);
  EXPECT_FALSE(input->state().disabled);
}

}  // namespace
}  // namespace vemra::ui
