/*
 * Feeds JSON text to read_plugin_manifest and pins down the resulting fields, defaults and exact
 * error wording. Two helpers serve the tables of cases: error_of turns a read into a plain string
 * that is empty on success, and without_position cuts off the location so that messages compare
 * alone. One test checks the location itself and so calls the reader directly. Later tests cover
 * the functions that interpret strings kept raw in a manifest, such as command modes and
 * preference types. No changing state passes between tests, so their order doesn't matter.
 */
#include "plugin/manifest.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace vemra::plugin {
namespace {

std::string without_position(const std::string& message) {
  // Static, so the pattern is compiled once, on the first call, and not again for each table row.
  static const std::regex suffix(" at line [0-9]+ column [0-9]+$");
  return std::regex_replace(message, suffix, "");
}

// An empty result means the read succeeded, which lets accepted and rejected inputs share one
// table.
std::string error_of(std::string_view text) {
  auto read = read_plugin_manifest(text);
  return read.ok() ? "" : without_position(read.error().message());
}

TEST(ManifestTest, MinimalManifestTakesEveryDefault) {
  auto read = read_plugin_manifest(R"({"id":"weather","name":"Weather","entry_point":"main.lua"})");
  ASSERT_TRUE(read.ok()) << read.error().message();
  PluginManifest expected;
  expected.id = "weather";
  expected.name = "Weather";
  expected.entry_point = "main.lua";
  // Comparing whole structs catches any field where the reader's result differs from the struct's
  // own initial value. The literal checks below are still needed, because this line would keep
  // passing if both sides changed together.
  EXPECT_EQ(*read, expected);
  EXPECT_EQ(read->version, "0.1.0");
  EXPECT_EQ(read->api_version, 1u);
  EXPECT_EQ(read->default_locale, "en");
  EXPECT_EQ(read->engine, SearchEngineSettings{});
  EXPECT_TRUE(read->engine.participates_in_root);
  EXPECT_TRUE(read->engine.respect_global_fuzzy_search);
  EXPECT_EQ(read->engine.search_debounce_ms, 30u);
  EXPECT_EQ(read->engine.matching_policy, MatchingPolicy::Central);
}

TEST(ManifestTest, FullManifestReadsEveryField) {
  // The engine values differ from the defaults, for example 250 against 30 for the debounce and
  // false against true for both flags, so a key the reader skipped would show up below.
  auto read = read_plugin_manifest(R"({
    "id": "translate", "name": "Translate", "version": "2.1", "api_version": 7,
    "entry_point": "main.lua", "keywords": ["tr"], "default_locale": "de",
    "permissions": ["Network", "clipboard", "teleport"],
    "commands": [{"id": "tr", "title": "Translate", "placeholder": "Text", "keywords": ["k"],
                  "action_words": ["tr", "fy"], "customizable_action_words": true, "mode": "panel",
                  "require_separator": true, "icon": {"type": "named", "id": "globe"}}],
    "preferences": [{"key": "target", "title": "Target", "description": "d", "type": "enum",
                     "options": ["en", "de"], "option_labels": ["English", "German"], "default": "en"}],
    "engine": {"participates_in_root": false, "respect_global_fuzzy_search": false, "ranking_bias": -4,
               "history_limit": 20, "search_debounce_ms": 250, "matching_policy": "provider_owned"}
  })");
  ASSERT_TRUE(read.ok()) << read.error().message();
  const PluginManifest& m = *read;
  EXPECT_EQ(m.api_version, 7u);
  ASSERT_EQ(m.commands.size(), 1u);
  const PluginCommand& c = m.commands[0];
  EXPECT_EQ(c.placeholder, "Text");
  EXPECT_EQ(c.action_words, (std::vector<std::string>{"tr", "fy"}));
  EXPECT_TRUE(c.customizable_action_words);
  EXPECT_TRUE(c.require_separator);
  EXPECT_EQ(c.icon, IconRef{IconRef::Named{"globe"}});
  EXPECT_EQ(command_session_mode(c), SessionMode::Panel);
  ASSERT_EQ(m.preferences.size(), 1u);
  // The default is kept as a JSON value, because its type depends on the preference, so it is
  // compared with a json::Value and not with a string.
  EXPECT_EQ(m.preferences[0].default_value, json::Value("en"));
  // Choice takes both the type "enum" and a non-empty options list; without options the same type
  // gives a text editor.
  EXPECT_EQ(preference_editor(m.preferences[0]), PreferenceEditor::Choice);
  // Two labels for two options, so the labels are used in place of the raw option values.
  EXPECT_EQ(preference_option_labels(m.preferences[0]), (std::vector<std::string>{"English", "German"}));
  SearchEngineSettings engine;
  engine.participates_in_root = false;
  engine.respect_global_fuzzy_search = false;
  engine.ranking_bias = -4;
  engine.history_limit = 20;
  engine.search_debounce_ms = 250;
  engine.matching_policy = MatchingPolicy::ProviderOwned;
  EXPECT_EQ(m.engine, engine);
  // The manifest spells this one "Network", so the lookup has to ignore case.
  EXPECT_TRUE(manifest_grants(m, PluginPermission::Network));
  EXPECT_TRUE(manifest_grants(m, PluginPermission::Clipboard));
  EXPECT_FALSE(manifest_grants(m, PluginPermission::Download));
  EXPECT_EQ(m.permissions.size(), 3u);  // unknown names are kept
}

