#include "core/config/config_json.h"

#include <array>
#include <cstdint>
#include <utility>

#include "utils/json/json.h"

namespace vemra {

// ---- record descriptions ----

const json::RecordDesc<ProviderConfig>& json_descriptor(json::Tag<ProviderConfig>) {
  using json::field;
  static const auto d =
      json::record<ProviderConfig>("ProviderConfig",
                                   field<&ProviderConfig::store_apps>("store_apps"),
                                   field<&ProviderConfig::start_menu>("start_menu"),
                                   field<&ProviderConfig::desktop>("desktop"),
                                   field<&ProviderConfig::control_panel>("control_panel"),
                                   field<&ProviderConfig::indexed_directories>("indexed_directories"),
                                   field<&ProviderConfig::indexed_extensions>("indexed_extensions"))
          .all_default(&default_provider_config);
  return d;
}

const json::RecordDesc<ShortcutConfig>& json_descriptor(json::Tag<ShortcutConfig>) {
  using json::field;
  static const auto d = json::record<ShortcutConfig>(
      "ShortcutConfig", field<&ShortcutConfig::name>("name"),
      field<&ShortcutConfig::prefix>("prefix"),
      field<&ShortcutConfig::placeholder>("placeholder").defaulted(),
      field<&ShortcutConfig::type>("type").defaulted(),
      field<&ShortcutConfig::mode>("mode").default_value("execute"),
      field<&ShortcutConfig::url_template>("template"),
      field<&ShortcutConfig::target>("target").defaulted(),
      field<&ShortcutConfig::arguments>("arguments").defaulted(),
      field<&ShortcutConfig::description>("description").defaulted());
  return d;
}

const json::RecordDesc<ShortcutKeywords>& json_descriptor(json::Tag<ShortcutKeywords>) {
  using json::field;
  static const auto d = json::record<ShortcutKeywords>(
                            "ShortcutKeywords", field<&ShortcutKeywords::web_search>("web_search"),
                            field<&ShortcutKeywords::command>("command"))
                            .all_default(&default_shortcut_keywords);
  return d;
}

const json::RecordDesc<PluginConfig>& json_descriptor(json::Tag<PluginConfig>) {
  using json::field;
  static const auto d = json::record<PluginConfig>(
      "PluginConfig", field<&PluginConfig::enabled>("enabled").default_value(true),
      field<&PluginConfig::weight>("weight").defaulted().omit_when(
          [](const std::int32_t& weight) { return weight == 0; }),
      field<&PluginConfig::preferences>("preferences").defaulted(),
      field<&PluginConfig::command_action_words>("command_action_words")
          .defaulted()
          .omit_when_empty());
  return d;
}

const json::RecordDesc<Config>& json_descriptor(json::Tag<Config>) {
  using json::field;
  static const auto d =
      json::record<Config>(
          "Config", field<&Config::hotkey>("hotkey"), field<&Config::renderer>("renderer"),
          field<&Config::window_width>("window_width"),
          field<&Config::window_height>("window_height"),
          field<&Config::list_item_height>("list_item_height"),
          field<&Config::font_family>("font_family"), field<&Config::font_size>("font_size"),
          field<&Config::theme>("theme"), field<&Config::language>("language"),
          field<&Config::accent_color>("accent_color"),
          field<&Config::animations_enabled>("animations_enabled"),
          field<&Config::show_on_startup>("show_on_startup"),
          field<&Config::run_at_sign_in>("run_at_sign_in"),
          field<&Config::hide_on_focus_loss>("hide_on_focus_loss"),
          field<&Config::show_advanced_details>("show_advanced_details"),
          field<&Config::show_advanced_launch_entries>("show_advanced_launch_entries"),
          field<&Config::compact_search>("compact_search"),
          field<&Config::separate_launch_entries>("separate_launch_entries"),
          field<&Config::file_search_enabled>("file_search_enabled"),
          field<&Config::file_search_backend>("file_search_backend"),
          field<&Config::file_search_keyword>("file_search_keyword"),
          field<&Config::result_order>("result_order"),
          field<&Config::plugin_order>("plugin_order"),
          field<&Config::result_priorities>("result_priorities").omit_when_empty(),
          field<&Config::fuzzy_search>("fuzzy_search"), field<&Config::shortcuts>("shortcuts"),
          field<&Config::shortcut_keywords>("shortcut_keywords"),
          field<&Config::plugins>("plugins"), field<&Config::providers>("providers"))
          .all_default(&default_config);
  return d;
}

// ---- reading ----

namespace {

template <class T>
Result<T> read_at(auto& reader) {
  T out{};
  VEMRA_TRY(json::read(reader, out));
  return out;
}

constexpr std::array<std::string_view, 6> kProviderKeys = {
    "store_apps", "start_menu", "desktop", "control_panel", "indexed_directories",
    "indexed_extensions"};

}  // namespace

Result<Config> config_from_json_value(json::Value document) {
  return json::from_value<Config>(std::move(document));
}

Result<ProviderConfig> provider_config_from_value(json::Value value) {
  return json::from_value<ProviderConfig>(std::move(value));
}

Result<ShortcutKeywords> deserialize_shortcut_keywords(json::Value value) {
  return json::from_value<ShortcutKeywords>(std::move(value));
}

Result<std::vector<ShortcutConfig>> deserialize_shortcuts(json::Value value) {
  return json::from_value<std::vector<ShortcutConfig>>(std::move(value));
}

Result<std::map<std::string, PluginConfig>> plugin_configs_from_value(json::Value value) {
  return json::from_value<std::map<std::string, PluginConfig>>(std::move(value));
}

Result<std::map<std::string, std::vector<std::string>>> deserialize_action_words_map(
    json::Value value) {
  return json::from_value<std::map<std::string, std::vector<std::string>>>(std::move(value));
}

Result<std::vector<std::filesystem::path>> path_list_from_value(json::Value value) {
  return json::from_value<std::vector<std::filesystem::path>>(std::move(value));
}

std::optional<ProviderConfigField> visit_provider_config_key(std::string_view key) {
  for (std::size_t i = 0; i < kProviderKeys.size(); ++i) {
    if (kProviderKeys[i] == key) return static_cast<ProviderConfigField>(i);
  }
  return std::nullopt;
}

Result<ProviderConfig> deserialize_provider_config_bytes(json::BytesReader& reader) {
  return read_at<ProviderConfig>(reader);
}

Result<ProviderConfig> deserialize_provider_config_bytes(json::TextReader& reader) {
  return read_at<ProviderConfig>(reader);
}

Result<std::vector<std::filesystem::path>> json_bytes_read_path_list(json::BytesReader& reader) {
  return read_at<std::vector<std::filesystem::path>>(reader);
}

Result<std::vector<std::filesystem::path>> json_bytes_read_path_list(json::TextReader& reader) {
  return read_at<std::vector<std::filesystem::path>>(reader);
}

Result<std::vector<std::vector<std::string>>> json_text_read_table_rows(json::TextReader& reader) {
  return read_at<std::vector<std::vector<std::string>>>(reader);
}

Result<PluginItemVisibility> visible_when_from_value(json::Value value) {
  static constexpr std::array<std::string_view, 2> kNames = {"always", "empty_query"};
  const auto by_name = [](std::string_view name) -> Result<PluginItemVisibility> {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      if (kNames[i] == name) return static_cast<PluginItemVisibility>(i);
    }
    return Error(json::unknown_variant_text(name, kNames));
  };
  if (value.is_string()) return by_name(value.as_string());
  if (!value.is_object()) return json::tree_type_error(value, json::kExpectStringOrMap);
  const json::Object& object = value.as_object();
  if (object.size() != 1) {
    return Error(json::value_error_text(json::found_map(), json::kExpectSingleKeyMap));
  }
  const auto& [name, payload] = *object.begin();
  VEMRA_TRY_ASSIGN(PluginItemVisibility visibility, by_name(name));
  if (!payload.is_null()) return json::tree_type_error(payload, json::kExpectUnit);
  return visibility;
}

// ---- writing ----

Result<std::string> serialize_config_pretty(const Config& config) {
  std::string text;
  VEMRA_TRY(json::write_pretty(config, text));
  return text;
}

Result<json::Value> config_to_value(const Config& config) { return json::to_value(config); }

const json::Value* lookup_config_value(const json::Value& tree, std::string_view dotted_key) {
  const json::Value* node = &tree;
  for (;;) {
    const std::size_t dot = dotted_key.find('.');
    node = node->find(dotted_key.substr(0, dot));
    if (node == nullptr || dot == std::string_view::npos) return node;
    dotted_key.remove_prefix(dot + 1);
  }
}

void serialize_json_value_pretty(const json::Value& value, json::PrettyWriter& writer) {
  json::write_value(writer, value);
}

void serialize_json_value_compact(const json::Value& value, std::string& out) {
  json::CompactWriter writer(out);
  json::write_value(writer, value);
}

}  // namespace vemra
