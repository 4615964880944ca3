// The dark and light palettes as drawn: a grab of the window with the fixture model, probed
// at known places. The PNGs are written to VEMRA_UI_SCREENSHOT_DIR for a look by eye.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "launcher_fixture.h"
#include "launcher_panels_fixture.h"
#include "ui/launcher/launcher_window.h"

namespace vemra::ui {
namespace {

using test::find_item;
using test::window_rect;

QColor blend(QColor over, QColor under) {
  const double a = over.alphaF();
  auto mix = [a](int o, int u) { return static_cast<int>(std::lround(o * a + u * (1 - a))); };
  return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

::testing::AssertionResult near_color(QColor actual, QColor expected, int tolerance = 3) {
  if (std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance &&
      std::abs(actual.blue() - expected.blue()) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual.name().toStdString() << " is not " << expected.name().toStdString();
}

struct Palette {
  bool dark;
  const char* file;
  QColor background, border, selection_under, title_text;
};

TEST(LauncherPalette, GrabbedWindowShowsThePalette) {
  const Palette palettes[] = {
      {true, "launcher-dark.png", QColor("#202024"), QColor("#3C3C44"), QColor("#202024"), QColor("#F2F2F5")},
      {false, "launcher-light.png", QColor("#F5F5F7"), QColor("#E1E1E8"), QColor("#F5F5F7"), QColor("#202025")},
  };
  for (const Palette& p : palettes) {
    SCOPED_TRACE(p.file);
    auto w = test::make_shown_window();
    ASSERT_TRUE(w);
    test::apply_fixture(w, p.dark);
    const QImage image = test::grab(w);
    ASSERT_EQ(image.size(), QSize(900, 460) * w->window()->devicePixelRatio());
    if (const char* dir = std::getenv("VEMRA_UI_SCREENSHOT_DIR")) {
      QDir().mkpath(QString::fromLocal8Bit(dir));
      image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromLatin1(p.file));
    }
    // Outside the floating panel nothing is painted: the window's own colour is transparent
    // (the offscreen backing store has no alpha channel, so the grab shows it as black).
    EXPECT_EQ(w->window()->color().alpha(), 0);
    EXPECT_FALSE(near_color(image.pixelColor(1, 230), p.background));
    // The panel's 1-pixel border at its left edge, then its fill.
    EXPECT_TRUE(near_color(image.pixelColor(4, 230), p.border));
    EXPECT_TRUE(near_color(image.pixelColor(9, 230), p.background));
    // The selected row (row 1) is the translucent accent over the panel.
    QQuickItem* selected = nullptr;
    for (QQuickItem* body : test::find_items(w, "result_row_body"))
      if (body->parentItem()->property("row_index").toInt() == 1) selected = body;
    ASSERT_TRUE(selected);
    const QRectF r = window_rect(selected);
    const QColor soft(0x00, 0x67, 0xC0, p.dark ? 0x42 : 0x28);
    EXPECT_TRUE(near_color(image.pixelColor(static_cast<int>(r.x() + 8), static_cast<int>(r.y() + 4)),
                           blend(soft, p.selection_under)));
    // An unselected row is the plain panel.
    EXPECT_TRUE(near_color(image.pixelColor(static_cast<int>(r.x() + 8), static_cast<int>(r.bottom() + 4)),
                           p.background));
    // The header divider, a line at 51.5 in the panel.
    EXPECT_TRUE(near_color(image.pixelColor(400, 4 + 51), p.border) || near_color(image.pixelColor(400, 4 + 52), p.border));
    // The calculator glyph keeps its own green display in both palettes.
    bool green = false;
    for (int y = 90; y < 125 && !green; ++y)
      for (int x = 30; x < 70 && !green; ++x) green = near_color(image.pixelColor(x, y), QColor("#9CCC65"), 10);
    EXPECT_TRUE(green);
    // Some title text is drawn in the primary text colour.
    QQuickItem* title = nullptr;
    for (QQuickItem* t : test::find_items(w, "result_row_title"))
      if (t->property("text").toString() == QStringLiteral("Files")) title = t;
    ASSERT_TRUE(title);
    const QRectF tr = window_rect(title);
    bool ink = false;
    for (int y = static_cast<int>(tr.top()); y < tr.bottom() && !ink; ++y)
      for (int x = static_cast<int>(tr.left()); x < tr.left() + 40 && !ink; ++x)
        ink = near_color(image.pixelColor(x, y), p.title_text, 24);
    EXPECT_TRUE(ink);
  }
}

void save_png(const QImage& image, const char* file) {
  if (const char* dir = std::getenv("VEMRA_UI_SCREENSHOT_DIR")) {
    QDir().mkpath(QString::fromLocal8Bit(dir));
    image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromLatin1(file));
  }
}

// The colour at the middle of the item's top band, a few pixels in.
QColor probe(const QImage& image, QQuickItem* item, double dx = 4, double dy = 3) {
  const QRectF r = window_rect(item);
  return image.pixelColor(static_cast<int>(r.x() + dx), static_cast<int>(r.y() + dy));
}

TEST(LauncherPalette, GrabbedDetailPanelAndContextMenuShowThePalette) {
  struct Case {
    bool dark;
    const char* detail_file;
    const char* menu_file;
    QColor frame, card, code_card, text_secondary;
  };
  const Case cases[] = {
      {true, "launcher-detail-dark.png", "launcher-menu-dark.png", QColor("#28282D"), QColor("#323238"), QColor("#202024"),
       QColor("#B1B1BC")},
      {false, "launcher-detail-light.png", "launcher-menu-light.png", QColor("#FFFFFF"), QColor("#EEEEF2"), QColor("#EEEEF2"),
       QColor("#686873")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail_file);
    auto w = test::make_shown_window();
    ASSERT_TRUE(w);
    test::apply_detail_fixture(w, c.dark);
    QImage image = test::grab(w);
    save_png(image, c.detail_file);
    EXPECT_TRUE(near_color(probe(image, find_item(w, "detail_panel"), 10, 10), c.frame));
    EXPECT_TRUE(near_color(probe(image, find_item(w, "detail_metric_card"), 40, 3), c.card));
    EXPECT_TRUE(near_color(probe(image, find_item(w, "detail_code_card"), 40, 3), c.code_card));
    EXPECT_TRUE(near_color(probe(image, find_item(w, "detail_table_card"), 40, 3), c.card));
    QQuickItem* button = test::find_items(w, "detail_action_button").front();
    EXPECT_TRUE(near_color(probe(image, button, 48, 2), c.card));
    // The error line keeps its red in both palettes.
    QQuickItem* error = find_item(w, "detail_error");
    ASSERT_TRUE(error);
    bool red = false;
    const QRectF er = window_rect(error);
    for (int y = static_cast<int>(er.top()); y < er.bottom() && !red; ++y)
      for (int x = static_cast<int>(er.left()) + 20; x < er.left() + 120 && !red; ++x)
        red = near_color(image.pixelColor(x, y), QColor("#D96C6C"), 30);
    EXPECT_TRUE(red);

    test::apply_menu_fixture(w, c.dark);
    image = test::grab(w);
    save_png(image, c.menu_file);
    QQuickItem* panel = find_item(w, "context_menu_panel");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(near_color(probe(image, panel, panel->width() - 6, panel->height() - 4), c.frame));
    // From the keyboard the first entry is highlighted.
    auto rows = test::find_items(w, "context_menu_entry");
    std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    EXPECT_TRUE(near_color(probe(image, rows[0], 8, 2), c.card));
    EXPECT_TRUE(near_color(probe(image, rows[1], 8, 2), c.frame));
  }
}

TEST(LauncherPalette, NativeFrameFillsTheWindowAndTheColoursAreReported) {
  auto w = test::make_shown_window();
  ASSERT_TRUE(w);
  w->set_native_frame(true);
  EXPECT_EQ(get_window_background_color(w), (Color{0x20, 0x20, 0x24, 0xFF}));
  EXPECT_EQ(get_window_border_color(w), (Color{0x3C, 0x3C, 0x44, 0xFF}));
  w->set_dark_theme(false);
  EXPECT_EQ(get_window_background_color(w), (Color{0xF5, 0xF5, 0xF7, 0xFF}));
  EXPECT_EQ(get_window_border_color(w), (Color{0xE1, 0xE1, 0xE8, 0xFF}));
  const QImage image = test::grab(w);
  EXPECT_TRUE(near_color(image.pixelColor(0, 200), QColor("#F5F5F7")));
  EXPECT_EQ(qAlpha(image.pixel(0, 200)), 255);
}

}  // namespace
}  // namespace vemra::ui
