/*
 * Checks the conversion between configuration records and JSON, mostly in memory and without the
 * file layer. Text goes through json::parse_text into a tree and from there into a Config; in the
 * other direction a Config becomes either pretty text or a tree, and both forms must hold the same
 * members. Reading does not normalise, so values come back as stored and only missing keys are
 * filled with defaults. Later tests cover readers that work straight on text without building a
 * tree, and these are stricter about repeated keys. The expected error texts are compared
 * literally, so rewording a message breaks a test.
 */
#include "core/config/config_json.h"

#include <gtest/gtest.h>

#include "support/user_folders.h"

#include <string>
#include <vector>

#include "utils/json/json.h"

namespace vemra {
namespace {

using Strings = std::vector<std::string>;

// Runs both steps a document goes through. A parse error is handed on unchanged, so the caller
// sees one kind of result whichever step failed.
Result<Config> read_config(std::string_view text) {
  Result<json::Value> document = json::parse_text(text);
  if (!document.ok()) return std::move(document).error();
  return config_from_json_value(std::move(document).value());
}

// Uses EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
// stand in a function that returns a string. On failure the empty string makes the caller's checks
// fail as well.
std::string write_config(const Config& config) {
  Result<std::string> text = serialize_config_pretty(config);
  EXPECT_TRUE(text.ok()) << text.error().chain();
  return text.ok() ? text.value() : std::string();
}

TEST(ConfigReader, ReaderMessagesNameTheFoundValueAndTheExpectation) {
  struct Case {
    const char* document;
    const char* message;
  };
  // "Invalid type" means the wrong kind of JSON value, "invalid value" the right kind out of
  // range: 800.0 is refused as a float although it is whole, while 4294967296 is one past the
  // largest u32 and 2147483648 one past the largest i32. In array form the reported length is the
  // position of the first missing element that has no default: ["a", "b"] gives 5, not 2, because
  // positions 2 to 4 can be filled in. The long array has 30 elements, one more than the record
  // has fields.
  const Case cases[] = {
      {R"({"window_width": 800.0})", "invalid type: floating point `800.0`, expected u32"},
      {R"({"window_width": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"font_size": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"hotkey": null})", "invalid type: null, expected a string"},
      {R"({"theme": true})", "invalid type: boolean `true`, expected a string"},
      {R"({"fuzzy_search": "yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"result_order": "calculator"})",
       "invalid type: string \"calculator\", expected a sequence"},
      {R"({"result_order": [1]})", "invalid type: integer `1`, expected a string"},
      {R"({"result_priorities": {"game": 2147483648}})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"result_priorities": []})", "invalid type: sequence, expected a map"},
      {R"({"providers": {"indexed_directories": [7]}})",
       "invalid type: integer `7`, expected path string"},
      {R"({"providers": "all"})", "invalid type: string \"all\", expected struct ProviderConfig"},
      {R"({"shortcut_keywords": 1})", "invalid type: integer `1`, expected struct ShortcutKeywords"},
      {R"({"shortcuts": [{"name": "a", "prefix": "b"}]})", "missing field `template`"},
      {R"({"shortcuts": [{"prefix": "b"}]})", "missing field `name`"},
      {R"({"shortcuts": [["a", "b"]]})",
       "invalid length 5, expected struct ShortcutConfig with 9 elements"},
      {R"({"shortcuts": [[]]})", "invalid length 0, expected struct ShortcutConfig with 9 elements"},
      {R"({"shortcuts": ["g"]})", "invalid type: string \"g\", expected struct ShortcutConfig"},
      {R"({"plugins": []})", "invalid type: sequence, expected a map"},
      {R"({"plugins": {"calc": null}})", "invalid type: null, expected struct PluginConfig"},
      {R"({"plugins": {"calc": {"command_action_words": {"run": "r"}}}})",
       "invalid type: string \"r\", expected a sequence"},
      {"\"text\"", "invalid type: string \"text\", expected struct Config"},
      {R"(["Ctrl+Ctrl", "qt-quick", 720, 550, 50, "", 14, "system", "system", "", true, true,
          false, true, false, false, false, false, true, "auto", "e", [], [], {}, true, [], {},
          {}, {}, 0])",
       "invalid length 30, expected fewer elements in array"},
      {"[1]", "invalid type: integer `1`, expected a string"},
      // In the object form the first failing key in byte order decides.
      {R"({"window_width": "wide", "theme": 1})", "invalid type: integer `1`, expected a string"},
  };
  for (const Case& c : cases) {
    const Result<Config> config = read_config(c.document);
    ASSERT_FALSE(config.ok()) << c.document;
    // The whole chain is compared, which also shows that the reader adds no context of its own,
    // such as the key's name.
    EXPECT_EQ(config.error().chain(), c.message) << c.document;
  }
}

