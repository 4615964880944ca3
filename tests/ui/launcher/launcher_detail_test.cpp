// The detail panel run offscreen: block rows, every block kind, and the action buttons.
#include <QColor>
#include <QFont>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "launcher_fixture.h"
#include "launcher_panels_fixture.h"
#include "ui/launcher/launcher_layout_p.h"
#include "ui/launcher/launcher_window.h"

namespace vemra::ui {
namespace {

using test::below;
using test::color_of;
using test::detail_block;
using test::find_item;
using test::find_items;
using test::local_rect;
using test::make_shown_window;
using test::settle;
using test::text_of;
using test::wait_for;
using test::window_rect;

// A shown window with row 0 selected and its detail open over the given blocks.
LauncherWindowHandle detail_window(std::vector<DetailBlockRowData> blocks, std::vector<std::string>* log = nullptr) {
  auto w = make_shown_window(log);
  if (!w) return w;
  w->set_font_family("DejaVu Sans");
  std::vector<ResultRowData> rows(2);
  rows[0].title = "One";
  rows[1].title = "Two";
  set_results_model(w, make_model(std::move(rows)));
  w->set_selected_index(0);
  w->window()->resize(900, 600);
  set_detail_blocks_model(w, make_model(std::move(blocks)));
  w->set_detail_open(true);
  settle();
  return w;
}

void show_blocks(const LauncherWindowHandle& w, std::vector<DetailBlockRowData> blocks) {
  set_detail_blocks_model(w, make_model(std::move(blocks)));
  settle();
}

std::vector<QQuickItem*> block_rows(const LauncherWindowHandle& w) {
  auto rows = find_items(w, "detail_block_row");
  std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) {
    return a->property("block_index").toInt() < b->property("block_index").toInt();
  });
  return rows;
}

TEST(LauncherDetailBlocks, RowsStackByTheirEstimatedHeights) {
  auto w = detail_window({detail_block("text", 26, "a"), detail_block("metric", 48, "b"),
                          detail_block("separator", 1, ""), detail_block("text", 0, "")});
  ASSERT_TRUE(w);
  auto rows = block_rows(w);
  ASSERT_EQ(rows.size(), 4u);
  const double width = w->layout().detail_panel_width() - 56;
  const double ys[] = {8, 40, 94, 101};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_DOUBLE_EQ(rows[i]->x(), 8);
    EXPECT_DOUBLE_EQ(rows[i]->y(), ys[i]) << i;
    EXPECT_NEAR(rows[i]->width(), width, 1e-3);
  }
  EXPECT_DOUBLE_EQ(rows[3]->height(), 0);  // a zero estimate gives a zero-high row
}

TEST(LauncherDetailBlocks, TheKindPicksTheChildExactly) {
  struct Case {
    const char* kind;
    std::vector<std::string> present;
  };
  const Case cases[] = {
      {"text", {"detail_text_line"}},
      {"text-copyable", {"detail_selectable_text_line"}},
      {"markdown", {"detail_markdown_line"}},
      {"markdown-copyable", {"detail_selectable_markdown_line"}},
      {"metric", {"detail_metric_card"}},
      {"icon", {"detail_icon_picture", "detail_icon_glyph"}},
      {"image", {"detail_image_card"}},
      {"code", {"detail_code_card"}},
      {"table", {"detail_table_card"}},
      {"link", {"detail_link_area"}},
      {"loading", {"detail_loading"}},
      {"error", {"detail_error"}},
      {"separator", {"detail_separator"}},
      {"weather", {"detail_weather_symbol"}},
      {"Text", {}},
      {"", {}},
      {"chart", {}},
  };
  const char* all[] = {"detail_text_line",   "detail_selectable_text_line", "detail_markdown_line",
                       "detail_selectable_markdown_line", "detail_metric_card", "detail_icon_picture",
                       "detail_icon_glyph",  "detail_image_card",  "detail_code_card", "detail_table_card",
                       "detail_link_area",   "detail_loading",     "detail_error",     "detail_separator",
                       "detail_weather_symbol"};
  auto w = detail_window({});
  ASSERT_TRUE(w);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    show_blocks(w, {detail_block(c.kind, 40, "x")});
    ASSERT_EQ(block_rows(w).size(), 1u);
    for (const char* name : all) {
      const bool expected = std::find(c.present.begin(), c.present.end(), name) != c.present.end();
      EXPECT_EQ(find_item(w, name) != nullptr, expected) << name;
    }
  }
}

