/*
 * Checks how already parsed JSON values turn into detail blocks and detail views. Each input goes
 * through the local parse helper first, so syntax errors are caught there and the messages
 * compared below carry no line or column. Blocks are tagged by their type, while views, actions
 * and widths are plain structs, and these accept an object or an array. The block tests settle the
 * tag and field rules, and the view tests then build on them by nesting blocks inside a larger
 * value. Error tables use an empty string for input that must be accepted.
 */
#include "plugin/plugin_detail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemra::plugin {
namespace {

using Block = PluginDetailBlock;

json::Value parse(std::string_view text) {
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and so won't compile
  // in a function that returns one. On failure the test is marked failed and goes on with a null
  // value.
  auto v = json::parse_text(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? std::move(*v) : json::Value();
}

// The tail of the message for an unknown tag. The order of the names is part of the expected text,
// so adding or moving a block kind in the reader means changing this string too.
const std::string kUnknownTag =
    "expected one of `text`, `metric`, `icon`, `weather`, `markdown`, `image`, `code`, `table`, `link`, `loading`, "
    "`error`, `separator`";

TEST(PluginDetailTest, BlocksReadInBothForms) {
  struct Case {
    std::string text;
    Block expected;
  };
  // In an object the tag may stand anywhere, as the third row shows with "type" last; in an array
  // it must come first, followed by the fields in declaration order. Fields left out take
  // defaults, such as "secondary" for the colour and "Loading preview" for the loading text. A
  // null icon or retry_action reads as absent. Unknown keys are ignored, so a separator with a
  // "text" key is still a plain separator.
  const std::vector<Case> cases = {
      {R"({"type": "text", "text": "Hi"})", Block{Block::Text{"Hi", "secondary", false}}},
      {R"(["text", "Hi"])", Block{Block::Text{"Hi", "secondary", false}}},
      {R"({"text": "Hi", "copyable": true, "color": "accent", "type": "text"})", Block{Block::Text{"Hi", "accent", true}}},
      {R"(["metric", "Humidity", "60%"])", Block{Block::Metric{"Humidity", "60%", "secondary"}}},
      {R"({"type": "icon", "glyph": "x", "icon": null})", Block{Block::Icon{"x", "secondary", std::nullopt}}},
      {R"({"type": "icon", "glyph": "x", "icon": {"type": "remote", "url": "https://a"}})",
       Block{Block::Icon{"x", "secondary", IconRef{IconRef::Remote{"https://a"}}}}},
      {R"(["weather", "rain"])", Block{Block::Weather{"rain"}}},
      {R"({"type": "markdown", "markdown": "*m*"})", Block{Block::Markdown{"*m*", "secondary", false}}},
      {R"({"type": "image", "source": "x"})", Block{Block::Image{"x", ""}}},
      {R"(["code", "lua", "x = 1"])", Block{Block::Code{"lua", "x = 1"}}},
      {R"({"type": "table", "columns": [], "rows": [["a", "b"], []]})", Block{Block::Table{{}, {{"a", "b"}, {}}}}},
      {R"({"type": "link", "label": "L", "url": "u"})", Block{Block::Link{"L", "u"}}},
      {R"({"type": "loading"})", Block{Block::Loading{"Loading preview"}}},
      {R"(["loading"])", Block{Block::Loading{"Loading preview"}}},
      {R"({"type": "error", "message": "x", "retry_action": null})", Block{Block::Error{"x", std::nullopt}}},
      {R"(["error", "x", "retry"])", Block{Block::Error{"x", "retry"}}},
      {R"({"type": "separator", "text": "x"})", Block{Block::Separator{}}},
      {R"(["separator"])", Block{Block::Separator{}}},
  };
  for (const Case& c : cases) {
    auto read = deserialize_plugin_detail_block(parse(c.text));
    // Fatal, because the next line dereferences the result.
    ASSERT_TRUE(read.ok()) << c.text << ": " << read.error().message();
    EXPECT_EQ(*read, c.expected) << c.text;
  }
}

TEST(PluginDetailTest, BlockErrors) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Lengths in array errors leave out the tag, so ["metric", "Humidity"] has length 1 and
  // ["weather", "rain", "x"] has length 2. Too few and too many elements are worded differently.
  // Tags are matched exactly, with no trimming or case folding, and an empty array has no tag to
  // read, so it reports a missing `type`. Null is refused for a field with a plain default, such
  // as "color", although it is fine for an optional one.
  const std::vector<Case> cases = {
      {R"(["metric", "Humidity"])", "invalid length 1, expected struct variant PluginDetailBlock::Metric with 3 elements"},
      {R"(["weather"])", "invalid length 0, expected struct variant PluginDetailBlock::Weather with 1 element"},
      {R"(["weather", "rain", "x"])", "invalid length 2, expected 1 element in sequence"},
      {R"(["separator", 1])", "invalid length 1, expected 0 elements in sequence"},
      {R"(["text", "a", "b", false, 1])", "invalid length 4, expected 3 elements in sequence"},
      {R"({"type": "Text", "text": "Hi"})", "unknown variant `Text`, " + kUnknownTag},
      {R"({"type": " text", "text": "Hi"})", "unknown variant ` text`, " + kUnknownTag},
      {R"({"text": "Hi"})", "missing field `type`"},
      {"[]", "missing field `type`"},
      {R"({"type": 3})", "invalid type: integer `3`, expected variant identifier"},
      {R"([null])", "invalid type: null, expected variant identifier"},
      {R"("text")", R"(invalid type: string "text", expected internally tagged enum PluginDetailBlock)"},
      {"null", "invalid type: null, expected internally tagged enum PluginDetailBlock"},
      {R"({"type": "error"})", "missing field `message`"},
      {R"({"type": "metric", "label": "Wind", "value": 12})", "invalid type: integer `12`, expected a string"},
      {R"({"type": "text", "text": "Hi", "copyable": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"type": "text", "text": "Hi", "color": null})", "invalid type: null, expected a string"},
      {R"({"type": "icon", "glyph": "x", "icon": "star"})",
       R"(invalid type: string "star", expected internally tagged enum IconRef)"},
      {R"({"type": "table", "columns": ["A"]})", "missing field `rows`"},
      {R"({"type": "table", "columns": "A", "rows": []})", R"(invalid type: string "A", expected a sequence)"},
      {R"({"type": "table", "columns": [], "rows": [[1]]})", "invalid type: integer `1`, expected a string"},
      {R"({"type": "error", "message": "x", "retry_action": 2})", "invalid type: integer `2`, expected a string"},
  };
  for (const Case& c : cases) {
    auto read = deserialize_plugin_detail_block(parse(c.text));
    // A success becomes an empty string, so a row that is accepted by mistake shows up as a
    // mismatch and not as a dereference of a missing error.
    EXPECT_EQ(read.ok() ? "" : read.error().message(), c.error) << c.text;
  }
}

TEST(PluginDetailTest, Views) {
  // The result has two layers: the outer one says whether reading worked, the inner one whether
  // there is a view. JSON null is a valid way to say "no view", so it succeeds with an empty inner
  // value.
  auto none = deserialize_plugin_detail_view(json::Value());
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());