TEST(ConfigReader, MissingKeysTakeDefaultsAndUnknownKeysAreIgnored) {
  struct Case {
    const char* document;
    Config expected;
  };
  // Expected result of the one-element array ["Alt+K"]: elements are assigned in record order, the
  // hotkey is the first field, and the rest keep their defaults.
  Config hotkey_only = default_config();
  hotkey_only.hotkey = "Alt+K";
  Config light = default_config();
  light.theme = "light";
  // Nested records are filled in field by field: naming one provider must not reset the others to
  // false.
  Config no_desktop = default_config();
  no_desktop.providers.desktop = false;
  Config command_only = default_config();
  command_only.shortcut_keywords.command = "!";
  // Both {} and [] are complete documents in which nothing is set. Keys are case-sensitive, so
  // "Hotkey" is just another unknown key and is ignored. For a repeated "theme" the last value
  // counts, since the tree keeps one value per key; the direct provider reader below rejects
  // repeats instead.
  const Case cases[] = {
      {"{}", default_config()},
      {"[]", default_config()},
      {R"({"Hotkey": "Alt+K", "future_key": {"x": [1]}})", default_config()},
      {R"(["Alt+K"])", hotkey_only},
      {R"({"theme": "dark", "theme": "light"})", light},
      {R"({"providers": {"desktop": false}})", no_desktop},
      {R"({"shortcut_keywords": {"command": "!"}})", command_only},
  };
  for (const Case& c : cases) {
    const Result<Config> config = read_config(c.document);
    ASSERT_TRUE(config.ok()) << c.document << ": " << config.error().chain();
    EXPECT_EQ(config.value(), c.expected) << c.document;
  }
}

TEST(ConfigReader, ShortcutAndPluginFieldsHaveTheirOwnDefaults) {
  // The plugin entries show an empty object, the positional form, where [false] sets the first
  // field "enabled", and preferences, which may hold any JSON value.
  const Result<Config> config = read_config(R"({
    "shortcuts": [{"name": "Docs", "prefix": "d", "template": "https://d/{query}"}],
    "plugins": {"a": {}, "b": [false], "c": {"preferences": {"n": null, "x": 1.5, "o": {"b": 1, "a": 2}}}}
  })");
  ASSERT_TRUE(config.ok()) << config.error().chain();
  ASSERT_EQ(config->shortcuts.size(), 1u);
  EXPECT_EQ(config->shortcuts[0].mode, "execute");
  // The type stays empty here. Filling it in is left to normalising, so the reader must not guess
  // it.
  EXPECT_EQ(config->shortcuts[0].type, "");
  EXPECT_EQ(config->plugins.at("a"), PluginConfig{});
  EXPECT_FALSE(config->plugins.at("b").enabled);
  const auto& preferences = config->plugins.at("c").preferences;
  // A null preference is kept as an entry holding null and is not treated as absent.
  EXPECT_TRUE(preferences.at("n").is_null());
  EXPECT_EQ(preferences.at("x"), json::Value(1.5));
  EXPECT_TRUE(preferences.at("o").is_object());
}