// Closing the panel (as Escape does: closed first, then emptied) takes every kind of block down
// without a binding reading a block that is already gone; the test's QML check fails on any.
TEST(LauncherDetailBlocks, ClosingThePanelTakesItsBlocksDownQuietly) {
  std::vector<DetailBlockRowData> blocks = test::fixture_detail_blocks();
  for (const char* kind : {"text-copyable", "markdown", "markdown-copyable", "icon", "image", "loading", "separator"})
    blocks.push_back(detail_block(kind, 30, "x"));
  for (const bool animated : {false, true}) {
    SCOPED_TRACE(animated ? "animated" : "at once");
    auto w = detail_window(blocks);
    ASSERT_TRUE(w);
    w->set_animations_enabled(animated);
    ASSERT_EQ(block_rows(w).size(), blocks.size());
    w->set_detail_open(false);
    settle();
    EXPECT_TRUE(block_rows(w).empty() || !find_item(w, "detail_text_line")->isVisible());
    set_detail_blocks_model(w, make_model(std::vector<DetailBlockRowData>{}));
    settle();
    EXPECT_TRUE(block_rows(w).empty());
  }
}

TEST(LauncherDetailBlocks, TextColoursAndFontsFollowTheRecordAndThePalette) {
  auto w = detail_window({});
  ASSERT_TRUE(w);
  w->set_accent_color(Color{0x12, 0x34, 0x56, 0xFF});
  struct Case {
    const char* kind;
    const char* color_word;
    const char* item;
    const char* dark;
    const char* light;
  };
  const Case cases[] = {
      {"text", "primary", "detail_text_line", "#F2F2F5", "#202025"},
      {"text", "accent", "detail_text_line", "#123456", "#123456"},
      {"text", "Primary", "detail_text_line", "#B1B1BC", "#686873"},
      {"markdown", "tertiary", "detail_markdown_line", "#B1B1BC", "#686873"},
      {"text-copyable", "", "detail_selectable_text_line", "#B1B1BC", "#686873"},
      // Metric values and icon glyphs: only "accent" differs from the primary text.
      {"metric", "accent", "detail_metric_value", "#123456", "#123456"},
      {"metric", "Accent", "detail_metric_value", "#F2F2F5", "#202025"},
      {"metric", "secondary", "detail_metric_label", "#92929E", "#777780"},
      {"icon", "", "detail_icon_glyph", "#F2F2F5", "#202025"},
      {"loading", "", "detail_loading", "#B1B1BC", "#686873"},
      {"error", "", "detail_error", "#D96C6C", "#D96C6C"},
      {"table", "", "detail_table_header", "#B1B1BC", "#686873"},
      {"table", "", "detail_table_body", "#F2F2F5", "#202025"},
      {"code", "", "detail_code_text", "#F2F2F5", "#202025"},
      {"link", "primary", "detail_link_text", "#123456", "#123456"},
      {"weather", "", "detail_weather_symbol", "#FFC144", "#FFC144"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + "/" + c.color_word + "/" + c.item);
    w->set_dark_theme(true);
    show_blocks(w, {detail_block(c.kind, 48, "clear", "Label", c.color_word)});
    QQuickItem* item = find_item(w, c.item);
    ASSERT_TRUE(item);
    EXPECT_EQ(color_of(item), QColor(c.dark));
    w->set_dark_theme(false);
    EXPECT_EQ(color_of(item), QColor(c.light));
  }
  // Font sizes at the default 14.
  show_blocks(w, {detail_block("text", 20, "a"), detail_block("metric", 48, "1", "m"), detail_block("icon", 40, "*"),
                  detail_block("weather", 48, "rain"), detail_block("link", 20, "u"), detail_block("code", 40, "c")});
  const std::pair<const char*, int> sizes[] = {{"detail_text_line", 13},      {"detail_metric_label", 10},
                                               {"detail_metric_value", 13},   {"detail_icon_glyph", 32},
                                               {"detail_weather_symbol", 38}, {"detail_link_text", 12},
                                               {"detail_code_text", 11}};
  for (auto [name, px] : sizes) {
    QQuickItem* item = find_item(w, name);
    ASSERT_TRUE(item) << name;
    EXPECT_EQ(item->property("font").value<QFont>().pixelSize(), px) << name;
  }
  EXPECT_EQ(find_item(w, "detail_metric_value")->property("font").value<QFont>().weight(), 600);
}

