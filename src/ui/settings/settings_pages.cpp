#include "ui/settings/settings_pages.h"

#include <QString>

#include <algorithm>
#include <memory>
#include <utility>

#include "core/config/config_file.h"
#include "core/config/config_json.h"
#include "core/model/plugin_values.h"
#include "ui/settings/settings_values_p.h"
#include "utils/text.h"

namespace vemra::ui::settings {
namespace {

std::string category_label(std::string_view key) {
  struct Label {
    const char* key;
    const char* label;
  };
  static constexpr Label kLabels[] = {
      {"application", "Applications"},  {"game", "Games"},
      {"website", "Websites"},          {"calculator", "Calculator"},
      {"control_panel", "Control Panel results"}, {"settings", "Settings results"},
      {"document", "Documents"},        {"bookmark", "Bookmarks"},
      {"window", "Windows"},            {"other", "Other results"},
      {"unclassified", "Unclassified results"},
  };
  for (const Label& label : kLabels)
    if (label.key == key) return label.label;
  return "Other results";
}

std::string update_description(std::string_view language, std::string_view status) {
  return settings_text(language, "Installed version") + ": " + kInstalledVersionText + ". " +
         settings_text(language, status);
}

std::string preference_kind(const SettingsPluginPreference& preference) {
  const std::string& type = preference.type;
  if (type == "bool" || type == "boolean") return "toggle";
  if (type == "enum") return preference.options.empty() ? "text" : "choice";
  if (type == "integer" || type == "number") return "number";
  if (type == "password") return "secret";
  return "text";
}

std::string stored_text(const json::Value& value, bool number_row) {
  if (value.is_string()) return value.as_string();
  if (value.is_null()) return number_row ? "0" : "";
  std::string out;
  serialize_json_value_compact(value, out);
  return out;
}

std::string joined(const std::vector<std::string>& words, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += separator;
    out += words[i];
  }
  return out;
}

void append_plugin_rows(std::vector<SettingsEntry>& rows, const Config& config, const SettingsPluginInfo& plugin,
                        const std::string& page, std::string_view language) {
  const auto found = config.plugins.find(plugin.id);
  const PluginConfig settings = found == config.plugins.end() ? PluginConfig{} : found->second;
  const std::string base = std::string(kPluginIdPrefix) + plugin.id + ":";
  rows.push_back(make_settings_row(page, base + "enabled", settings_text(language, "Enabled"),
                                   settings_text(language, "Enable or disable this plugin."), "toggle",
                                   settings.enabled ? "true" : "false", 0, 0, 1));
  for (const SettingsPluginPreference& preference : plugin.preferences) {
    const std::string kind = preference_kind(preference);
    const auto value = settings.preferences.find(preference.key);
    const json::Value& stored = value == settings.preferences.end() ? preference.default_value : value->second;
    SettingsEntry row = make_settings_row(page, base + "pref:" + preference.key,
                                          settings_text(language, preference.title),
                                          settings_text(language, preference.description), kind,
                                          stored_text(stored, kind == "number"), -1000, 1000, 10);
    if (kind == "choice") {
      std::vector<std::string> labels;
      if (preference.option_labels.size() == preference.options.size()) {
        for (const std::string& label : preference.option_labels) labels.push_back(settings_text(language, label));
      } else {
        labels = preference.options;
      }
      row.selected_index = 0;
      for (std::size_t i = 0; i < preference.options.size(); ++i) {
        if (preference.options[i] == row.value) {
          row.selected_index = static_cast<std::int32_t>(i);
          break;
        }
      }
      row.option_values = strings_to_model(preference.options);
      row.option_labels = strings_to_model(std::move(labels));
    }
    rows.push_back(std::move(row));
  }
  for (const SettingsPluginCommand& command : plugin.commands) {
    if (!command.customizable_action_words) continue;
    const std::string name = trim(command.title).empty() ? command.id : command.title;
    const auto custom = settings.command_action_words.find(command.id);
    const std::vector<std::string>& words =
        custom == settings.command_action_words.end() ? command.action_words : custom->second;
    rows.push_back(make_settings_row(
        page, base + "command:" + command.id + ":action_words", settings_text(language, "Trigger words") + ": " + name,
        settings_text(language, "Comma-separated words that activate this command. Leave empty to use plugin defaults."),
        "text", joined(words, ", "), 0, 0, 0));
  }
}

void append_search_rows(std::vector<SettingsEntry>& rows, const Config& config, const SettingsPlugins& plugins,
                        const std::string& page, std::string_view language) {
  rows.push_back(make_settings_row(page, "priority:category-heading", settings_text(language, "Result type order"),
                                   settings_text(language,
                                                 "Favorites and session history stay first. Among other results, "
                                                 "stronger text matches stay first; this order breaks ties."),
                                   "priority-heading", "", 0, 0, 0));
  const auto categories = static_cast<std::int32_t>(config.result_order.size());
  for (std::int32_t i = 0; i < categories; ++i) {
    const std::string& key = config.result_order[static_cast<std::size_t>(i)];
    rows.push_back(make_priority_row(page, "priority:category:" + key, settings_text(language, category_label(key)),
                                     settings_text(language, "Move this result type earlier or later."), i,
                                     categories));
  }
  rows.push_back(make_settings_row(page, "priority:plugin-heading", settings_text(language, "Plugin order"),
                                   settings_text(language,
                                                 "Within the same result type, this order breaks ties between plugins."),
                                   "priority-heading", "", 0, 0, 0));
  const std::vector<std::string> order = effective_order(config, plugins);
  const auto count = static_cast<std::int32_t>(order.size());
  for (std::int32_t i = 0; i < count; ++i) {
    const std::string& id = order[static_cast<std::size_t>(i)];
    const SettingsPluginInfo* plugin = find_settings_plugin(plugins, id);
    rows.push_back(make_priority_row(page, "priority:plugin:" + id, settings_text(language, plugin ? plugin->name : id),
                                     settings_text(language, "Move this plugin earlier or later."), i, count));
  }
  rows.push_back(make_settings_row(page, "priority:reset", settings_text(language, "Reset result order"),
                                   settings_text(language, "Restore the default order for result types and plugins."),
                                   "priority-reset", "", 0, 0, 0));
}

}  // namespace