TEST(ConfigWriter, DefaultConfigIsPrettyWithRecordOrderAndReadsBack) {
  const std::string text = write_config(default_config());
  EXPECT_EQ(text.rfind("{\n  \"hotkey\": \"Ctrl+Ctrl\",\n  \"renderer\": ", 0), 0u) << text;
  // The serialiser ends at the brace; the line feed at the end of the file is added on saving.
  EXPECT_EQ(text.back(), '}');
  // Empty maps are not all treated alike: empty result_priorities are left out, but empty plugins
  // are written as {}.
  EXPECT_EQ(text.find("result_priorities"), std::string::npos);
  EXPECT_NE(text.find("\n  \"plugins\": {},\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"plugin_order\": [],"), std::string::npos) << text;
  EXPECT_NE(text.find("\"font_family\": \"\","), std::string::npos) << text;
  const Result<json::Value> tree = json::parse_text(text);
  ASSERT_TRUE(tree.ok());
  // One less than the 29 fields of the record, because result_priorities is left out while it is
  // empty. Adding a field changes this number and also the longest array accepted by the reader.
  EXPECT_EQ(tree->as_object().size(), 28u);
  // Keys appear in record order, which is not alphabetical.
  EXPECT_LT(text.find("\"window_width\""), text.find("\"window_height\""));
  EXPECT_LT(text.find("\"shortcut_keywords\""), text.find("\"plugins\""));
  EXPECT_LT(text.find("\"plugins\""), text.find("\"providers\""));
  // The omitted member must come back as its default, otherwise leaving it out would lose
  // information.
  const Result<Config> back = read_config(text);
  ASSERT_TRUE(back.ok()) << back.error().chain();
  EXPECT_EQ(back.value(), default_config());
}

