#include "ui/settings/plugin_and_keyword_settings_p.h"

#include <algorithm>
#include <utility>

#include "core/model/plugin_values.h"
#include "ui/settings/settings_parse_p.h"
#include "utils/text.h"

namespace vemra::ui::settings {
namespace {

constexpr std::size_t kMaxTriggerWordLength = 48;
constexpr std::size_t kMaxTriggerWords = 16;
constexpr std::string_view kCommandPrefix = "command:";
constexpr std::string_view kActionWordsSuffix = ":action_words";


std::size_t scalar_count(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool any_equal(const std::vector<std::string>& words, std::string_view word) {
  return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return equals_ignore_ascii_case(w, word); });
}

bool is_shortcut_prefix(const Config& config, std::string_view word) {
  return std::any_of(config.shortcuts.begin(), config.shortcuts.end(), [&](const ShortcutConfig& shortcut) {
    return equals_ignore_ascii_case(trim(shortcut.prefix), word);
  });
}

// Some command other than `skip` answers to the word.
bool is_plugin_word(const Config& config, const SettingsPlugins& plugins, std::string_view word,
                    const SettingsPluginCommand* skip = nullptr) {
  for (const SettingsPluginInfo& plugin : plugins)
    for (const SettingsPluginCommand& command : plugin.commands)
      if (&command != skip && any_equal(effective_action_words(config, plugin, command), word)) return true;
  return false;
}

Result<std::vector<std::string>> parse_trigger_words(std::string_view value) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t end = value.find_first_of(",;\n\r", start);
    if (end == std::string_view::npos) end = value.size();
    std::string word = trim(value.substr(start, end - start));
    start = end + 1;
    if (word.empty()) continue;
    if (contains_white_space(word)) return Error("Each trigger word must be a single word");
    if (scalar_count(word) > kMaxTriggerWordLength) return Error("Trigger words must be 48 characters or fewer");
    if (any_equal(words, word)) continue;
    if (words.size() == kMaxTriggerWords) return Error("A command can have at most 16 trigger words");
    words.push_back(std::move(word));
  }
  return words;
}

Status apply_trigger_words(Config& config, const SettingsPlugins& plugins, const SettingsPluginInfo& plugin,
                           std::string_view command_id, std::string_view value) {
  const auto command = std::find_if(plugin.commands.begin(), plugin.commands.end(),
                                    [&](const SettingsPluginCommand& c) { return c.id == command_id; });
  if (command == plugin.commands.end() || !command->customizable_action_words)
    return Error("plugin command does not support custom trigger words");
  VEMRA_TRY_ASSIGN(std::vector<std::string> words, parse_trigger_words(value));
  for (const std::string& word : words) {
    if (equals_ignore_ascii_case(word, config.shortcut_keywords.web_search) ||
        equals_ignore_ascii_case(word, config.shortcut_keywords.command) || is_shortcut_prefix(config, word) ||
        is_plugin_word(config, plugins, word, &*command))
      return Error("One or more trigger words are already in use");
  }
  PluginConfig& settings = config.plugins[plugin.id];
  if (words.empty()) {
    settings.command_action_words.erase(std::string(command_id));
  } else {
    settings.command_action_words[std::string(command_id)] = std::move(words);
  }
  return {};
}

Result<json::Value> preference_value(const SettingsPluginPreference& preference, std::string_view key,
                                     std::string_view value) {
  const std::string& type = preference.type;
  if (type == "bool" || type == "boolean") {
    VEMRA_TRY_ASSIGN(const bool on, parse_toggle_value(value));
    return json::Value(on);
  }
  if (type == "number" || type == "integer") {
    VEMRA_TRY_ASSIGN(const std::int32_t number, parse_setting_i32(value, key));
    return json::Value(number);
  }
  if (type == "enum") {
    if (std::find(preference.options.begin(), preference.options.end(), value) == preference.options.end())
      return Error("invalid option for plugin setting: " + preference.key);
  }
  return json::Value(std::string(value));
}

}  // namespace

const std::vector<std::string>& effective_action_words(const Config& config, const SettingsPluginInfo& plugin,
                                                       const SettingsPluginCommand& command) {
  if (const auto stored = config.plugins.find(plugin.id); stored != config.plugins.end()) {
    const auto words = stored->second.command_action_words.find(command.id);
    if (words != stored->second.command_action_words.end()) return words->second;
  }
  return command.action_words;
}

Status apply_plugin_setting(Config& config, const SettingsPlugins& plugins, std::string_view key,
                            std::string_view value) {
  const std::optional<PluginIdParts> parts = split_plugin_id(key);
  if (!parts) return Error("invalid plugin setting id: " + std::string(key));
  const std::string_view plugin_id = parts->plugin_id;
  const std::string_view tail = parts->rest;
  const SettingsPluginInfo* plugin = find_settings_plugin(plugins, plugin_id);
  if (!plugin) return Error("plugin is not installed: " + std::string(plugin_id));
  if (tail.size() >= kCommandPrefix.size() + kActionWordsSuffix.size() && tail.starts_with(kCommandPrefix) &&
      tail.ends_with(kActionWordsSuffix)) {
    const std::string_view command_id =
        tail.substr(kCommandPrefix.size(), tail.size() - kCommandPrefix.size() - kActionWordsSuffix.size());
    return apply_trigger_words(config, plugins, *plugin, command_id, value);
  }
  PluginConfig& settings = config.plugins[plugin->id];
  if (tail == "enabled") {
    VEMRA_TRY_ASSIGN(settings.enabled, parse_toggle_value(value));
    return {};
  }
  if (tail.starts_with("pref:")) {
    const std::string_view pref_key = tail.substr(5);
    const SettingsPluginPreference* preference = find_plugin_preference(*plugin, pref_key);
    if (!preference) return Error("plugin preference is not declared: " + std::string(pref_key));
    VEMRA_TRY_ASSIGN(json::Value stored, preference_value(*preference, key, value));
    settings.preferences[preference->key] = std::move(stored);
    return {};
  }
  return Error("unknown plugin setting: " + std::string(tail));
}

Status apply_shortcut_keyword(Config& config, const SettingsPlugins& plugins, std::string_view name,
                              std::string_view value) {
  const std::string word = trim(value);
  if (word.empty() || contains_white_space(word))
    return Error("Shortcut keyword must be one non-empty word");
  const std::string& other =
      name == "web_search" ? config.shortcut_keywords.command : config.shortcut_keywords.web_search;
  if (equals_ignore_ascii_case(word, other)) return Error("Built-in shortcut keywords must be different");
  if (is_shortcut_prefix(config, word)) return Error("Shortcut keyword is already in use");
  if (is_plugin_word(config, plugins, word)) return Error("Shortcut keyword is already in use by a plugin");
  if (name == "web_search") {
    config.shortcut_keywords.web_search = word;
  } else if (name == "command") {
    config.shortcut_keywords.command = word;
  } else {
    return Error("unknown built-in shortcut keyword: " + std::string(name));
  }
  return {};
}

}  // namespace vemra::ui::settings