SettingsEntry make_settings_row(std::string section, std::string key, std::string title, std::string description,
                                std::string kind, std::string value, std::int32_t minimum, std::int32_t maximum,
                                std::int32_t step) {
  SettingsEntry row;
  row.section = std::move(section);
  row.key = std::move(key);
  row.title = std::move(title);
  row.description = std::move(description);
  row.kind = std::move(kind);
  row.value = std::move(value);
  row.option_values = strings_to_model({});
  row.option_labels = strings_to_model({});
  row.minimum = minimum;
  row.maximum = maximum;
  row.step = step;
  return row;
}

SettingsEntry make_priority_row(std::string section, std::string key, std::string title, std::string description,
                                std::int32_t index, std::int32_t count) {
  SettingsEntry row = make_settings_row(std::move(section), std::move(key), std::move(title), std::move(description),
                                        "priority", std::to_string(index + 1), 0, count > 0 ? count - 1 : 0, 0);
  row.selected_index = index;
  row.drag_data = make_drag_data(row.key);
  return row;
}

std::vector<SettingsEntry> settings_entries_to_rows(const std::vector<SettingDefinition>& catalogue,
                                                    std::string_view page_id, const Config& config,
                                                    std::string_view language) {
  std::vector<SettingsEntry> rows;
  for (const SettingDefinition& d : catalogue) {
    if (d.page != page_id || !setting_shown_here(d.key)) continue;
    std::string value = setting_value_text(config, d.key);
    std::vector<std::string> options = d.key == "font_family" ? font_family_options(value) : d.options;
    std::vector<std::string> labels;
    labels.reserve(options.size());
    for (const std::string& option : options) labels.push_back(settings_option_label(language, d.key, option));
    SettingsEntry row = make_settings_row(std::string(page_id), d.key, settings_text(language, d.title),
                                          settings_text(language, d.description), d.kind, std::move(value), d.minimum,
                                          d.maximum, d.step);
    for (std::size_t i = 0; i < options.size(); ++i) {
      if (options[i] == row.value) {
        row.selected_index = static_cast<std::int32_t>(i);
        break;
      }
    }
    row.option_values = strings_to_model(std::move(options));
    row.option_labels = strings_to_model(std::move(labels));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<SettingsEntry> build_settings_page(const Config& config, const SettingsPlugins& plugins,
                                               std::string_view page_id, std::string_view language) {
  std::vector<SettingsEntry> rows = settings_entries_to_rows(build_settings_catalog(), page_id, config, language);
  const std::string page(page_id);
  if (page == "general") {
    rows.push_back(make_settings_row(page, "create_desktop_shortcut", settings_text(language, "Create desktop shortcut"),
                                     settings_text(language, "Add a Vemra shortcut to your desktop."), "action",
                                     settings_text(language, "Create"), 0, 0, 0));
  } else if (page == "updates") {
    rows.push_back(make_settings_row(
        page, "check_updates", settings_text(language, "Vemra updates"),
        update_description(language,
                           "Check the official Vemra update service. You will confirm before installing."),
        "action", settings_text(language, "Check now"), 0, 0, 0));
  } else if (page == "providers") {
    rows.push_back(make_settings_row(page, "providers.indexed_directories:add",
                                     settings_text(language, "Add indexed folder"),
                                     settings_text(language, "Choose an existing folder, or paste its path below."),
                                     "directory-add", "", 0, 0, 0));
    const auto& folders = config.providers.indexed_directories;
    for (std::size_t n = 0; n < folders.size(); ++n)
      rows.push_back(make_settings_row(page, "providers.indexed_directories:" + std::to_string(n),
                                       settings_text(language, "Indexed folder"), "", "directory",
                                       QString::fromUtf8(folders[n].string().c_str()).toStdString(), 0, 0, 0));
  } else if (page == "shortcuts") {
    SettingsEntry add = make_settings_row(page, "shortcuts:add", settings_text(language, "Add shortcut"),
                                          settings_text(language, "Create a shortcut with separate fields."),
                                          "shortcut-add", "", 0, 0, 0);
    add.shortcut_mode = "execute";
    add.shortcut_type = "url";
    rows.push_back(std::move(add));
    for (std::size_t n = 0; n < config.shortcuts.size(); ++n) {
      const ShortcutConfig& s = config.shortcuts[n];
      const std::string prefix = trim(s.prefix);
      SettingsEntry row = make_settings_row(page, "shortcuts:" + std::to_string(n), s.name,
                                            prefix + " · " + s.description, "shortcut", "", 0, 0, 0);
      row.selected_index = static_cast<std::int32_t>(n);
      row.shortcut_arguments = s.arguments;
      row.shortcut_description = s.description;
      row.shortcut_mode = s.mode;
      row.shortcut_name = s.name;
      row.shortcut_placeholder = s.placeholder;
      row.shortcut_prefix = prefix;
      row.shortcut_type = s.type;
      row.shortcut_target = s.target;
      row.shortcut_template = s.url_template;
      rows.push_back(std::move(row));
    }
  } else if (page == "search") {
    append_search_rows(rows, config, plugins, page, language);
  }
  for (const SettingsPluginInfo& plugin : plugins) {
    if (plugin_page_id(plugin) == page) {
      append_plugin_rows(rows, config, plugin, page, language);
      return rows;
    }
  }
  if (page == "plugins") {
    const bool any = !plugins.empty();
    rows.push_back(make_settings_row(
        page, "plugins.info", settings_text(language, any ? "Plugin settings" : "No plugins installed"),
        settings_text(language, any ? "Select a plugin from the sidebar to manage its settings."
                                    : "Install a plugin to manage its settings here."),
        "info", "", 0, 0, 0));
  }
  return rows;
}

void set_settings_rows(SettingsWindow& window, std::vector<SettingsEntry> rows) {
  if (auto model = window.get_entries()) {
    model->merge_rows(std::move(rows));
    return;
  }
  window.set_entries(make_settings_entry_model(std::move(rows)));
}

void refresh_settings_page(SettingsWindow& window, const Config& config, const SettingsPlugins& plugins,
                           std::string_view language) {
  const std::string shown = window.get_current_page_id();
  std::string page = shown;
  if (page.starts_with("plugin/") && std::none_of(plugins.begin(), plugins.end(), [&](const SettingsPluginInfo& p) {
        return plugin_page_id(p) == page;
      }))
    page = "general";
  std::vector<SettingsPageItem> pages = settings_page_list(language, plugins);
  if (auto model = window.get_pages()) {
    model->set_rows(std::move(pages));
  } else {
    window.set_pages(std::make_shared<SettingsPageModel>(std::move(pages)));
  }
  window.set_current_page_id(page);
  if (page.starts_with("plugin/")) window.set_plugins_expanded(true);
  window.set_current_page_title(settings_page_title(page, language, plugins));
  if (page != shown) window.scroll_entries_to_top();
  set_settings_rows(window, build_settings_page(config, plugins, page, language));
}

void set_update_status(SettingsWindow& window, std::string_view button_label, std::string_view status_text) {
  // A late answer must not put the Updates rows under another page's title.
  if (window.get_current_page_id() != "updates") return;
  const Config config = load_config_or_default().config;
  std::vector<SettingsEntry> rows = build_settings_page(config, {}, "updates", config.language);
  for (SettingsEntry& row : rows) {
    if (row.key != "check_updates") continue;
    row.value = settings_text(config.language, button_label);
    row.description = update_description(config.language, status_text);
    break;
  }
  set_settings_rows(window, std::move(rows));
}

}  // namespace vemra::ui::settings
