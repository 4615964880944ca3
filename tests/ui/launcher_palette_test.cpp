// The dark and light palettes as drawn: a grab of the window with the fixture model, probed
// at known places. The PNGs are written to VEMRA_UI_SCREENSHOT_DIR for a look by eye.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "launcher_fixture.h"
#include "ui/launcher_window.h"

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