TEST(ConfigWriter, OptionalMembersAppearOnlyWhenTheyCarrySomething) {
  Config config = default_config();
  config.result_priorities = {{"game", 3}};
  // A plugin with nothing set: its zero weight and its missing action words must not appear in the
  // text.
  PluginConfig quiet;
  PluginConfig weighted;
  weighted.weight = -3;
  weighted.command_action_words = {{"search", {"f", "find"}}};
  // "b" is given before "a" on purpose. The members of a free-form value are written in sorted
  // order, unlike the record's own fields, so "a" comes first in the output.
  weighted.preferences["o"] = json::parse_text(R"({"b": 1, "a": [true]})").value();
  config.plugins = {{"quiet", quiet}, {"weighted", weighted}};
  const std::string text = write_config(config);
  // The neighbours are part of the expected text, so the optional member's place between
  // plugin_order and fuzzy_search is checked as well as its presence.
  EXPECT_NE(text.find("  \"plugin_order\": [],\n  \"result_priorities\": {\n    \"game\": 3\n  },\n"
                      "  \"fuzzy_search\": true,"),
            std::string::npos)
      << text;
  // The closing brace straight after "preferences" proves that no weight and no action words
  // follow for the quiet plugin.
  EXPECT_NE(text.find("    \"quiet\": {\n      \"enabled\": true,\n      \"preferences\": {}\n    },"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("      \"enabled\": true,\n      \"weight\": -3,\n      \"preferences\": {\n"
                      "        \"o\": {\n          \"a\": [\n            true\n          ],\n"
                      "          \"b\": 1\n        }\n      },\n"
                      "      \"command_action_words\": {\n        \"search\": [\n"),
            std::string::npos)
      << text;
  const Result<Config> back = read_config(text);
  ASSERT_TRUE(back.ok()) << back.error().chain();
  // Everything set above must survive the round trip, including the negative weight and the nested
  // preference.
  EXPECT_EQ(back.value(), config);
}

TEST(ConfigWriter, TextsAreEscapedOnlyWhereJsonNeedsIt) {
  Config config = default_config();
  config.font_family = "a\tb\"c\xe4\xb8\xad/\x01";
  const std::string text = write_config(config);
  // The expected text is pieced together from raw and ordinary literals because \xe4 would not be
  // an escape inside a raw string.
  EXPECT_NE(text.find(R"("font_family": "a\tb\"c)" "\xe4\xb8\xad" R"(/\u0001",)"),
            std::string::npos)
      << text;
}

TEST(ConfigWriter, FolderThatIsNotUtf8CannotBeWritten) {
  Config config = default_config();
  config.providers.indexed_directories = {test::path_without_utf8_form()};
  const Result<std::string> text = serialize_config_pretty(config);
  ASSERT_FALSE(text.ok());
  // The serialiser refuses the path and does not substitute other characters, which would silently
  // name another folder. On saving, "serialize config: " is put in front of this message.
  EXPECT_EQ(text.error().chain(), "path contains invalid UTF-8 characters");
  // The tree form has the same limit as the text form, so neither can be used to get around it.
  EXPECT_FALSE(config_to_value(config).ok());
}

TEST(ConfigValue, TreeHasTheFileMembersUnderDottedKeys) {
  Config config = default_config();
  config.providers.store_apps = false;
  config.shortcut_keywords.web_search = "s";
  PluginConfig weighted;
  weighted.weight = -3;
  config.plugins = {{"calc", PluginConfig{}}, {"weighted", weighted}};
  const Result<json::Value> tree = config_to_value(config);
  ASSERT_TRUE(tree.ok());
  EXPECT_EQ(*lookup_config_value(*tree, "providers.store_apps"), json::Value(false));
  EXPECT_EQ(*lookup_config_value(*tree, "shortcut_keywords.web_search"), json::Value("s"));
  EXPECT_EQ(*lookup_config_value(*tree, "window_width"), json::Value(720u));
  // A null pointer stands for "no such member". It covers an optional member left out because it
  // is empty, an unknown name, and a path that tries to go below a plain string, as "theme.deeper"
  // does.
  EXPECT_EQ(lookup_config_value(*tree, "result_priorities"), nullptr);
  EXPECT_EQ(lookup_config_value(*tree, "providers.nothing"), nullptr);
  EXPECT_EQ(lookup_config_value(*tree, "theme.deeper"), nullptr);
  // Only "enabled" and "preferences" are present, since the default weight and empty action words
  // are omitted here just as in the file.
  EXPECT_EQ(lookup_config_value(*tree, "plugins.calc")->as_object().size(), 2u);
  EXPECT_EQ(*lookup_config_value(*tree, "plugins.weighted.weight"), json::Value(-3));
  const json::Value& shortcut = lookup_config_value(*tree, "shortcuts")->as_array().at(0);
  // Shortcuts have no optional members: all nine fields are present, even the empty placeholder.
  EXPECT_EQ(shortcut.as_object().size(), 9u);
  EXPECT_EQ(*shortcut.find("placeholder"), json::Value(""));
  // Same members and values as the file.
  EXPECT_EQ(json::parse_text(write_config(config)).value(), tree.value());
}

TEST(JsonValueWriters, CompactFormHasNoBlanksAndSortedKeys) {
  std::string out;
  // "b" comes first in the input and last in the output, so the text does not depend on the order
  // in which keys were given.
  serialize_json_value_compact(json::parse_text(R"({"b": null, "a": [1, 2]})").value(), out);
  EXPECT_EQ(out, R"({"a":[1,2],"b":null})");
}

TEST(ProviderConfigText, ObjectAndPositionalFormsWithDefaults) {
  struct Case {
    const char* text;
    ProviderConfig expected;
  };
  ProviderConfig no_store;
  no_store.store_apps = false;
  // Expected result of [false, false]: the first two positions are store_apps and start_menu, and
  // the remaining fields keep their defaults.
  ProviderConfig two_flags;
  two_flags.store_apps = false;
  two_flags.start_menu = false;
  ProviderConfig folders;
  folders.indexed_directories = {"/srv/apps"};
  folders.indexed_extensions = {"desktop"};
  // The last document begins with a blank and has an unknown key with a nested value. The reader
  // must step over that whole value to find the keys after it.
  const Case cases[] = {
      {R"({"store_apps": false})", no_store},
      {R"([false, false])", two_flags},
      {R"( {"unknown": [1, {"x": 2}], "indexed_directories": ["/srv/apps"],
            "indexed_extensions": ["desktop"]})",
       folders},
  };
  for (const Case& c : cases) {
    // Reading moves the reader forward, so each document gets a new one.
    json::BytesReader reader(c.text);
    const Result<ProviderConfig> config = deserialize_provider_config_bytes(reader);
    ASSERT_TRUE(config.ok()) << c.text << ": " << config.error().chain();
    EXPECT_EQ(config.value(), c.expected) << c.text;
  }
}