TEST(LauncherDetailBlocks, TextsAreShownAsTheRecordHoldsThem) {
  auto w = detail_window({});
  ASSERT_TRUE(w);
  struct Case {
    DetailBlockRowData block;
    const char* item;
    std::string text;
  };
  const Case cases[] = {
      // Markdown is not rendered: its marks stay, and so does markup.
      {detail_block("markdown", 40, "# Title\n**bold** <b>x</b>"), "detail_markdown_line", "# Title\n**bold** <b>x</b>"},
      {detail_block("link", 20, "https://example.org/", "Home"), "detail_link_text", "Home  https://example.org/"},
      {detail_block("link", 20, "https://example.org/"), "detail_link_text", "  https://example.org/"},
      {detail_block("loading", 26, "Loading preview"), "detail_loading", "\u23F3  Loading preview"},
      {detail_block("error", 26, "", "retry"), "detail_error", "\u26A0  "},
      {detail_block("weather", 48, "clear"), "detail_weather_symbol", "\u2600"},
      {detail_block("weather", 48, "snow"), "detail_weather_symbol", "\u2744"},
      {detail_block("weather", 48, "storm"), "detail_weather_symbol", "\u26A1"},
      {detail_block("weather", 48, "rain"), "detail_weather_symbol", "\u2602"},
      {detail_block("weather", 48, "Clear"), "detail_weather_symbol", "\u2601"},
      {detail_block("table", 68, "a    b\nc    d", "A  \u00B7  B"), "detail_table_body", "a    b\nc    d"},
  };
  for (const Case& c : cases) {
    show_blocks(w, {c.block});
    QQuickItem* item = find_item(w, c.item);
    ASSERT_TRUE(item) << c.item;
    EXPECT_EQ(text_of(item), c.text);
    EXPECT_EQ(item->property("textFormat").toInt(), 0) << c.item;  // plain text
  }
  show_blocks(w, {detail_block("weather", 48, "snow")});
  EXPECT_EQ(color_of(find_item(w, "detail_weather_symbol")), QColor("#B8C5D4"));  // the cloud's grey
  // One-line texts end in an ellipsis; the table body, the code and the metric label are cut.
  show_blocks(w, {detail_block("link", 20, "u"), detail_block("table", 48, "b", "h"), detail_block("code", 40, "c"),
                  detail_block("metric", 48, "v", "l")});
  const std::pair<const char*, int> elide[] = {{"detail_link_text", Qt::ElideRight},   {"detail_table_header", Qt::ElideRight},
                                               {"detail_table_body", Qt::ElideNone},   {"detail_code_text", Qt::ElideNone},
                                               {"detail_metric_label", Qt::ElideNone}, {"detail_metric_value", Qt::ElideRight}};
  for (auto [name, mode] : elide) {
    QQuickItem* item = find_item(w, name);
    ASSERT_TRUE(item) << name;
    EXPECT_EQ(item->property("elide").toInt(), mode) << name;
  }
}

TEST(LauncherDetailBlocks, CodeLanguageMovesTheCode) {
  auto w = detail_window({detail_block("code", 60, "a\nb"), detail_block("code", 60, "a\nb", "lua")});
  ASSERT_TRUE(w);
  auto rows = block_rows(w);
  ASSERT_EQ(rows.size(), 2u);
  QQuickItem* plain_code = below(rows[0], "detail_code_text");
  QQuickItem* plain_language = below(rows[0], "detail_code_language");
  QQuickItem* code = below(rows[1], "detail_code_text");
  QQuickItem* language = below(rows[1], "detail_code_language");
  ASSERT_TRUE(plain_code && plain_language && code && language);
  EXPECT_FALSE(plain_language->isVisible());
  EXPECT_EQ(local_rect(plain_code), QRectF(10, 8, rows[0]->width() - 20, 44));
  EXPECT_TRUE(language->isVisible());
  EXPECT_EQ(local_rect(language), QRectF(10, 6, rows[1]->width() - 20, 14));
  EXPECT_EQ(local_rect(code), QRectF(10, 24, rows[1]->width() - 20, 30));
  // In the dark palette the code card is darker than the other cards; in the light one they match.
  EXPECT_EQ(color_of(below(rows[0], "detail_code_card")), QColor("#202024"));
  w->set_dark_theme(false);
  EXPECT_EQ(color_of(below(rows[0], "detail_code_card")), QColor("#EEEEF2"));
}