  // Unlike null, an empty object does give a view, with every field at its default. Hence the
  // double dereference below.
  auto empty = deserialize_plugin_detail_view(parse("{}"));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(**empty, PluginDetailView{});

  // No view field is required, so an array may stop early and the rest keep their defaults.
  auto short_array = deserialize_plugin_detail_view(parse(R"(["T", "S"])"));
  ASSERT_TRUE(short_array.ok());
  EXPECT_EQ((*short_array)->title, "T");
  EXPECT_EQ((*short_array)->subtitle, "S");

  // Object and array forms are mixed inside the same lists, because the form is chosen for each
  // element on its own.
  auto full = deserialize_plugin_detail_view(parse(R"({
    "title": "T", "subtitle": "S", "source": "src", "scrollable": true,
    "blocks": [{"type": "text", "text": "a"}, ["separator"]],
    "actions": [{"id": "copy"}, ["open", "Open", {"type": "named", "id": "o"}]],
    "width": {"preferred": 480}
  })"));
  ASSERT_TRUE(full.ok()) << full.error().message();
  const PluginDetailView& v = **full;
  EXPECT_EQ(v.blocks.size(), 2u);
  EXPECT_EQ(v.actions, (std::vector<PluginDetailAction>{{"copy", "", std::nullopt},
                                                        {"open", "Open", IconRef{IconRef::Named{"o"}}}}));
  // Only the preferred width was given, so 320 and 640 come from the defaults.
  EXPECT_EQ(v.width, (PluginDetailWidth{480, 320, 640}));
  EXPECT_TRUE(v.scrollable);
  // The array form sets all three widths by position, replacing both defaults.
  EXPECT_EQ((*deserialize_plugin_detail_view(parse(R"({"width": [500, 1, 2]})")))->width, (PluginDetailWidth{500, 1, 2}));
}

