// Plugin settings and the built-in shortcut keywords, applied to a configuration in memory.
#include "ui/settings/plugin_and_keyword_settings_p.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemra::ui::settings {
namespace {

SettingsPlugins sample_plugins() {
  SettingsPluginInfo translate;
  translate.id = "translate";
  translate.name = "Translate";
  translate.preferences = {{"count", "Count", "", "integer", {}, {}, json::Value()},
                           {"mode", "Mode", "", "enum", {"fast", "exact"}, {}, json::Value("fast")},
                           {"on", "On", "", "boolean", {}, {}, json::Value(true)},
                           {"host", "Host", "", "text", {}, {}, json::Value()}};
  translate.commands = {{"tr", "Translate", {"tr"}, true}, {"fixed", "Fixed", {"fx"}, false}};
  SettingsPluginInfo games;
  games.id = "games";
  games.name = "Games";
  games.commands = {{"steam", "Steam", {"st"}, true}};
  return {games, translate};
}

std::string words(int count, int length = 1) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + std::string(static_cast<std::size_t>(length), 'a') +
                                         std::to_string(i);
  return out;
}

TEST(SettingsPlugins, AppliesOrRefusesEachPluginSetting) {
  const std::string words_key = "plugin:translate:command:tr:action_words";
  struct Case {
    std::string key;
    std::string value;
    std::string error;  // empty: applied
    std::vector<std::string> stored_words;  // for trigger-word keys that succeed
  };
  const Case cases[] = {
      {"plugin:translate", "x", "invalid plugin setting id: plugin:translate", {}},
      {"plugin:gone:enabled", "true", "plugin is not installed: gone", {}},
      {"plugin:translate:enabled", "maybe", "expected a boolean, got maybe", {}},
      {"plugin:translate:pref:count", "12x", "invalid integer for plugin:translate:pref:count: invalid digit found in string", {}},
      {"plugin:translate:pref:mode", "Fast", "invalid option for plugin setting: mode", {}},
      {"plugin:translate:pref:missing", "1", "plugin preference is not declared: missing", {}},
      {"plugin:translate:colour", "1", "unknown plugin setting: colour", {}},
      {"plugin:translate:command:fixed:action_words", "f", "plugin command does not support custom trigger words", {}},
      {words_key, "tr, TR, translate", "", {"tr", "translate"}},
      {words_key, "one;two", "", {"one", "two"}},
      {words_key, "one two", "Each trigger word must be a single word", {}},
      {words_key, words(16), "", {}},
      {words_key, words(17), "A command can have at most 16 trigger words", {}},
      {words_key, std::string(48, 'x'), "", {std::string(48, 'x')}},
      {words_key, std::string(49, 'x'), "Trigger words must be 48 characters or fewer", {}},
      {words_key, std::string(48, 'x').replace(0, 2, "\xC3\xA9"), "", {std::string(48, 'x').replace(0, 2, "\xC3\xA9")}},
      {words_key, ">", "One or more trigger words are already in use", {}},
      {words_key, "G", "One or more trigger words are already in use", {}},
      {words_key, "ST", "One or more trigger words are already in use", {}},
      {words_key, "tr", "", {"tr"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " = " + c.value);
    Config config;
    const Status status = apply_plugin_setting(config, sample_plugins(), c.key, c.value);
    if (!c.error.empty()) {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(status.ok()) << status.error().chain();
    if (!c.stored_words.empty()) {
      EXPECT_EQ(config.plugins.at("translate").command_action_words.at("tr"), c.stored_words);
    }
  }
}

TEST(SettingsPlugins, StoresPreferencesByTheirDeclaredType) {
  Config config;
  const SettingsPlugins plugins = sample_plugins();
  ASSERT_TRUE(apply_plugin_setting(config, plugins, "plugin:translate:pref:count", "-12").ok());
  ASSERT_TRUE(apply_plugin_setting(config, plugins, "plugin:translate:pref:mode", "exact").ok());
  ASSERT_TRUE(apply_plugin_setting(config, plugins, "plugin:translate:pref:on", "false").ok());
  ASSERT_TRUE(apply_plugin_setting(config, plugins, "plugin:translate:pref:host", " a b ").ok());
  ASSERT_TRUE(apply_plugin_setting(config, plugins, "plugin:games:enabled", "false").ok());
  const PluginConfig& translate = config.plugins.at("translate");
  EXPECT_EQ(translate.preferences.at("count"), json::Value(-12));
  EXPECT_EQ(translate.preferences.at("mode"), json::Value("exact"));
  EXPECT_EQ(translate.preferences.at("on"), json::Value(false));
  EXPECT_EQ(translate.preferences.at("host"), json::Value(" a b "));
  EXPECT_TRUE(translate.enabled);
  EXPECT_FALSE(config.plugins.at("games").enabled);
}

TEST(SettingsPlugins, EmptyTriggerWordsRestoreTheManifestWords) {
  Config config;
  config.plugins["translate"].command_action_words["tr"] = {"custom"};
  ASSERT_TRUE(apply_plugin_setting(config, sample_plugins(), "plugin:translate:command:tr:action_words", " , ").ok());
  EXPECT_TRUE(config.plugins.at("translate").command_action_words.empty());
  // The manifest word is taken again, so another command may not use it.
  const Status taken = apply_plugin_setting(config, sample_plugins(), "plugin:games:command:steam:action_words", "tr");
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error().message(), "One or more trigger words are already in use");
}

TEST(SettingsPlugins, ShortcutKeywordsStayDistinctFromEveryOtherWord) {
  struct Case {
    std::string name;
    std::string value;
    std::string web_search;  // before
    std::string error;
    std::string stored;
  };
  const Case cases[] = {
      {"web_search", " s ", "w", "", "s"},
      {"command", "w", "W", "Built-in shortcut keywords must be different", ""},
      {"web_search", "", "w", "Shortcut keyword must be one non-empty word", ""},
      {"web_search", "a b", "w", "Shortcut keyword must be one non-empty word", ""},
      {"web_search", "G", "w", "Shortcut keyword is already in use", ""},
      {"command", "TR", "w", "Shortcut keyword is already in use by a plugin", ""},
      {"command", "Run", "w", "", "Run"},
      {"other", "x", "w", "unknown built-in shortcut keyword: other", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " = " + c.value);
    Config config;
    config.shortcut_keywords.web_search = c.web_search;
    const Status status = apply_shortcut_keyword(config, sample_plugins(), c.name, c.value);
    if (!c.error.empty()) {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(status.ok()) << status.error().chain();
    EXPECT_EQ(c.name == "web_search" ? config.shortcut_keywords.web_search : config.shortcut_keywords.command,
              c.stored);
  }
}

}  // namespace
}  // namespace vemra::ui::settings
