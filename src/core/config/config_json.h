// JSON forms of the settings. The file is parsed into a `json::Value` first (a repeated key keeps
// its last value) and then read strictly: a wrong type or a null anywhere fails the whole read,
// while missing keys take their defaults and unknown keys are ignored. The file text and the
// settings window's value tree come from one description of the record, so a dotted key names
// the same thing in both.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/model/plugin_values.h"
#include "utils/json/reader.h"
#include "utils/json/value.h"
#include "utils/json/writer.h"
#include "utils/result.h"

namespace vemra {

// ---- reading a parsed document ----

Result<Config> config_from_json_value(json::Value document);
Result<ProviderConfig> provider_config_from_value(json::Value value);
Result<ShortcutKeywords> deserialize_shortcut_keywords(json::Value value);
Result<std::vector<ShortcutConfig>> deserialize_shortcuts(json::Value value);
Result<std::map<std::string, PluginConfig>> plugin_configs_from_value(json::Value value);
Result<std::map<std::string, std::vector<std::string>>> deserialize_action_words_map(
    json::Value value);
Result<std::vector<std::filesystem::path>> path_list_from_value(json::Value value);

enum class ProviderConfigField : std::uint8_t {
  StoreApps,
  StartMenu,
  Desktop,
  ControlPanel,
  IndexedDirectories,
  IndexedExtensions,
};
// Exact, case-sensitive; none for a key that names no field.
std::optional<ProviderConfigField> visit_provider_config_key(std::string_view key);

// ---- reading JSON text at a reader's position ----

// As stored in the application index cache; a member given twice is "duplicate field".
Result<ProviderConfig> deserialize_provider_config_bytes(json::BytesReader& reader);
Result<ProviderConfig> deserialize_provider_config_bytes(json::TextReader& reader);
Result<std::vector<std::filesystem::path>> json_bytes_read_path_list(json::BytesReader& reader);
Result<std::vector<std::filesystem::path>> json_bytes_read_path_list(json::TextReader& reader);
// The rows of a detail view's table: an array of arrays of strings.
Result<std::vector<std::vector<std::string>>> json_text_read_table_rows(json::TextReader& reader);
// "always" or "empty_query", as a name or as an object whose one member holds null.
Result<PluginItemVisibility> visible_when_from_value(json::Value value);

// ---- writing ----

// Two blanks per level, keys in record order, no final line feed.
Result<std::string> serialize_config_pretty(const Config& config);
// The same members as the file, as a value tree.
Result<json::Value> config_to_value(const Config& config);
// The member named by a dotted key ("providers.store_apps"), or nullptr.
const json::Value* lookup_config_value(const json::Value& tree, std::string_view dotted_key);

// A single value continuing a pretty document at the writer's depth.
void serialize_json_value_pretty(const json::Value& value, json::PrettyWriter& writer);
// Plain compact JSON of one value: no blank or line feed, object keys ascending. Never fails.
void serialize_json_value_compact(const json::Value& value, std::string& out);

}  // namespace vemra
