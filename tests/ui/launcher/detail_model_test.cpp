#include "ui/launcher/detail_model_p.h"

#include <gtest/gtest.h>

namespace vemra::ui {
namespace {

TEST(DetailModel, TextHeightsCountWrappedCharacterLines) {
  struct Case {
    std::string text;
    std::int32_t height;
  };
  std::string two_byte;
  for (int i = 0; i < 28; ++i) two_byte += "\u00e9";
  for (const Case& c : {Case{"", 26}, Case{std::string(28, 'a'), 26}, Case{std::string(29, 'a'), 44}, Case{"a\n", 26},
                        Case{"a\n\nb", 62}, Case{"a\r\nb", 44}, Case{two_byte, 26}}) {
    EXPECT_EQ(estimate_text_height(c.text), c.height) << c.text;
  }
}

TEST(DetailModel, BlockHeightsByKind) {
  struct Case {
    DetailBlock block;
    std::int32_t height;
  };
  const std::vector<Case> cases = {
      {DetailBlock{DetailBlock::Code{"sh", ""}}, 44},
      {DetailBlock{DetailBlock::Code{"sh", "a\nb\nc"}}, 76},
      {DetailBlock{DetailBlock::Table{{"a"}, {}}}, 48},
      {DetailBlock{DetailBlock::Separator{}}, 1},
      {DetailBlock{DetailBlock::Metric{}}, 48},
      {DetailBlock{DetailBlock::Image{}}, 120},
      {DetailBlock{DetailBlock::Link{std::string(20, 'l'), std::string(8, 'u')}}, 44},
  };
  for (const Case& c : cases) EXPECT_EQ(estimate_detail_block_height(c.block), c.height);
}

TEST(DetailModel, BlocksBecomeRowsByKind) {
  const auto table = detail_block_row(DetailBlock{DetailBlock::Table{{"A", "B"}, {{"1", "2"}, {"3", "4"}}}});
  EXPECT_EQ(table.kind, "table");
  EXPECT_EQ(table.secondary_text, "A  \u00B7  B");
  EXPECT_EQ(table.main_text, "1    2\n3    4");
  const auto error = detail_block_row(DetailBlock{DetailBlock::Error{"bad", std::nullopt}});
  EXPECT_EQ(error.kind, "error");
  EXPECT_EQ(error.secondary_text, "");
  EXPECT_EQ(error.main_text, "bad");
  const auto link = detail_block_row(DetailBlock{DetailBlock::Link{"Site", "https://x"}});
  EXPECT_EQ(link.color_word, "accent");
  EXPECT_EQ(link.secondary_text, "Site");
  EXPECT_EQ(detail_block_row(DetailBlock{DetailBlock::Text{"t", "red", true}}).kind, "text-copyable");
  EXPECT_EQ(detail_block_row(DetailBlock{DetailBlock::Markdown{"m", "", false}}).kind, "markdown");
  const auto image = detail_block_row(DetailBlock{DetailBlock::Image{"/p.png", "alt"}});
  EXPECT_EQ(image.alt_text, "alt");
  EXPECT_EQ(image.secondary_text, "alt");
  EXPECT_EQ(image.main_text, "/p.png");
}

TEST(DetailModel, PanelSumsHeightsWithGapsAndKeepsThreeActions) {
  EXPECT_EQ(build_detail_panel(nullptr).estimated_height, 0);
  DetailView view;
  view.title = "T";
  view.preferred_width = 400;
  EXPECT_EQ(build_detail_panel(&view).estimated_height, 0);
  view.blocks.push_back(DetailBlock{DetailBlock::Separator{}});
  EXPECT_EQ(build_detail_panel(&view).estimated_height, 1);
  view.blocks.push_back(DetailBlock{DetailBlock::Icon{"star", "", IconSpec::named("book")}});
  view.blocks.push_back(DetailBlock{DetailBlock::Image{"/pic.png", ""}});
  for (int i = 0; i < 5; ++i) {
    view.actions.push_back(DetailAction{"a" + std::to_string(i), "Act", IconSpec::remote("https://x/i.png")});
  }
  view.actions[1].icon = IconSpec::named("star");
  const DetailPanel panel = build_detail_panel(&view);
  EXPECT_EQ(panel.estimated_height, 1 + 40 + 120 + 12);
  EXPECT_EQ(panel.preferred_width, 400);
  ASSERT_EQ(panel.actions.size(), 3u);
  EXPECT_EQ(panel.actions[1].glyph, "star");
  EXPECT_EQ(panel.actions[0].section, "detail");
  // The icon block at 40 px, the picture, then actions 0 and 2 at 16 px; 3 and 4 never.
  ASSERT_EQ(panel.images.size(), 4u);
  EXPECT_EQ(panel.images[0], (DetailImageRequest{false, 1, IconSpec::named("book"), 40, ""}));
  EXPECT_EQ(panel.images[1], (DetailImageRequest{false, 2, std::nullopt, 0, "/pic.png"}));
  EXPECT_EQ(panel.images[2].index, 0u);
  EXPECT_EQ(panel.images[3].index, 2u);
  EXPECT_EQ(panel.images[3].size, 16u);
}

}  // namespace
}  // namespace vemra::ui
