// The record of a plugin folder's "manifest.json": identity, entry file, commands, preferences,
// search behaviour and permissions. Read once at discovery, never written back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/engine_values.h"
#include "core/model/icon.h"
#include "core/model/plugin_values.h"
#include "utils/json/json.h"
#include "utils/result.h"

namespace vemra::plugin {

// The most bytes of a manifest file that discovery reads.
inline constexpr std::size_t kManifestByteLimit = 262144;

// One search engine a plugin offers.
struct PluginCommand {
  std::string id;
  std::string title;
  std::optional<std::string> placeholder;
  std::vector<std::string> keywords;
  std::vector<std::string> action_words;
  bool customizable_action_words = false;
  std::optional<std::string> mode;
  bool require_separator = false;
  std::optional<IconRef> icon;
  friend bool operator==(const PluginCommand&, const PluginCommand&) = default;
};

// One setting a plugin declares.
struct PluginPreference {
  std::string key;
  std::string title;
  std::string description;
  std::string type = "text";
  std::vector<std::string> options;
  std::vector<std::string> option_labels;
  json::Value default_value;  // "default"; null when left out
  friend bool operator==(const PluginPreference&, const PluginPreference&) = default;
};

struct PluginManifest {
  std::string id;
  std::string name;
  std::string version = "0.1.0";
  std::uint32_t api_version = 1;
  std::string entry_point;
  std::vector<std::string> keywords;
  std::vector<PluginCommand> commands;
  std::vector<PluginPreference> preferences;
  SearchEngineSettings engine;
  std::vector<std::string> permissions;
  std::string default_locale = "en";
  friend bool operator==(const PluginManifest&, const PluginManifest&) = default;
};

const json::RecordDesc<PluginCommand>& json_descriptor(json::Tag<PluginCommand>);
const json::RecordDesc<PluginPreference>& json_descriptor(json::Tag<PluginPreference>);
const json::RecordDesc<PluginManifest>& json_descriptor(json::Tag<PluginManifest>);

// The manifest text (UTF-8, no byte-order mark) as a record; errors carry their position,
// e.g. "missing field `entry_point` at line 1 column 30".
Result<PluginManifest> read_plugin_manifest(std::string_view text);

// The mode of the command's session: a left-out mode is Search, a given word goes through
// parse_command_mode.
SessionMode command_session_mode(const PluginCommand& command);

// The editor the settings window shows for a preference row.
enum class PreferenceEditor : std::uint8_t { Toggle, Number, Secret, Choice, Text };
PreferenceEditor preference_editor(const PluginPreference& preference);
// The labels shown for the options: "option_labels" when it has one per option, else the options.
const std::vector<std::string>& preference_option_labels(const PluginPreference& preference);

// The permissions a script can be granted, by their manifest names.
enum class PluginPermission : std::uint8_t { Network, Filesystem, FileSearch, Everything, Clipboard, Download };
inline constexpr std::string_view kPluginPermissionNames[] = {"network",    "filesystem", "file_search",
                                                              "everything", "clipboard",  "download"};
std::string_view permission_name(PluginPermission permission);
// The permission a manifest name stands for, ignoring ASCII case; other names stand for none.
std::optional<PluginPermission> parse_plugin_permission(std::string_view name);
bool manifest_grants(const PluginManifest& manifest, PluginPermission permission);
// Whether a manifest permission list grants the permission of that name.
bool manifest_has_permission(const std::vector<std::string>& permissions, std::string_view name);

}  // namespace vemra::plugin