TEST(LauncherDetailBlocks, PicturesReplaceTheGlyphAndTheCaptionWhenTheyArrive) {
  DetailBlockRowData icon = detail_block("icon", 40, "\u2605");
  DetailBlockRowData image = detail_block("image", 120, "file:///nowhere.png");
  auto model = make_model(std::vector<DetailBlockRowData>{icon, image});
  auto w = detail_window({});
  ASSERT_TRUE(w);
  set_detail_blocks_model(w, model);
  settle();
  QQuickItem* glyph = find_item(w, "detail_icon_glyph");
  QQuickItem* caption = find_item(w, "detail_image_caption");
  ASSERT_TRUE(glyph && caption);
  EXPECT_TRUE(glyph->isVisible());
  EXPECT_FALSE(find_item(w, "detail_icon_picture")->isVisible());
  EXPECT_EQ(text_of(caption), "Preview unavailable");
  w->select_language("zh-CN");
  EXPECT_EQ(text_of(caption), "预览不可用");
  icon.image = test::solid_image(32, 32, Qt::red);
  image.image = test::solid_image(200, 100, Qt::blue);
  image.alt_text = "A diagram";
  model->set_row(0, icon);
  model->set_row(1, image);
  settle();
  // The same elements, now showing the pictures.
  EXPECT_EQ(find_item(w, "detail_icon_glyph"), glyph);
  EXPECT_FALSE(glyph->isVisible());
  EXPECT_TRUE(find_item(w, "detail_icon_picture")->isVisible());
  EXPECT_FALSE(caption->isVisible());
  QQuickItem* picture = find_item(w, "detail_image_picture");
  ASSERT_TRUE(picture && picture->isVisible());
  const double width = w->layout().detail_panel_width() - 56;
  EXPECT_EQ(local_rect(picture), QRectF(8, 8, width - 16, 104));
  EXPECT_TRUE(wait_for([&] { return picture->property("status").toInt() == 1; }));  // ready
  // Shown whole: fitted into the box with its aspect ratio kept.
  EXPECT_NEAR(picture->property("paintedHeight").toDouble(), std::min(104.0, (width - 16) / 2), 0.5);
}

TEST(LauncherDetailBlocks, CopyableTextSelectsButCannotBeEdited) {
  auto model = make_model(std::vector<DetailBlockRowData>{detail_block("text-copyable", 60, "héllo wörld", "", "primary")});
  auto w = detail_window({});
  ASSERT_TRUE(w);
  set_detail_blocks_model(w, model);
  settle();
  QQuickItem* input = find_item(w, "detail_selectable_text_line");
  ASSERT_TRUE(input);
  EXPECT_TRUE(input->property("readOnly").toBool());
  EXPECT_EQ(input->property("selectedTextColor").value<QColor>(), QColor("#FFFFFF"));
  input->forceActiveFocus();
  QTest::keyClick(w->window(), Qt::Key_A);
  QTest::keyClick(w->window(), Qt::Key_Backspace);
  EXPECT_EQ(text_of(input), "héllo wörld");
  // Byte offsets: 2 falls inside "é" and moves on past it; past the end stops at the end.
  QMetaObject::invokeMethod(input, "select_bytes", Q_ARG(QVariant, 2), Q_ARG(QVariant, 100));
  EXPECT_EQ(input->property("selectedText").toString().toStdString(), "llo wörld");
  QMetaObject::invokeMethod(input, "select_bytes", Q_ARG(QVariant, 0), Q_ARG(QVariant, 3));
  EXPECT_EQ(input->property("selectedText").toString().toStdString(), "hé");
  // A drag with the pointer selects too.
  const QPoint from = window_rect(input).topLeft().toPoint() + QPoint(1, 6);
  QTest::mousePress(w->window(), Qt::LeftButton, {}, from);
  QTest::mouseMove(w->window(), from + QPoint(40, 0));
  QTest::mouseRelease(w->window(), Qt::LeftButton, {}, from + QPoint(40, 0));
  EXPECT_FALSE(input->property("selectedText").toString().isEmpty());
  // The plain kind shows the same text in a text element that takes no selection.
  model->set_row(0, detail_block("text", 60, "héllo wörld", "", "primary"));
  settle();
  EXPECT_FALSE(find_item(w, "detail_selectable_text_line"));
  QQuickItem* plain = find_item(w, "detail_text_line");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->inherits("QQuickText"));
  EXPECT_EQ(plain->property("wrapMode").toInt(), 1);  // at word boundaries
  EXPECT_TRUE(plain->clip());
}

