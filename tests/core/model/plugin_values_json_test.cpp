/*
 * Checks how plugin values are read from JSON, and the exact error text when the input does not
 * fit. Some readers pull straight from a text reader, which the tests mostly drive through
 * read_whole; others take an already parsed value from parse. Most tests are tables that pair an
 * input with an expected error, where error_of turns success into an empty string so that one
 * comparison covers both outcomes.
 */
#include "core/model/plugin_values_json.h"

#include <gtest/gtest.h>

#include "json_test_support.h"

namespace vemra {
namespace {

// Dereferences the result unchecked, so the text must be well-formed JSON. Malformed input belongs
// in tests that use read_whole.
json::Value parse(std::string_view text) { return *json::parse_text(text); }

template <class T>
std::string error_of(const Result<T>& r) {
  // Since success gives "", a table row with an empty error demands that the read succeeds.
  return r.ok() ? "" : test::without_position(r.error().message());
}

// Reads one value with a text-reader operation and demands the end of the document.
template <class F>
auto read_whole(std::string_view text, F read) {
  json::TextReader r(text);
  auto out = read(r);
  if (out.ok()) {
    // Without this step, text left over after a complete value would go unnoticed. A failure here
    // replaces the value already read.
    const Status end = r.finish();
    // The error is wrapped in the type of out because a function with a deduced return type needs
    // the same type at each return.
    if (!end.ok()) return decltype(out)(end.error());
  }
  return out;
}

TEST(PluginValuesJsonTest, PluginError) {
  struct Case {
    std::string input;
    // Empty both for the null input, which reads successfully as no error, and for rows that fail.
    // The error column tells the two apart.
    std::optional<PluginError> expected;
    std::string error;
  };
  // The array form is positional with the code first, so ["E1","m"] equals the object with code E1
  // and message m, whatever order the object's keys have. Unknown keys are skipped, but a repeated
  // known key is an error.
  const std::vector<Case> cases = {
      {"null", std::nullopt, ""},
      {R"({"message":"m","code":"E1","extra":[1]})", PluginError{"E1", "m"}, ""},
      {R"(["E1","m"])", PluginError{"E1", "m"}, ""},
      {R"({"code":"E1","code":"E2","message":"m"})", std::nullopt, "duplicate field `code`"},
      {R"(["E1"])", std::nullopt, "invalid length 1, expected struct PluginError with 2 elements"},
      {R"({"message":"m","extra":[1]})", std::nullopt, "missing field `code`"},
      {R"({"code":"E1"})", std::nullopt, "missing field `message`"},
      {R"({"code":1,"message":"m"})", std::nullopt, "invalid type: integer `1`, expected a string"},
      {R"("E1")", std::nullopt, R"(invalid type: string "E1", expected struct PluginError)"},
  };
  for (const Case& c : cases) {
    auto read = read_whole(c.input, [](json::TextReader& r) { return deserialize_plugin_error(r); });
    EXPECT_EQ(error_of(read), c.error) << c.input;
    if (read.ok()) {
      EXPECT_EQ(*read, c.expected) << c.input;
    }
  }
}

TEST(PluginValuesJsonTest, MatchingPolicyAndSessionMode) {
  struct Case {
    std::string input;
    std::string error;
  };
  // A variant may be written as a bare string or as an object with the name as its one key and
  // null as its value.
  const std::vector<Case> policies = {
      {R"("central")", ""},
      {R"({"provider_owned":null})", ""},
      {R"("Central")", "unknown variant `Central`, expected `central` or `provider_owned`"},
      {R"(1)", "expected value"},
  };
  for (const Case& c : policies) {
    EXPECT_EQ(error_of(read_whole(c.input, json_text_read_matching_policy)), c.error) << c.input;
  }
  // The object form fails at different points: {} has no name to read, {} in place of null is the
  // wrong type for a variant without data, a second key is refused even if it names a valid
  // variant, and a missing closing brace is reported as the end of the input.
  const std::vector<Case> modes = {
      {R"({"Panel":null})", ""},
      {R"( "Search" )", ""},
      {R"({"Panel":{}})", "invalid type: map, expected unit"},
      {R"({"Panel":null,"Search":null})", "expected value"},
      {R"({})", "expected value"},
      {R"({"Panel":null)", "EOF while parsing an object"},
      {R"({1:null})", "key must be a string"},
      {R"("panel")", "unknown variant `panel`, expected one of `Execute`, `Search`, `Panel`"},
      {"", "EOF while parsing a value"},
  };
  for (const Case& c : modes) {
    EXPECT_EQ(error_of(read_whole(c.input, json_text_read_session_mode)), c.error) << c.input;
  }
  // The tables above compare just the errors, so these two lines check that the object form yields
  // the right variant.
  EXPECT_EQ(*read_whole(R"({"provider_owned":null})", json_text_read_matching_policy), MatchingPolicy::ProviderOwned);
  EXPECT_EQ(*read_whole(R"({"Panel":null})", json_text_read_session_mode), SessionMode::Panel);
}

TEST(PluginValuesJsonTest, HistoryLimitIsAnUnsignedCount) {
  json::TextReader zero("0");
  EXPECT_EQ(*json::json_text_read_count(zero), 0u);
  json::TextReader negative("-1");
  // The minus sign is accepted as part of a number and the value is then refused, so the message
  // names the integer instead of reporting a syntax error.
  EXPECT_EQ(error_of(json::json_text_read_count(negative)), "invalid value: integer `-1`, expected usize");
}

TEST(PluginValuesJsonTest, PluginContextAction) {
  struct Case {
    std::string input;
    // Must be filled in for each row with an empty error, because it is dereferenced after a
    // successful read.
    std::optional<PluginContextAction> expected;
    std::string error;
  };
  // In an object, a missing title and a null title both read as empty, while id is required. The
  // array form needs all four elements, with null for the empty ones: one element is reported as
  // too short, and five give a different message.
  const std::vector<Case> cases = {
      {R"({"id":"copy"})", PluginContextAction{"copy", {}, {}, {}}, ""},
      {R"({"id":"copy","title":null,"subtitle":"s","icon":{"type":"named","id":"c"},"x":1})",
       PluginContextAction{"copy", {}, "s", IconRef{IconRef::Named{"c"}}}, ""},
      {R"(["copy","Copy",null,null])", PluginContextAction{"copy", "Copy", {}, {}}, ""},
      {R"(["copy"])", std::nullopt, "invalid length 1, expected struct PluginContextAction with 4 elements"},
      {R"(["a",null,null,null,null])", std::nullopt, "invalid length 5, expected fewer elements in array"},
      {R"({"title":"t"})", std::nullopt, "missing field `id`"},
      {R"({"id":"a","icon":{"type":"File","path":"x"}})", std::nullopt,
       "unknown variant `File`, expected one of `resource`, `file`, `system`, `named`, `remote`"},
      {R"("copy")", std::nullopt, R"(invalid type: string "copy", expected struct PluginContextAction)"},
  };
  for (const Case& c : cases) {
    auto read = deserialize_plugin_context_action(parse(c.input));
    EXPECT_EQ(error_of(read), c.error) << c.input;
    if (read.ok()) {
      EXPECT_EQ(*read, *c.expected) << c.input;
    }
  }
}

TEST(PluginValuesJsonTest, PreferencesKeepEveryValue) {
  auto prefs = preferences_from_value(parse(R"({"b":[1,{"x":null}],"a":"t","c":-2.5})"));
  ASSERT_TRUE(prefs.ok());
  ASSERT_EQ(prefs->size(), 3u);
  EXPECT_EQ(prefs->at("a"), json::Value("t"));
  // Comparing the compact text covers the nested array in one step and shows that the inner null
  // is kept, not dropped.
  EXPECT_EQ(json::value_to_compact(prefs->at("b")), R"([1,{"x":null}])");
  EXPECT_EQ(error_of(preferences_from_value(parse("[1]"))), "invalid type: sequence, expected a map");
}

TEST(PluginValuesJsonTest, DetailBlockListReadsInOrderAndStopsAtTheFirstError) {
  std::vector<std::string> seen;
  const PluginDetailBlockReader reader = [&seen](json::Value v) -> Result<PluginDetailBlock> {
    seen.push_back(json::value_to_compact(v));
    if (v.is_string()) return Error("bad block");
    return PluginDetailBlock{PluginDetailBlock::Separator{}};
  };
  auto blocks = plugin_detail_blocks_from_value(parse(R"([{"type":"separator"},{"type":"separator"}])"), reader);
  ASSERT_TRUE(blocks.ok());
  EXPECT_EQ(blocks->size(), 2u);
  // Drops the two entries left by the first list, so that the check below sees the second list
  // alone.
  seen.clear();
  auto failed = plugin_detail_blocks_from_value(parse(R"([{"a":1},"x",{"b":2}])"), reader);
  EXPECT_EQ(error_of(failed), "bad block");
  // The third element, {"b":2}, is absent, which proves that reading stopped at the failing "x".
  EXPECT_EQ(seen, (std::vector<std::string>{R"({"a":1})", R"("x")"}));
  EXPECT_EQ(error_of(plugin_detail_blocks_from_value(parse(R"({"type":"text"})"), reader)),
            "invalid type: map, expected a sequence");
}

TEST(PluginValuesJsonTest, VisibleWhen) {
  struct Case {
    std::string name;
    // An empty optional means that the name came without a value, while json::Value() is a null
    // carried along with it. Both are accepted, but true is not.
    std::optional<json::Value> carried;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"always", std::nullopt, ""},
      {"empty_query", json::Value(), ""},
      {"always", json::Value(true), "invalid type: boolean `true`, expected unit"},
      {"Always", std::nullopt, "unknown variant `Always`, expected `always` or `empty_query`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(visit_visible_when(c.name, c.carried)), c.error) << c.name;
  }
  EXPECT_EQ(*visit_visible_when("empty_query", std::nullopt), PluginItemVisibility::EmptyQuery);
}

}  // namespace
}  // namespace vemra