TEST(PluginDetailTest, ViewErrors) {
  struct Case {
    std::string text;
    std::string error;
  };
  // A view has seven fields. The first seven elements here each fit their field, so reading gets
  // as far as the surplus eighth and the error is about length, not type.
  const std::string eight = R"(["", "", "", [], [], null, false, 1])";
  // Null is accepted for "width", which is optional, but not for "title" or "blocks", which have
  // defaults yet must hold the right type when present. Numbers aren't converted: 480.0 is refused
  // although it is whole, and 3000000000 is an integer but lies above the i32 maximum of
  // 2147483647. In the last row a single unknown block fails the entire view, even with good
  // blocks on both sides of it.
  const std::vector<Case> cases = {
      {eight, "invalid length 8, expected fewer elements in array"},
      {"true", "invalid type: boolean `true`, expected struct PluginDetailView"},
      {R"("v")", R"(invalid type: string "v", expected struct PluginDetailView)"},
      {R"({"blocks": null})", "invalid type: null, expected a sequence"},
      {R"({"blocks": {}})", "invalid type: map, expected a sequence"},
      {R"({"title": null})", "invalid type: null, expected a string"},
      {R"({"scrollable": "yes"})", R"(invalid type: string "yes", expected a boolean)"},
      {R"({"width": 480})", "invalid type: integer `480`, expected struct PluginDetailWidth"},
      {R"({"width": {"preferred": 480.0}})", "invalid type: floating point `480.0`, expected i32"},
      {R"({"width": {"preferred": 3000000000}})", "invalid value: integer `3000000000`, expected i32"},
      {R"({"width": {"preferred": "480"}})", R"(invalid type: string "480", expected i32)"},
      {R"({"width": {"min": 300}})", "missing field `preferred`"},
      {R"({"width": []})", "invalid length 0, expected struct PluginDetailWidth with 3 elements"},
      {R"({"width": [1, 2, 3, 4]})", "invalid length 4, expected fewer elements in array"},
      {R"({"width": null})", ""},
      {R"({"actions": {}})", "invalid type: map, expected a sequence"},
      {R"({"actions": [{"title": "t"}]})", "missing field `id`"},
      {R"({"actions": [[]]})", "invalid length 0, expected struct PluginDetailAction with 3 elements"},
      {R"({"actions": [["a", "b", null, 1]]})", "invalid length 4, expected fewer elements in array"},
      {R"({"actions": [{"id": "a", "title": 1}]})", "invalid type: integer `1`, expected a string"},
      {R"({"actions": [5]})", "invalid type: integer `5`, expected struct PluginDetailAction"},
      {R"({"blocks": [{"type": "text", "text": "a"}, {"type": "chart"}, {"type": "separator"}]})",
       "unknown variant `chart`, " + kUnknownTag},
  };
  for (const Case& c : cases) {
    auto read = deserialize_plugin_detail_view(parse(c.text));
    EXPECT_EQ(read.ok() ? "" : read.error().message(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace vemra::plugin