TEST(LauncherDetailBlocks, ALinkClickPassesTheAddressAlone) {
  std::vector<std::string> log;
  auto w = detail_window({detail_block("link", 20, "https://example.org/a?b=1", "Home page")}, &log);
  ASSERT_TRUE(w);
  QQuickItem* touch = find_item(w, "detail_link_touch");
  ASSERT_TRUE(touch);
  const QRectF r = window_rect(touch);
  // Right of the text too: the whole row is the link.
  QTest::mouseClick(w->window(), Qt::LeftButton, {}, QPoint(static_cast<int>(r.right()) - 3, static_cast<int>(r.center().y())));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "detail_link_clicked:https://example.org/a?b=1");
}

TEST(LauncherDetailActions, ButtonsStandInARowAndReportTheirIndex) {
  std::vector<std::string> log;
  auto w = detail_window({detail_block("text", 20, "a")}, &log);
  ASSERT_TRUE(w);
  auto actions = make_model(test::fixture_detail_actions());
  w->set_detail_actions_model(actions);
  settle();
  auto buttons = find_items(w, "detail_action_button");
  ASSERT_EQ(buttons.size(), 3u);
  std::sort(buttons.begin(), buttons.end(), [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
  const float area = w->layout().detail_actions_area_height();
  for (int i = 0; i < 3; ++i) {
    QQuickItem* b = buttons[static_cast<std::size_t>(i)];
    EXPECT_EQ(local_rect(b), QRectF(20 + 104 * i, area - 78, 96, 28)) << i;
    EXPECT_EQ(color_of(b), QColor("#323238"));
  }
  // One look: hovering changes nothing.
  QTest::mouseMove(w->window(), window_rect(buttons[1]).center().toPoint());
  settle();
  EXPECT_EQ(color_of(buttons[1]), QColor("#323238"));
  QTest::mouseClick(w->window(), Qt::LeftButton, {}, window_rect(buttons[1]).center().toPoint());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "detail_action_clicked:1");
  // Glyph buttons draw the glyph; a button without one shows its own picture once it arrives.
  EXPECT_TRUE(below(buttons[0], "detail_action_glyph")->isVisible());
  EXPECT_FALSE(below(buttons[0], "detail_action_image"));
  EXPECT_FALSE(below(buttons[2], "detail_action_glyph")->isVisible());
  QQuickItem* image = below(buttons[2], "detail_action_image");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->property("source").toString(), QString());
  auto row = test::fixture_detail_actions()[2];
  row.icon = test::solid_image(16, 16, Qt::green);
  actions->set_row(2, row);
  settle();
  EXPECT_TRUE(image->property("source").toString().startsWith(QStringLiteral("image://vemra/")));
  EXPECT_EQ(window_rect(image), QRectF(window_rect(buttons[2]).topLeft() + QPointF(8, 6), QSizeF(16, 16)));
  // Labels: 10 px in the secondary colour, centred, cut with an ellipsis.
  QQuickItem* label = below(buttons[2], "detail_action_label");
  EXPECT_EQ(label->property("font").value<QFont>().pixelSize(), 10);
  EXPECT_EQ(label->property("horizontalAlignment").toInt(), static_cast<int>(Qt::AlignHCenter));
  EXPECT_TRUE(label->property("truncated").toBool());
  EXPECT_EQ(color_of(label), QColor("#B1B1BC"));
}

}  // namespace
}  // namespace vemra::ui