TEST(ProviderConfigText, RejectsRepeatsSurplusAndOtherValues) {
  // The array has seven elements for six fields. null is refused and not read as "all defaults",
  // and a single path must still be wrapped in an array.
  const char* const bad[] = {
      R"({"desktop": true, "desktop": false})",
      R"([true, true, true, true, [], [], 1])",
      R"("providers")",
      R"(null)",
      R"({"indexed_directories": "/srv"})",
  };
  for (const char* text : bad) {
    json::BytesReader reader(text);
    EXPECT_FALSE(deserialize_provider_config_bytes(reader).ok()) << text;
  }
  json::BytesReader repeated(R"({"desktop": true, "desktop": false})");
  const Result<ProviderConfig> config = deserialize_provider_config_bytes(repeated);
  ASSERT_FALSE(config.ok());
  // Only the start is compared, which leaves room for further text after it in the same message.
  EXPECT_EQ(config.error().message().rfind("duplicate field `desktop`", 0), 0u)
      << config.error().message();
  json::BytesReader scalar("3");
  EXPECT_EQ(deserialize_provider_config_bytes(scalar).error().message().rfind(
                "invalid type: integer `3`, expected struct ProviderConfig", 0),
            0u);
}

TEST(ProviderConfigText, KeysAreMatchedExactly) {
  EXPECT_EQ(visit_provider_config_key("desktop"), ProviderConfigField::Desktop);
  EXPECT_EQ(visit_provider_config_key("indexed_extensions"), ProviderConfigField::IndexedExtensions);
  // The match is exact, so a key in other letter case counts as unknown, just as in the tree
  // reader.
  EXPECT_EQ(visit_provider_config_key("Desktop"), std::nullopt);
}

TEST(TableRows, ArraysOfStringArrays) {
  json::TextReader empty("[]");
  // No rows at all, in contrast to the next document, which holds one row without cells. The two
  // must stay distinguishable.
  EXPECT_EQ(json_text_read_table_rows(empty).value(), std::vector<Strings>{});
  json::TextReader one("[[]]");
  EXPECT_EQ(json_text_read_table_rows(one).value(), std::vector<Strings>{Strings{}});
  json::TextReader cells(R"([["a", "b"], ["c"]])");
  // The parentheses keep the preprocessor from splitting the braced list at its commas into extra
  // macro arguments.
  EXPECT_EQ(json_text_read_table_rows(cells).value(), (std::vector<Strings>{{"a", "b"}, {"c"}}));
  json::TextReader number("[1]");
  EXPECT_FALSE(json_text_read_table_rows(number).ok());
}

TEST(VisibleWhen, NameOrSingleMemberObject) {
  struct Case {
    const char* text;
    // Left empty when the text must be rejected; the loop uses this to decide whether to compare
    // the value or the message.
    std::optional<PluginItemVisibility> visibility;
    const char* message;
  };
  // A variant may be written as a plain name or as an object with that name as its single key and
  // null as its value. No key and two keys are refused with the same message, and true in place of
  // null is refused too. Names are case-sensitive.
  const Case cases[] = {
      {R"("empty_query")", PluginItemVisibility::EmptyQuery, ""},
      {R"("always")", PluginItemVisibility::Always, ""},
      {R"({"always": null})", PluginItemVisibility::Always, ""},
      {R"("Always")", {}, "unknown variant `Always`, expected `always` or `empty_query`"},
      {R"(1)", {}, "invalid type: integer `1`, expected string or map"},
      {R"(null)", {}, "invalid type: null, expected string or map"},
      {R"({"always": null, "empty_query": null})", {},
       "invalid value: map, expected map with a single key"},
      {R"({})", {}, "invalid value: map, expected map with a single key"},
      {R"({"always": true})", {}, "invalid type: boolean `true`, expected unit"},
  };
  for (const Case& c : cases) {
    const Result<PluginItemVisibility> visibility =
        visible_when_from_value(json::parse_text(c.text).value());
    if (c.visibility) {
      // Stops the test on a failed read, because the next line takes the value, which exists only
      // on success.
      ASSERT_TRUE(visibility.ok()) << c.text;
      EXPECT_EQ(visibility.value(), *c.visibility) << c.text;
    } else {
      ASSERT_FALSE(visibility.ok()) << c.text;
      EXPECT_EQ(visibility.error().chain(), c.message) << c.text;
    }
  }
}

}  // namespace
}  // namespace vemra
