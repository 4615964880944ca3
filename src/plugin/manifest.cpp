#include "plugin/manifest.h"

#include "core/model/model_json.h"
#include "core/model/plugin_values_json.h"
#include "utils/text.h"

namespace vemra::plugin {

using json::field;

const json::RecordDesc<PluginCommand>& json_descriptor(json::Tag<PluginCommand>) {
  using C = PluginCommand;
  static const auto d = json::record<C>(
      "PluginCommand", field<&C::id>("id"), field<&C::title>("title").defaulted(),
      field<&C::placeholder>("placeholder").default_value(std::nullopt), field<&C::keywords>("keywords").defaulted(),
      field<&C::action_words>("action_words").defaulted(),
      field<&C::customizable_action_words>("customizable_action_words").defaulted(),
      field<&C::mode>("mode").default_value(std::nullopt), field<&C::require_separator>("require_separator").defaulted(),
      field<&C::icon>("icon").default_value(std::nullopt));
  return d;
}

const json::RecordDesc<PluginPreference>& json_descriptor(json::Tag<PluginPreference>) {
  using P = PluginPreference;
  static const auto d = json::record<P>(
      "PluginPreference", field<&P::key>("key"), field<&P::title>("title"),
      field<&P::description>("description").defaulted(), field<&P::type>("type").default_value("text"),
      field<&P::options>("options").defaulted(), field<&P::option_labels>("option_labels").defaulted(),
      field<&P::default_value>("default").defaulted());
  return d;
}

const json::RecordDesc<PluginManifest>& json_descriptor(json::Tag<PluginManifest>) {
  using M = PluginManifest;
  static const auto d = json::record<M>(
      "PluginManifest", field<&M::id>("id"), field<&M::name>("name"), field<&M::version>("version").default_value("0.1.0"),
      field<&M::api_version>("api_version").default_value(1), field<&M::entry_point>("entry_point"),
      field<&M::keywords>("keywords").defaulted(), field<&M::commands>("commands").defaulted(),
      field<&M::preferences>("preferences").defaulted(), field<&M::engine>("engine").defaulted(),
      field<&M::permissions>("permissions").defaulted(),
      field<&M::default_locale>("default_locale").default_value("en"));
  return d;
}

Result<PluginManifest> read_plugin_manifest(std::string_view text) {
  // The bytes reader also refuses texts that are not UTF-8; a byte-order mark is no blank.
  return json::read_bytes<PluginManifest>(text);
}

SessionMode command_session_mode(const PluginCommand& command) {
  if (!command.mode) return SessionMode::Search;
  return parse_command_mode(*command.mode);
}

PreferenceEditor preference_editor(const PluginPreference& preference) {
  const std::string& type = preference.type;
  if (type == "bool" || type == "boolean") return PreferenceEditor::Toggle;
  if (type == "number" || type == "integer") return PreferenceEditor::Number;
  if (type == "password") return PreferenceEditor::Secret;
  if (type == "enum" && !preference.options.empty()) return PreferenceEditor::Choice;
  return PreferenceEditor::Text;
}

const std::vector<std::string>& preference_option_labels(const PluginPreference& preference) {
  if (preference.option_labels.size() == preference.options.size()) return preference.option_labels;
  return preference.options;
}

std::string_view permission_name(PluginPermission permission) {
  return kPluginPermissionNames[static_cast<std::size_t>(permission)];
}

std::optional<PluginPermission> parse_plugin_permission(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kPluginPermissionNames); ++i) {
    if (equals_ignore_ascii_case(name, kPluginPermissionNames[i])) {
      return static_cast<PluginPermission>(i);
    }
  }
  return std::nullopt;
}

bool manifest_grants(const PluginManifest& manifest, PluginPermission permission) {
  for (const std::string& name : manifest.permissions) {
    if (parse_plugin_permission(name) == permission) return true;
  }
  return false;
}

bool manifest_has_permission(const std::vector<std::string>& permissions, std::string_view name) {
  const auto wanted = parse_plugin_permission(name);
  if (!wanted) return false;
  for (const std::string& entry : permissions) {
    if (parse_plugin_permission(entry) == wanted) return true;
  }
  return false;
}

}  // namespace vemra::plugin
