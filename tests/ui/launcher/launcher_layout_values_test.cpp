// The geometry's arithmetic at its edges, where a binding would divide by zero or meet a list
// too long to show.
#include "ui/launcher/launcher_layout_p.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vemra::ui {
namespace {

TEST(LauncherLayoutValues, DegenerateInputsGiveSaneRows) {
  struct Case {
    const char* name;
    double list_item_height;
    int model_rows;
    double viewport_y;
    int end, count;
  };
  const Case cases[] = {
      {"rows of no height show every row from the top", 0, 5, 0, 5, 5},
      {"a list too long to show is empty", 50, kMaxShownRows + 1, 0, 0, 0},
      {"the longest list shows its first rows", 50, kMaxShownRows, 0, 6, 6},
      {"scrolled past any range shows nothing", 50, 10, -1e300, 10, 0},
  };
  for (const Case& c : cases) {
    LayoutInputs in;
    in.width = 900;
    in.height = 350;
    in.list_item_height = c.list_item_height;
    in.model_rows = c.model_rows;
    in.results_viewport_y = c.viewport_y;
    const LayoutValues v = compute_launcher_layout(in);
    EXPECT_EQ(v.visible_row_end, c.end) << c.name;
    EXPECT_EQ(v.visible_row_count, c.count) << c.name;
    EXPECT_GE(v.visible_row_start, 0) << c.name;
  }
}

}  // namespace
}  // namespace vemra::ui
