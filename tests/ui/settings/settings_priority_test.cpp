// Result-order rows: a drag by the grip asks the window on every move, shows the drop feedback
// on the half where the row would land, and reports the drop with before or after.
#include "ui/settings/settings_window.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings_fixture.h"

namespace vemra::ui {
namespace {

using test::in_row;
using test::settle;

// Rows: 0 heading, 1..3 categories, 4 heading, 5..6 plugins, 7 reset.
struct Drag {
  SettingsWindowHandle w;
  QPoint at;
  void start(int row) {
    at = test::centre_of(in_row(w, row, "priority_grip"));
    QTest::mousePress(w->window(), Qt::LeftButton, Qt::NoModifier, at);
    step_to(at + QPoint(0, 4));
    step_to(at + QPoint(0, 12));  // past the 8 px threshold
  }
  void step_to(QPoint to) {
    const QPoint from = at;
    for (int i = 1; i <= 6; ++i) {
      at = from + (to - from) * i / 6;
      QTest::mouseMove(w->window(), at);
      QCoreApplication::processEvents();
    }
    settle();
  }
  // A point over row `row`, `fraction` of the way down.
  QPoint over(int row, double fraction) {
    QQuickItem* r = test::entry_row(w, row);
    const QPointF p = r->mapToScene(QPointF(200, r->height() * fraction));
    return p.toPoint();
  }
  void release() {
    QTest::mouseRelease(w->window(), Qt::LeftButton, Qt::NoModifier, at);
    settle();
  }
};

bool has(const SettingsWindowHandle& w, int row, const char* name) { return in_row(w, row, name) != nullptr; }

TEST(SettingsPriorityRows, DragShowsFeedbackAndReportsTheDrop) {
  std::vector<std::string> log;
  auto w = test::make_shown_settings_window(&log);
  ASSERT_TRUE(w);
  test::apply_settings_fixture(w, true, test::fixture_priority_rows());
  Drag drag{w, {}};
  drag.start(1);
  EXPECT_TRUE(has(w, 1, "priority_drag_source_tint_rect"));

  drag.step_to(drag.over(3, 0.25));
  EXPECT_TRUE(has(w, 3, "priority_drop_half_tint_rect"));
  EXPECT_EQ(in_row(w, 3, "priority_drop_half_tint_rect")->y(), 2);
  EXPECT_EQ(in_row(w, 3, "priority_drop_line_rect")->y(), 0);
  drag.step_to(drag.over(3, 0.75));
  EXPECT_EQ(in_row(w, 3, "priority_drop_half_tint_rect")->y(), 38);
  EXPECT_EQ(in_row(w, 3, "priority_drop_line_rect")->y(), 73);

  // A plugin row refuses a category: no feedback there.
  drag.step_to(drag.over(5, 0.5));
  EXPECT_FALSE(has(w, 5, "priority_drop_half_tint_rect"));
  EXPECT_FALSE(has(w, 3, "priority_drop_half_tint_rect"));
  // A heading takes no part and is never asked.
  drag.step_to(drag.over(4, 0.5));
  for (const auto& line : log) EXPECT_EQ(line.find(">\n"), std::string::npos);

  drag.step_to(drag.over(2, 0.25));
  log.clear();
  drag.release();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "priority_dropped:priority:category:application>priority:category:settings,before");
  EXPECT_FALSE(has(w, 1, "priority_drag_source_tint_rect"));
  EXPECT_FALSE(has(w, 2, "priority_drop_half_tint_rect"));
}

TEST(SettingsPriorityRows, EveryMoveAsksTheWindowAndOnlyPriorityRowsAreAsked) {
  std::vector<std::string> log;
  auto w = test::make_shown_settings_window(&log);
  ASSERT_TRUE(w);
  test::apply_settings_fixture(w, true, test::fixture_priority_rows());
  Drag drag{w, {}};
  drag.start(5);
  drag.step_to(drag.over(4, 0.5));
  drag.step_to(drag.over(6, 0.5));
  drag.release();
  std::vector<std::string> asked;
  for (const auto& line : log)
    if (line.rfind("can_drop_priority:", 0) == 0) asked.push_back(line);
  ASSERT_FALSE(asked.empty());
  for (const auto& line : asked) EXPECT_EQ(line.find(">priority:"), line.find('>')) << line;
  EXPECT_EQ(log.back(), "priority_dropped:priority:plugin:calc>priority:plugin:weather,after");
}

TEST(SettingsPriorityRows, ASmallMoveStartsNoDrag) {
  std::vector<std::string> log;
  auto w = test::make_shown_settings_window(&log);
  ASSERT_TRUE(w);
  test::apply_settings_fixture(w, true, test::fixture_priority_rows());
  const QPoint at = test::centre_of(in_row(w, 2, "priority_grip"));
  QTest::mousePress(w->window(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseMove(w->window(), at + QPoint(0, 5));
  QTest::mouseRelease(w->window(), Qt::LeftButton, Qt::NoModifier, at + QPoint(0, 5));
  settle();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(in_row(w, 2, "priority_position_label")->property("text").toString().toStdString(), "2");
}

}  // namespace
}  // namespace vemra::ui