TEST(ManifestTest, ErrorsNameTheFault) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Holds the required members without the braces, so a case can append further members after a
  // leading comma.
  const std::string base = R"("id":"p","name":"P","entry_point":"m.lua")";
  // Objects and arrays are both accepted for structs. An array is read by position and may stop
  // once the required fields are filled: five manifest elements reach entry_point and pass, four
  // don't. Likewise ["c"] is enough for a command, while ["k"] leaves a preference without its
  // title. An unknown key may even repeat, but a known one may not. Integers are tested one past
  // their range, 4294967296 for u32 and 2147483648 for i32, and give "invalid value", whereas 1.5
  // gives "invalid type".
  const std::vector<Case> cases = {
      {"{" + base + "}", ""},
      {R"({"id":"p","name":"P"})", "missing field `entry_point`"},
      {R"({"name":"P","entry_point":"m"})", "missing field `id`"},
      {"{" + base + R"(,"extra":{"a":[1,{"b":2}]},"extra":[3]})", ""},
      {"{" + base + R"(,"name":"Q"})", "duplicate field `name`"},
      {R"({"id":"p","name":5,"entry_point":"m"})", "invalid type: integer `5`, expected a string"},
      {"{" + base + R"(,"engine":null})", "invalid type: null, expected struct SearchEngineSettings"},
      {R"("manifest")", R"(invalid type: string "manifest", expected struct PluginManifest)"},
      {"{" + base + R"(,"api_version":7})", ""},
      {"{" + base + R"(,"api_version":-1})", "invalid value: integer `-1`, expected u32"},
      {"{" + base + R"(,"api_version":1.5})", "invalid type: floating point `1.5`, expected u32"},
      {"{" + base + R"(,"api_version":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {"{" + base + R"(,"engine":{}})", ""},
      {"{" + base + R"(,"engine":{"matching_policy":"Central"}})",
       "unknown variant `Central`, expected `central` or `provider_owned`"},
      {"{" + base + R"(,"engine":{"history_limit":-3}})", "invalid value: integer `-3`, expected usize"},
      {"{" + base + R"(,"engine":{"ranking_bias":2147483648}})",
       "invalid value: integer `2147483648`, expected i32"},
      {"{" + base + R"(,"engine":[true,false,3,4,5,"central"]})", ""},
      {"{" + base + R"(,"commands":[{"title":"x"}]})", "missing field `id`"},
      {"{" + base + R"(,"commands":[[]]})", "invalid length 0, expected struct PluginCommand with 9 elements"},
      {"{" + base + R"(,"commands":[["c"]]})", ""},
      {"{" + base + R"(,"commands":[{"id":"c","icon":{"path":"x"}}]})", "missing field `type`"},
      {"{" + base + R"(,"preferences":[{"key":"k"}]})", "missing field `title`"},
      {"{" + base + R"(,"preferences":[["k"]]})",
       "invalid length 1, expected struct PluginPreference with 7 elements"},
      {"{" + base + R"(,"permissions":"network"})", R"(invalid type: string "network", expected a sequence)"},
      {R"(["p","P","1.0",1,"m.lua"])", ""},
      {R"(["p","P","1.0",1])", "invalid length 4, expected struct PluginManifest with 11 elements"},
      {"", "EOF while parsing a value"},
      {" \t\r\n ", "EOF while parsing a value"},
      {"{" + base + "} x", "trailing characters"},
      {"\xEF\xBB\xBF{" + base + "}", "expected value"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(c.text), c.error) << c.text;
  }
}

TEST(ManifestTest, ErrorsCarryTheirPosition) {
  // The second line is `"id": 3}`, where the digit is the seventh character, so lines and columns
  // both count from one. The wrong type is reported at once, before the missing name and
  // entry_point.
  auto read = read_plugin_manifest("{\n\"id\": 3}");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message(), "invalid type: integer `3`, expected a string at line 2 column 7");
}

