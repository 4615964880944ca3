// The fixed catalogue of settings rows and the installed plugins as the settings window knows
// them. The catalogue holds no values: those always come from the configuration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/manifest.h"
#include "utils/json/value.h"
#include "utils/result.h"

namespace vemra::ui::settings {

// One setting a plugin declares, as its manifest gives it.
using SettingsPluginPreference = plugin::PluginPreference;

// One command of a plugin: its trigger words and whether the user may replace them.
struct SettingsPluginCommand {
  std::string id;
  std::string title;
  std::vector<std::string> action_words;
  bool customizable_action_words = false;
  bool operator==(const SettingsPluginCommand&) const = default;
};

// One installed plugin. The list handed to the settings controller is ordered by lower-cased
// name; every handler keeps its own copy.
struct SettingsPluginInfo {
  std::string id;
  std::string name;
  std::vector<SettingsPluginPreference> preferences;
  std::vector<SettingsPluginCommand> commands;
  bool operator==(const SettingsPluginInfo&) const = default;
};
using SettingsPlugins = std::vector<SettingsPluginInfo>;

struct SettingDefinition {
  std::vector<std::string> options;
  std::string key;
  std::string page;
  std::string title;
  std::string description;
  std::string kind;
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  std::int32_t step = 1;
  bool operator==(const SettingDefinition&) const = default;
};

struct SettingRange {
  std::int32_t step = 1;
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  bool operator==(const SettingRange&) const = default;
};

// The 27 definitions in page order, built afresh on every call.
std::vector<SettingDefinition> build_settings_catalog();
// False for a catalogue entry whose source does not exist on this system: its row is not shown.
bool setting_shown_here(std::string_view key);

SettingDefinition make_choice_entry(std::string key, std::string page, std::string title, std::string description,
                                    std::vector<std::string> options);

// The numeric range of a catalogue key or of a numeric plugin preference
// ("plugin:<id>:pref:<key>"); anything else is "setting does not support numeric input: <key>".
Result<SettingRange> settings_entry_for_key(std::string_view key, const SettingsPlugins& plugins);

// The plugin id and preference key of "plugin:<id>:pref:<key>" (split at the first ":pref:").
struct PluginPreferenceKey {
  std::string_view plugin_id;
  std::string_view preference_key;
};
std::optional<PluginPreferenceKey> split_plugin_preference_key(std::string_view key);

// The plugin with this id, or nullptr.
const SettingsPluginInfo* find_settings_plugin(const SettingsPlugins& plugins, std::string_view id);
// The declared preference with this key, or nullptr.
const SettingsPluginPreference* find_plugin_preference(const SettingsPluginInfo& plugin, std::string_view key);

}  // namespace vemra::ui::settings
