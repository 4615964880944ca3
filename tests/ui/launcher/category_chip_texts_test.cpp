// The category chips at the launcher's default size, on the real window offscreen, in both
// languages: every chip shows its whole label and count, and a chip that grows for a long label
// keeps the others beside it, 4 pixels apart.
#include <QFont>
#include <QFontInfo>
#include <QQuickItem>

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
using test::find_item;
using test::find_items;
using test::local_rect;
using test::settle;
using test::text_of;

std::vector<QQuickItem*> chips_in_order(const LauncherWindowHandle& w) {
  std::vector<QQuickItem*> chips = find_items(w, "category_chip");
  std::sort(chips.begin(), chips.end(), [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
  return chips;
}

TEST(LauncherCategoryChips, EveryKindShowsItsWholeLabelAndCountInEitherLanguage) {
  auto w = test::make_shown_window();
  ASSERT_TRUE(w);
  // The face the program shows under X11 (the desktop's "Sans Serif" through fontconfig).
  w->set_font_family(QFontInfo(QFont(QStringLiteral("Sans Serif"))).family().toStdString());
  // Every kind the bar names, and one it does not, with counts as wide as a long list gives.
  w->set_category_filters(make_model<CategoryFilterChip>(
      {{"all", 256}, {"application", 255}, {"game", 10000}, {"website", 10000}, {"calculator", 10000},
       {"control_panel", 10000}, {"settings", 10000}, {"document", 10000}, {"bookmark", 10000},
       {"window", 10000}, {"command", 10000}, {"best_match", 10000}}));
  resize_launcher_window(w, 720, 550);
  ASSERT_TRUE(test::wait_for([&] { return w->layout().panel_inner_width() == 712; }));
  for (const std::string language : {"", "zh-CN"}) {
    // The chosen chip's label is bold, so each chip is looked at chosen and not.
    for (const int chosen : {0, 1}) {
      SCOPED_TRACE(language + " chip " + std::to_string(chosen) + " chosen");
      ASSERT_TRUE(w->select_language(language));
      w->set_category_filter(chosen == 0 ? "all" : "application");
      w->set_category_filter_index(chosen);
      settle();
      const std::vector<QQuickItem*> chips = chips_in_order(w);
      ASSERT_EQ(chips.size(), 12u);
      for (std::size_t i = 0; i < chips.size(); ++i) {
        QQuickItem* label = below(chips[i], "category_chip_label");
        ASSERT_TRUE(label);
        EXPECT_FALSE(test::cut_short(*label)) << text_of(label);
        EXPECT_GE(chips[i]->width(), 98) << text_of(label);
        EXPECT_DOUBLE_EQ(label->width(), chips[i]->width() - 12) << text_of(label);
        if (i > 0) {
          EXPECT_DOUBLE_EQ(chips[i]->x(), chips[i - 1]->x() + chips[i - 1]->width() + 4) << text_of(label);
        }
      }
      EXPECT_EQ(text_of(below(chips[1], "category_chip_label")), language.empty() ? "Application  255" : "应用  255");
      // The pill stands under the chosen chip, as wide as it.
      EXPECT_EQ(local_rect(find_item(w, "category_pill")), local_rect(chips[static_cast<std::size_t>(chosen)]));
      QQuickItem* bar = find_item(w, "category_bar");
      ASSERT_TRUE(bar);
      EXPECT_DOUBLE_EQ(bar->property("strip_width").toDouble(), chips.back()->x() + chips.back()->width() + 4);
    }
  }
}

}  // namespace
}  // namespace vemra::ui