TEST(ManifestTest, NestingStopsAtTheHundredTwentyEighthLevel) {
  // The manifest, "preferences" and the preference object are three levels; "default" holds any value.
  const auto nested = [](int levels) {
    // Three levels are already used by the enclosing structure, so nested(127) writes 124 arrays.
    // The argument must be at least 3, or the count turns negative and converts to a huge string
    // length.
    const int inner = levels - 3;
    return R"({"id":"p","name":"P","entry_point":"m","preferences":[{"key":"k","title":"T","default":)" +
           std::string(inner, '[') + std::string(inner, ']') + "}]}";
  };
  // The pair brackets the limit: 127 levels still parse, and one more array fails the whole read.
  EXPECT_EQ(error_of(nested(127)), "");
  EXPECT_EQ(error_of(nested(128)), "recursion limit exceeded");
}

TEST(ManifestTest, CommandModes) {
  struct Case {
    std::optional<std::string> mode;
    SessionMode expected;
  };
  // Surrounding spaces and letter case are ignored, so " PANEL " means Panel. An absent mode means
  // Search, but an empty string counts as present and falls to Execute, just as "run" does.
  const std::vector<Case> cases = {
      {std::nullopt, SessionMode::Search}, {"search", SessionMode::Search}, {" PANEL ", SessionMode::Panel},
      {"Panel", SessionMode::Panel},       {"run", SessionMode::Execute},   {"", SessionMode::Execute},
  };
  for (const Case& c : cases) {
    PluginCommand command;
    command.mode = c.mode;
    EXPECT_EQ(command_session_mode(command), c.expected) << c.mode.value_or("<absent>");
  }
  // An explicit null mode must read like a missing one and end up as Search. The title is left out
  // as well, which shows that a command needs just its id.
  auto read = read_plugin_manifest(R"({"id":"p","name":"P","entry_point":"m","commands":[{"id":"c","mode":null}]})");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->commands[0].title, "");
  EXPECT_EQ(command_session_mode(read->commands[0]), SessionMode::Search);
}

TEST(ManifestTest, PreferenceEditorsAndLabels) {
  struct Case {
    std::string type;
    std::vector<std::string> options;
    PreferenceEditor expected;
  };
  // Type names are matched exactly here, unlike modes and permissions, so "Bool" falls back to
  // Text, as the unknown "colour" does. An "enum" with no options also becomes Text, since there
  // is nothing to choose from.
  const std::vector<Case> cases = {
      {"bool", {}, PreferenceEditor::Toggle},       {"boolean", {}, PreferenceEditor::Toggle},
      {"number", {}, PreferenceEditor::Number},     {"integer", {}, PreferenceEditor::Number},
      {"password", {}, PreferenceEditor::Secret},   {"enum", {"a"}, PreferenceEditor::Choice},
      {"enum", {}, PreferenceEditor::Text},         {"Bool", {}, PreferenceEditor::Text},
      {"text", {}, PreferenceEditor::Text},         {"colour", {}, PreferenceEditor::Text},
  };
  for (const Case& c : cases) {
    PluginPreference p;
    p.type = c.type;
    p.options = c.options;
    EXPECT_EQ(preference_editor(p), c.expected) << c.type;
  }
  auto read = read_plugin_manifest(
      R"({"id":"p","name":"P","entry_point":"m","preferences":[{"key":"k","title":"T","options":["a","b"],"option_labels":["A"]}]})");
  ASSERT_TRUE(read.ok());
  const PluginPreference& p = read->preferences[0];
  EXPECT_EQ(p.type, "text");
  EXPECT_TRUE(p.default_value.is_null());
  // One label for two options can't be paired up, so the whole label list is dropped and the
  // options "a" and "b" stand in for it. Mixing "A" with "b" would be wrong here.
  EXPECT_EQ(preference_option_labels(p), (std::vector<std::string>{"a", "b"}));
}

TEST(ManifestTest, PermissionNamesIgnoreAsciiCase) {
  EXPECT_EQ(parse_plugin_permission("FILE_SEARCH"), PluginPermission::FileSearch);
  EXPECT_EQ(parse_plugin_permission("Everything"), PluginPermission::Everything);
  // Case is folded but punctuation isn't: a hyphen in place of the underscore makes the name
  // unknown, which gives nullopt and not an error.
  EXPECT_EQ(parse_plugin_permission("file-search"), std::nullopt);
  EXPECT_EQ(permission_name(PluginPermission::Download), "download");
}

}  // namespace
}  // namespace vemra::plugin
