/*
 * Checks how parsed JSON values become plugin items, from a single field up to a whole list. An
 * item nests actions, context actions, an icon and a detail view, so errors from those readers
 * must come through the item reader with their wording intact. The first tests fix the defaults,
 * the array order and a fully filled item, and the error table then goes through the fields one
 * fault at a time. The remaining tests call the smaller readers directly and show that a list is
 * read completely or not at all.
 */
#include "plugin/plugin_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemra::plugin {
namespace {

json::Value parse(std::string_view text) {
  auto v = json::parse_text(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? std::move(*v) : json::Value();
}

// Gives an empty string when the item is accepted. Text that isn't valid JSON fails inside parse
// and is then read as null, so table rows must be well formed.
std::string item_error(std::string_view text) {
  auto read = deserialize_plugin_item(parse(text));
  return read.ok() ? "" : read.error().message();
}

TEST(PluginItemTest, EmptyObjectIsTheDefaultItem) {
  auto read = deserialize_plugin_item(parse("{}"));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, PluginItem{});
  EXPECT_EQ(read->visible_when, PluginItemVisibility::Always);
  // An unset allow_favorite is kept apart from an explicit false, which is why the field is
  // optional and not a plain bool.
  EXPECT_FALSE(read->allow_favorite.has_value());
  // No item field is required, so an empty array gives the same item as an empty object.
  EXPECT_EQ(*deserialize_plugin_item(parse("[]")), PluginItem{});
}

TEST(PluginItemTest, ArrayFormFollowsDeclarationOrder) {
  // The third element is the category, ahead of the subtitle. Moving a field in the reader would
  // silently change what existing arrays mean.
  auto read = deserialize_plugin_item(parse(R"(["a", "Alpha", "game", "Sub"])"));
  ASSERT_TRUE(read.ok()) << read.error().message();
  EXPECT_EQ(read->id, "a");
  EXPECT_EQ(read->title, "Alpha");
  EXPECT_EQ(read->category, "game");
  EXPECT_EQ(read->subtitle, "Sub");
  // Nineteen good fields and one more.
  const std::string elements =
      R"(["", "", null, "", [], [], [], [], null, [], [], null, null, null, false, {}, null, 0, "always", 1])";
  // Each of the first nineteen values has a type its position accepts, so the reader gets past
  // them and complains about the length. A new item field needs another element here, or the
  // trailing 1 would be read as that field.
  EXPECT_EQ(item_error(elements), "invalid length 20, expected fewer elements in array");
}

TEST(PluginItemTest, FullItemReadsEveryField) {
  auto read = deserialize_plugin_item(parse(R"({
    "id": "i1", "title": "T", "category": "web", "subtitle": "S", "aliases": ["a"], "keywords": ["k"],
    "context": ["c"], "technical": ["t"], "target": "https://x.test", "actions": [{"id": "open"}, ["copy", null]],
    "context_actions": [{"id": "pin", "title": "Pin", "subtitle": "s", "icon": {"type": "named", "id": "pin"}}],
    "icon": ["resource", "icon.png"], "detail": {"title": "D"}, "command_id": "cmd", "session_entry": true,
    "session_updates": {"page": "2", "filter": ""}, "allow_favorite": false, "ranking_bias": -5,
    "visible_when": {"empty_query": null}, "unknown": {"x": [1]}
  })"));
  ASSERT_TRUE(read.ok()) << read.error().message();
  const PluginItem& item = *read;
  EXPECT_EQ(item.target, "https://x.test");
  // A missing icon and a null icon give the same action, one written as an object and the other as
  // an array.
  EXPECT_EQ(item.actions, (std::vector<PluginAction>{{"open", std::nullopt}, {"copy", std::nullopt}}));
  ASSERT_EQ(item.context_actions.size(), 1u);
  EXPECT_EQ(item.context_actions[0], (PluginContextAction{"pin", "Pin", "s", IconRef{IconRef::Named{"pin"}}}));
  // The icon came in array form, with its tag first and then the path.
  EXPECT_EQ(item.icon, IconRef{IconRef::Resource{"icon.png"}});
  ASSERT_TRUE(item.detail.has_value());
  EXPECT_EQ(item.detail->title, "D");
  EXPECT_EQ(item.command_id, "cmd");
  EXPECT_TRUE(item.session_entry);
  // The map orders its keys, so "filter" comes first although "page" was written first in the
  // input.
  EXPECT_EQ(item.session_updates, (std::map<std::string, std::string>{{"filter", ""}, {"page", "2"}}));
  // Compares an optional with a bool, which holds only if a value is present and false; an unset
  // field would fail.
  EXPECT_EQ(item.allow_favorite, false);
  EXPECT_EQ(item.ranking_bias, -5);
  // The input was an object with one key and a null value, the long way to write the plain string
  // "empty_query".
  EXPECT_EQ(item.visible_when, PluginItemVisibility::EmptyQuery);
}

TEST(PluginItemTest, FieldErrors) {
  struct Case {
    std::string text;
    std::string error;
  };
  // String lists have a reader of their own: an empty object counts as an empty list, but {"a":
  // "b"} is refused with the kind of value found. Action lists don't share that leniency and
  // reject {} outright. Null is accepted for optional fields such as "target" and refused for
  // others such as "subtitle". The bias is tested one step outside i32 on both sides. A visibility
  // may be a string or a map with exactly one key, whose value must be null, so both {} and a
  // two-key map fail.
  const std::vector<Case> cases = {
      {"7", "invalid type: integer `7`, expected struct PluginItem"},
      {R"("x")", R"(invalid type: string "x", expected struct PluginItem)"},
      {"true", "invalid type: boolean `true`, expected struct PluginItem"},
      {"null", "invalid type: null, expected struct PluginItem"},
      {R"({"id": 12})", "invalid type: integer `12`, expected a string"},
      {R"({"subtitle": null})", "invalid type: null, expected a string"},
      {R"({"target": null, "category": null, "icon": null, "detail": null, "allow_favorite": null})", ""},
      {R"({"aliases": {}})", ""},
      {R"({"aliases": {"a": "b"}})", "expected plugin string list array, got object"},
      {R"({"keywords": "x"})", "expected plugin string list array, got string"},
      {R"({"context": null})", "expected plugin string list array, got null"},
      {R"({"context": 1.5})", "expected plugin string list array, got number"},
      {R"({"context": false})", "expected plugin string list array, got boolean"},
      {R"({"technical": ["ok", 3]})", "invalid type: integer `3`, expected a string"},
      {R"({"actions": {}})", "invalid type: map, expected a sequence"},
      {R"({"context_actions": {}})", "invalid type: map, expected a sequence"},
      {R"({"actions": [], "context_actions": []})", ""},
      {R"({"actions": [[]]})", "invalid length 0, expected struct PluginAction with 2 elements"},
      {R"({"actions": [["a", null, 1]]})", "invalid length 3, expected fewer elements in array"},
      {R"({"actions": [{"icon": null}]})", "missing field `id`"},
      {R"({"actions": ["copy"]})", R"(invalid type: string "copy", expected struct PluginAction)"},
      {R"({"context_actions": [{"title": "Pin"}]})", "missing field `id`"},
      {R"({"context_actions": [[]]})", "invalid length 0, expected struct PluginContextAction with 4 elements"},
      {R"({"context_actions": [["a", "b", "c", null, 1]]})", "invalid length 5, expected fewer elements in array"},
      {R"({"context_actions": [{"id": "a", "title": null}]})", "invalid type: null, expected a string"},
      {R"({"context_actions": [3]})", "invalid type: integer `3`, expected struct PluginContextAction"},
      {R"({"session_entry": null})", "invalid type: null, expected a boolean"},
      {R"({"ranking_bias": 2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"ranking_bias": -2147483649})", "invalid value: integer `-2147483649`, expected i32"},
      {R"({"ranking_bias": 5.0})", "invalid type: floating point `5.0`, expected i32"},
      {R"({"ranking_bias": "5"})", R"(invalid type: string "5", expected i32)"},
      {R"({"visible_when": {"always": 1}})", "invalid type: integer `1`, expected unit"},
      {R"({"visible_when": "Always"})", "unknown variant `Always`, expected `always` or `empty_query`"},
      {R"({"visible_when": null})", "invalid type: null, expected string or map"},
      {R"({"visible_when": {}})", "invalid value: map, expected map with a single key"},
      {R"({"visible_when": {"always": null, "empty_query": null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"session_updates": {"page": 2}})", "invalid type: integer `2`, expected a string"},
      {R"({"session_updates": []})", "invalid type: sequence, expected a map"},
      {R"({"icon": "star"})", R"(invalid type: string "star", expected internally tagged enum IconRef)"},
      {R"({"detail": 3})", "invalid type: integer `3`, expected struct PluginDetailView"},
      // Keys are read in ascending byte order: "actions" comes before "title".
      {R"({"title": 1, "actions": {}})", "invalid type: map, expected a sequence"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(item_error(c.text), c.error) << c.text;
  }
}

TEST(PluginItemTest, ContextActionArrayLeavesLaterFieldsAtDefaults) {
  // Just the id is required, so ["pin"] is complete and its title, subtitle and icon stay at their
  // defaults, exactly as in the object form.
  auto read = deserialize_plugin_context_actions(parse(R"([["pin"], {"id": "copy"}])"));
  ASSERT_TRUE(read.ok()) << read.error().message();
  EXPECT_EQ(*read, (std::vector<PluginContextAction>{{"pin", "", "", std::nullopt}, {"copy", "", "", std::nullopt}}));
}

TEST(PluginItemTest, OneBadItemFailsTheWholeList) {
  // The parsed value is a temporary that lives until the end of the full expression, so its array
  // can be passed straight to the call.
  auto good = collect_plugin_items(parse(R"([{"id": "a"}, ["b"]])").as_array());
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good->size(), 2u);
  // The third element is bad, and the two good ones before it are not returned. The message is
  // that of the field itself and doesn't say which element failed, so callers can't learn the
  // index from it.
  auto bad = collect_plugin_items(parse(R"([{"id": "a"}, {"id": "b"}, {"id": 3}, {"id": "d"}])").as_array());
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "invalid type: integer `3`, expected a string");
}

TEST(PluginItemTest, StringListAndKindWords) {
  EXPECT_EQ(*plugin_string_list_from_value(parse(R"(["a", "b"])")), (std::vector<std::string>{"a", "b"}));
  // These words appear in the string list errors above, such as "got object", so changing one
  // changes those messages as well.
  EXPECT_EQ(json_kind_word(parse("[1]")), "array");
  EXPECT_EQ(json_kind_word(parse("-1")), "number");
  // An empty object gives an empty map from string to string, not an error.
  EXPECT_EQ(*deserialize_plugin_item_list_field(parse("{}")), (std::map<std::string, std::string>{}));
}

}  // namespace
}  // namespace vemra::plugin
