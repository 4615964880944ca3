#include "core/model/plugin_values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/plugin_values_json.h"
#include "json_test_support.h"

namespace vemra {
namespace {

using State = std::map<std::string, std::string>;

TEST(PluginValuesTest, CommandModeWords) {
  struct Case {
    std::string word;
    SessionMode expected;
  };
  const std::vector<Case> cases = {
      {"search", SessionMode::Search}, {"  Search\t", SessionMode::Search}, {"PANEL", SessionMode::Panel},
      {"execute", SessionMode::Execute}, {"", SessionMode::Execute},       {"searching", SessionMode::Execute},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_command_mode(c.word), c.expected) << c.word;
}

TEST(PluginValuesTest, PluginIdsSplitAtTheirFirstColon) {
  struct Case {
    std::string id;
    std::optional<std::pair<std::string, std::string>> expected;
  };
  const std::vector<Case> cases = {
      {"plugin:weather:today", std::pair<std::string, std::string>{"weather", "today"}},
      {"plugin:notes:pref:folder", std::pair<std::string, std::string>{"notes", "pref:folder"}},
      {"plugin::x", std::pair<std::string, std::string>{"", "x"}},
      {"plugin:weather:", std::pair<std::string, std::string>{"weather", ""}},
      {"plugin:weather", std::nullopt},
      {"Plugin:weather:today", std::nullopt},
      {"priority:plugin:weather:x", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<PluginIdParts> parts = split_plugin_id(c.id);
    ASSERT_EQ(parts.has_value(), c.expected.has_value()) << c.id;
    if (!parts) continue;
    EXPECT_EQ(parts->plugin_id, c.expected->first) << c.id;
    EXPECT_EQ(parts->rest, c.expected->second) << c.id;
  }
}

TEST(PluginValuesTest, SessionUpdatesSetAndRemoveKeys) {
  struct Case {
    State state;
    State updates;
    State expected;
  };
  const std::vector<Case> cases = {
      {{{"filter", "x"}, {"sort", "name"}}, {{"page", "2"}, {"filter", ""}}, {{"page", "2"}, {"sort", "name"}}},
      {{{"sort", "name"}}, {{"missing", ""}}, {{"sort", "name"}}},
      {{{"page", "1"}}, {{"page", "3"}}, {{"page", "3"}}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    State state = c.state;
    apply_session_updates(state, c.updates);
    EXPECT_EQ(state, c.expected);
  }
  SearchEngineSession s{"id", "Title", "Hint", "p ", "arg", SessionMode::Panel, {{"a", "1"}}};
  SearchEngineSession updated = with_session_updates(s, {{"b", "2"}});
  EXPECT_EQ(updated.state, (State{{"a", "1"}, {"b", "2"}}));
  updated.state = s.state;
  EXPECT_EQ(updated, s);  // nothing else changes
}

std::string session_outcome(std::string_view text) {
  json::TextReader r(text);
  auto read = deserialize_search_engine_session(r);
  if (!read.ok()) return test::without_position(read.error().message());
  if (!read->has_value()) return "none";
  return *json::to_compact(**read);
}

TEST(PluginValuesTest, SessionReadingFromTheHistoryFile) {
  struct Case {
    std::string text;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {"null", "none"},
      {R"({"id":"e","title":"T","prefix":"g ","argument":"x","mode":"Search","state":{"b":"2","a":"1"}})",
       R"({"id":"e","title":"T","placeholder":"","prefix":"g ","argument":"x","mode":"Search","state":{"a":"1","b":"2"}})"},
      {R"({"id":"e","title":"T","prefix":"g ","argument":"x","mode":"Search"})", "missing field `state`"},
      {R"({"title":"T","prefix":"g ","argument":"x","state":{}})", "missing field `id`"},
      {R"({"id":"e","title":"T","prefix":"g ","argument":"x","mode":"search","state":{}})",
       "unknown variant `search`, expected one of `Execute`, `Search`, `Panel`"},
      {R"({"id":"e","id":"f","title":"T","prefix":"g ","argument":"x","mode":"Search","state":{}})",
       "duplicate field `id`"},
      {R"({"id":"e","title":"T","prefix":"g ","argument":"x","mode":"Panel","state":{"k":1}})",
       "invalid type: integer `1`, expected a string"},
      {R"(["e","T","P","g ","x","Execute",{}])",
       R"({"id":"e","title":"T","placeholder":"P","prefix":"g ","argument":"x","mode":"Execute","state":{}})"},
      {R"(["e","T"])", "invalid length 3, expected struct SearchEngineSession with 7 elements"},
      {R"(["e","T","P","g ","x","Execute"])", "invalid length 6, expected struct SearchEngineSession with 7 elements"},
  };
  for (const Case& c : cases) EXPECT_EQ(session_outcome(c.text), c.outcome) << c.text;
}

TEST(PluginValuesTest, EngineSettingsForm) {
  EXPECT_EQ(test::text_outcome<SearchEngineSettings>("{}"),
            R"({"participates_in_root":true,"respect_global_fuzzy_search":true,"ranking_bias":0,)"
            R"("history_limit":0,"search_debounce_ms":30,"matching_policy":"central"})");
  EXPECT_EQ(test::text_outcome<SearchEngineSettings>(R"([false])"),
            R"({"participates_in_root":false,"respect_global_fuzzy_search":true,"ranking_bias":0,)"
            R"("history_limit":0,"search_debounce_ms":30,"matching_policy":"central"})");
  EXPECT_EQ(test::text_outcome<SearchEngineSettings>(R"({"search_debounce_ms":-1})"),
            "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(test::text_outcome<SearchEngineSettings>(R"([true,true,0,0,30,"central",1])"),
            "trailing characters");
}

}  // namespace
}  // namespace vemra
