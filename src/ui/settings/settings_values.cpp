#include "ui/settings/settings_values_p.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "core/config/config_json.h"
#include "core/model/plugin_values.h"
#include "utils/text.h"
#include "utils/translation.h"

namespace vemra::ui::settings {
namespace {

struct FixedPage {
  const char* id;
  const char* title;
};
constexpr FixedPage kFixedPages[] = {{"general", "General"},     {"appearance", "Appearance"}, {"search", "Search"},
                                     {"providers", "Providers"}, {"shortcuts", "Shortcuts"},   {"updates", "Updates"},
                                     {"plugins", "Plugins"}};

struct OptionLabel {
  const char* key;
  const char* value;
  const char* label;
};
constexpr OptionLabel kTranslatedLabels[] = {
    {"language", "system", "System default"},
    {"language", "en", "English"},
    {"language", "zh-CN", "Simplified Chinese"},
    {"theme", "system", "System"},
    {"theme", "light", "Light"},
    {"theme", "dark", "Dark"},
    {"file_search_backend", "auto", "Automatic"},
#ifdef _WIN32
    {"file_search_backend", "everything", "Everything"},
    {"file_search_backend", "windows-index", "Windows Search index"},
#else
    {"file_search_backend", "everything", "plocate"},
    {"file_search_backend", "windows-index", "Home folder"},
#endif
    {"font_family", "", "System default"},
};

std::string json_text(const json::Value& value) {
  if (value.is_string()) return value.as_string();
  std::string out;
  serialize_json_value_compact(value, out);
  return out;
}

// A JSON pointer step: an object member, or an array element by decimal index.
const json::Value* pointer_step(const json::Value& node, std::string_view token) {
  if (node.is_object()) return node.find(token);
  if (!node.is_array() || token.empty() || (token.size() > 1 && token[0] == '0')) return nullptr;
  std::size_t index = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), index);
  if (ec != std::errc() || end != token.data() + token.size() || index >= node.as_array().size()) return nullptr;
  return &node.as_array()[index];
}

}  // namespace

std::string settings_text(std::string_view language, std::string_view source) {
  return translate_text(language, "Settings", source);
}

std::string plugin_page_id(const SettingsPluginInfo& plugin) { return "plugin/" + plugin.id; }

std::vector<SettingsPageItem> settings_page_list(std::string_view language, const SettingsPlugins& plugins) {
  std::vector<SettingsPageItem> pages;
  for (const FixedPage& page : kFixedPages) {
    const bool plugins_entry = std::string_view(page.id) == "plugins";
    pages.push_back({page.id, settings_text(language, page.title), 0, plugins_entry && !plugins.empty()});
  }
  for (const SettingsPluginInfo& plugin : plugins)
    pages.push_back({plugin_page_id(plugin), settings_text(language, plugin.name), 1, false});
  return pages;
}

std::string settings_page_title(std::string_view page_id, std::string_view language, const SettingsPlugins& plugins) {
  for (const SettingsPluginInfo& plugin : plugins)
    if (plugin_page_id(plugin) == page_id) return settings_text(language, plugin.name);
  for (const FixedPage& page : kFixedPages)
    if (page.id == page_id) return settings_text(language, page.title);
  return std::string(page_id);
}

std::string settings_option_label(std::string_view language, std::string_view key, std::string_view value) {
  for (const OptionLabel& row : kTranslatedLabels)
    if (row.key == key && row.value == value) return settings_text(language, row.label);
  if (value == kRendererSkiaOpenGl) return "Skia OpenGL";
  if (value == kRendererDefault) return "Qt Quick";
  if (value == kRendererGpu) return "Qt Quick (OpenGL)";
  return std::string(value);
}

std::vector<std::string> font_family_options(const std::string& current, const std::vector<std::string>& installed) {
  std::vector<std::string> options{std::string()};
  options.insert(options.end(), installed.begin(), installed.end());
  if (!current.empty() && std::none_of(options.begin(), options.end(), [&](const std::string& option) {
        return equals_ignore_ascii_case(option, current);
      }))
    options.push_back(current);
  return options;
}

OptionList strings_to_model(std::vector<std::string> texts) { return make_option_list(std::move(texts)); }

bool model_rows_equal(const OptionList& a, const OptionList& b) { return option_texts(a) == option_texts(b); }

std::string setting_value_text(const Config& config, std::string_view key) {
  if (key == "providers.indexed_extensions") {
    std::string joined;
    const auto& extensions = config.providers.indexed_extensions;
    for (std::size_t i = 0; i < extensions.size(); ++i) joined += (i == 0 ? "" : ";") + extensions[i];
    return joined;
  }
  if (key.starts_with(kPluginIdPrefix)) {
    const std::optional<PluginIdParts> parts = split_plugin_id(key);
    if (!parts) return {};
    const std::string_view remainder = parts->rest;
    const auto stored = config.plugins.find(std::string(parts->plugin_id));
    const PluginConfig* settings = stored == config.plugins.end() ? nullptr : &stored->second;
    if (remainder == "enabled") return !settings || settings->enabled ? "true" : "false";
    if (remainder.size() < 5 || !remainder.starts_with("pref:") || !settings) return {};
    const auto value = settings->preferences.find(std::string(remainder.substr(5)));
    if (value == settings->preferences.end() || value->second.is_null()) return {};
    return json_text(value->second);
  }
  auto tree = config_to_value(config);
  if (!tree.ok()) return {};
  // The dotted key as a JSON pointer: every "." a step.
  const json::Value* node = &tree.value();
  std::string_view rest = key;
  for (;;) {
    const std::size_t dot = rest.find('.');
    node = pointer_step(*node, rest.substr(0, dot));
    if (node == nullptr) return {};
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return json_text(*node);
}

std::vector<std::string> effective_order(const Config& config, const SettingsPlugins& plugins) {
  std::vector<std::string> known;
  for (const SettingsPluginInfo& plugin : plugins) known.push_back(plugin.id);
  std::stable_sort(known.begin(), known.end());
  std::vector<std::string> result;
  for (const std::string& id : config.plugin_order)
    if (std::find(known.begin(), known.end(), id) != known.end()) result.push_back(id);
  for (const std::string& id : known)
    if (std::find(result.begin(), result.end(), id) == result.end()) result.push_back(id);
  return result;
}

}  // namespace vemra::ui::settings
