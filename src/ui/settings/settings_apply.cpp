#include "ui/settings/settings_apply.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "core/config/config_file.h"
#include "core/config/config_normalize.h"
#include "core/model/plugin_values.h"
#include "utils/text.h"
#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_parse_p.h"
#include "ui/settings/plugin_and_keyword_settings_p.h"
#include "ui/settings/settings_values_p.h"
#include "utils/translation.h"

namespace vemra::ui::settings {
namespace {

constexpr std::string_view kCategoryPrefix = "priority:category:";
constexpr std::string_view kPluginOrderPrefix = "priority:plugin:";
constexpr std::string_view kFolderPrefix = "providers.indexed_directories:";

void report(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

std::int32_t step_saturating(std::int32_t current, std::int32_t step, bool up) {
  const std::int64_t next = static_cast<std::int64_t>(current) + (up ? step : -static_cast<std::int64_t>(step));
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(next, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// The current value of a numeric setting, for stepping.
Result<std::int32_t> current_number(const Config& config, const SettingsPlugins& plugins, std::string_view key) {
  if (auto parsed = parse_i32(setting_value_text(config, key)); parsed.ok()) return *parsed;
  if (const auto parts = split_plugin_preference_key(key)) {
    const std::string plugin_id(parts->plugin_id);
    const std::string pref_key(parts->preference_key);
    const auto stored = config.plugins.find(plugin_id);
    if (stored == config.plugins.end() || !stored->second.preferences.contains(pref_key)) {
      // Nothing stored yet: step from the declared default.
      const SettingsPluginInfo* plugin = find_settings_plugin(plugins, plugin_id);
      const SettingsPluginPreference* preference = plugin ? find_plugin_preference(*plugin, pref_key) : nullptr;
      if (preference && preference->default_value.is_u64())
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(preference->default_value.as_u64()));
      if (preference && preference->default_value.is_i64())
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(preference->default_value.as_i64()));
      return 0;
    }
  }
  return Error("setting is not numeric: " + std::string(key));
}

Status set_toggle(bool& field, std::string_view value) {
  VEMRA_TRY_ASSIGN(field, parse_toggle_value(value));
  return {};
}

Status apply_exact_key(Config& config, const SettingsPlugins& plugins, std::string_view key, std::string value) {
  struct Toggle {
    const char* key;
    bool Config::*field;
  };
  static const Toggle kToggles[] = {
      {"show_on_startup", &Config::show_on_startup},
      {"run_at_sign_in", &Config::run_at_sign_in},
      {"hide_on_focus_loss", &Config::hide_on_focus_loss},
      {"animations_enabled", &Config::animations_enabled},
      {"fuzzy_search", &Config::fuzzy_search},
      {"compact_search", &Config::compact_search},
      {"separate_launch_entries", &Config::separate_launch_entries},
      {"show_advanced_details", &Config::show_advanced_details},
      {"show_advanced_launch_entries", &Config::show_advanced_launch_entries},
      {"file_search_enabled", &Config::file_search_enabled},
  };
  for (const Toggle& toggle : kToggles)
    if (key == toggle.key) return set_toggle(config.*toggle.field, value);
  if (key == "providers.store_apps") return set_toggle(config.providers.store_apps, value);
  if (key == "providers.start_menu") return set_toggle(config.providers.start_menu, value);
  if (key == "providers.desktop") return set_toggle(config.providers.desktop, value);
  if (key == "providers.control_panel") return set_toggle(config.providers.control_panel, value);

  if (key == "hotkey") config.hotkey = std::move(value);
  else if (key == "theme") config.theme = std::move(value);
  else if (key == "language") config.language = std::move(value);
  else if (key == "renderer") config.renderer = std::move(value);
  else if (key == "accent_color") return parse_accent_color(config, value);
  else if (key == "font_family") config.font_family = trim(value);
  else if (key == "font_size") {
    VEMRA_TRY_ASSIGN(const std::uint32_t size, parse_setting_u32(value, key));
    config.font_size = std::clamp<std::uint32_t>(size, 11, 20);
  } else if (key == "list_item_height") {
    // Brought into range by the normalising reload.
    VEMRA_TRY_ASSIGN(config.list_item_height, parse_setting_u32(value, key));
  } else if (key == "file_search_backend") {
    if (value != "auto" && value != "everything" && value != "windows-index")
      return Error("unknown file search backend: " + value);
    config.file_search_backend = std::move(value);
  } else if (key == "file_search_keyword") {
    config.file_search_keyword = normalize_keyword(value, 'e');
  } else if (key == "providers.indexed_extensions") {
    config.providers.indexed_extensions = parse_extension_list(value);
  } else if (key == "shortcut_keywords.web_search") {
    return apply_shortcut_keyword(config, plugins, "web_search", value);
  } else if (key == "shortcut_keywords.command") {
    return apply_shortcut_keyword(config, plugins, "command", value);
  } else if (key.starts_with(kPluginIdPrefix)) {
    return apply_plugin_setting(config, plugins, key, value);
  } else {
    return Error("unknown setting: " + std::string(key));
  }
  return {};
}

Result<std::size_t> parse_folder_index(std::string_view suffix) {
  auto index = parse_u32(suffix);
  if (!index.ok()) return Error("invalid indexed folder", std::move(index).error());
  return static_cast<std::size_t>(*index);
}

void create_desktop_shortcut_action(const SettingsContext& context) {
  const std::string language = default_settings_language();
  auto created = [&]() -> Result<bool> {
    auto program = context.services.locate_program();
    if (!program.ok() || program->empty()) return Error("could not locate vemra");
    return context.services.create_desktop_shortcut(*program);
  }();
  auto window = context.settings.lock();
  if (!window) return;
  if (!created.ok()) {
    show_settings_error(*window, language, created.error());
  } else {
    set_settings_status_info(*window, settings_text(language, *created ? "Vemra desktop shortcut created."
                                                                       : "A Vemra desktop shortcut already exists."));
  }
}

void check_updates_action(const SettingsContext& context) {
  const SettingsUpdates& updates = context.services.updates;
  if (!updates.begin) return;
  const UpdateAction action = updates.begin();
  const std::string language = default_settings_language();
  if (action.kind == UpdateAction::Kind::Ignore) return;
  auto window = context.settings.lock();
  if (action.kind == UpdateAction::Kind::Check) {
    if (window) {
      set_settings_status_info(*window, settings_text(language, "Checking for updates…"));
      set_update_status(*window, "Checking…", "Contacting the Vemra update service.");
    }
    if (updates.start_check) updates.start_check(context.settings);
    return;
  }
  if (window) {
    set_settings_status_info(*window, "Downloading Vemra " + action.version +
                                          ". The executable will be replaced after verification.");
    set_update_status(*window, "Installing…", "Downloading and verifying the update package.");
  }
  if (updates.start_install) updates.start_install(context.settings);
}

void select_language_everywhere(const SettingsContext& context, const std::string& language) {
  set_ui_language_setting(language);
  auto launcher = context.launcher.lock();
  auto window = context.settings.lock();
  select_language_in_windows(resolve_ui_language(language), launcher.get(), window.get());
}

// The saved configuration, as re-read, applied to both windows and the page shown.
void follow_up(const SettingsContext& context, const std::string& key, const LoadedConfig& reloaded) {
  const Config& config = reloaded.config;
  if (reloaded.loaded && key == "language") select_language_everywhere(context, config.language);
  if (context.animations_enabled) context.animations_enabled->store(config.animations_enabled);
  auto launcher = context.launcher.lock();
  auto window = context.settings.lock();
  if (context.platform)
    apply_theme_to_windows(use_dark_theme(config, *context.platform), config, *context.platform, launcher.get(),
                           window.get());
  apply_fonts_to_windows(effective_font_family(config.font_family), static_cast<float>(config.font_size),
                         launcher.get(), window.get());
  if (window) {
    refresh_settings_page(*window, config, context.plugins, config.language);
    set_settings_status_info(*window, "");
  }
}

}  // namespace

std::string default_settings_language() { return default_config().language; }

void set_settings_status(SettingsWindow& window, const std::string& text, bool is_error) {
  window.set_status_text(text);
  window.set_status_is_error(is_error);
}

void set_settings_status_info(SettingsWindow& window, const std::string& text) {
  set_settings_status(window, text, false);
}

std::string translate_settings_error(std::string_view language, std::string_view message) {
  struct Pattern {
    std::string_view prefix;
    std::string_view source;
    std::string_view placeholder;
  };
  static constexpr Pattern kPatterns[] = {
      {"Folder does not exist: ", "Folder does not exist: {path}", "{path}"},
      {"Priority item no longer exists: ", "Priority item no longer exists: {id}", "{id}"},
      {"Priority drop target no longer exists: ", "Priority drop target no longer exists: {target}", "{target}"},
  };
  for (const Pattern& p : kPatterns) {
    if (!message.starts_with(p.prefix)) continue;
    std::string text = settings_text(language, p.source);
    if (const std::size_t at = text.find(p.placeholder); at != std::string::npos)
      text.replace(at, p.placeholder.size(), message.substr(p.prefix.size()));
    return text;
  }
  return settings_text(language, message);
}

void show_settings_error(SettingsWindow& window, std::string_view language, const Error& error) {
  set_settings_status(window, translate_settings_error(language, error.message()), true);
}

void setting_changed_handler(const SettingsContext& context, const std::string& key, const std::string& value) {
  apply_setting(context, key, value);
}

Status apply_setting_to_config(Config& config, const SettingsPlugins& plugins, std::string_view key,
                               std::string value) {
  if (key == "plugins.info") return {};
  if (key == "priority:reset") {
    config.result_order = default_result_order();
    std::vector<std::string> ids;
    for (const SettingsPluginInfo& plugin : plugins) ids.push_back(plugin.id);
    std::stable_sort(ids.begin(), ids.end());
    config.plugin_order = std::move(ids);
    return {};
  }
  if (key.starts_with(kCategoryPrefix)) {
    const std::string_view category = key.substr(kCategoryPrefix.size());
    const std::vector<std::string> known = default_result_order();
    if (std::find(known.begin(), known.end(), category) == known.end())
      return Error("unknown result category: " + std::string(category));
    return move_priority_item(config.result_order, category, value);
  }
  if (key.starts_with(kPluginOrderPrefix)) {
    const std::string_view id = key.substr(kPluginOrderPrefix.size());
    if (!find_settings_plugin(plugins, id)) return Error("plugin is not installed: " + std::string(id));
    std::vector<std::string> list = plugin_priority_list(config, plugins);
    VEMRA_TRY(move_priority_item(list, id, value));
    config.plugin_order = std::move(list);
    return {};
  }
  if (key.starts_with(kFolderPrefix)) {
    const std::string_view suffix = key.substr(kFolderPrefix.size());
    if (value == "__remove__" && suffix != "add") {
      VEMRA_TRY_ASSIGN(const std::size_t index, parse_folder_index(suffix));
      auto& folders = config.providers.indexed_directories;
      if (index >= folders.size()) return Error("Indexed folder no longer exists");
      folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(index));
      return {};
    }
    return add_indexed_folder(config, key, std::filesystem::path(trim(value)));
  }
  if (value == "__increment__" || value == "__decrement__") {
    VEMRA_TRY_ASSIGN(const std::int32_t current, current_number(config, plugins, key));
    VEMRA_TRY_ASSIGN(const SettingRange range, settings_entry_for_key(key, plugins));
    std::int32_t next = step_saturating(current, range.step, value == "__increment__");
    next = std::min(next, range.maximum);
    next = std::max(next, range.minimum);
    value = std::to_string(next);
  } else if (value == "__cycle__") {
    const std::vector<SettingDefinition> catalogue = build_settings_catalog();
    const auto d = std::find_if(catalogue.begin(), catalogue.end(),
                                [&](const SettingDefinition& entry) { return entry.key == key; });
    if (d == catalogue.end() || d->options.empty())
      return Error("setting does not support choices: " + std::string(key));
    const std::string current = setting_value_text(config, key);
    const auto at = std::find(d->options.begin(), d->options.end(), current);
    const std::size_t position = at == d->options.end() ? 0 : static_cast<std::size_t>(at - d->options.begin());
    value = d->options[(position + 1) % d->options.size()];
  }
  return apply_exact_key(config, plugins, key, std::move(value));
}

void apply_setting(const SettingsContext& context, const std::string& key, const std::string& value) {
  if (value == "__action__" && key == "create_desktop_shortcut") return create_desktop_shortcut_action(context);
  if (value == "__action__" && key == "check_updates") return check_updates_action(context);

  ConfigEdit edit;
  edit.setting_key = key;
  edit.change = [key, value, plugins = context.plugins, set_run_at_sign_in = context.services.set_run_at_sign_in](
                    Config& config) -> Status {
    const bool old_run_at_sign_in = config.run_at_sign_in;
    VEMRA_TRY(apply_setting_to_config(config, plugins, key, value));
    if (key == "run_at_sign_in") VEMRA_TRY(set_run_at_sign_in(config.run_at_sign_in));
    if (auto saved = save_config(config); !saved.ok()) {
      if (key == "run_at_sign_in") {
        if (auto undone = set_run_at_sign_in(old_run_at_sign_in); !undone.ok())
          report("could not roll back Windows sign-in startup setting: " + undone.error().chain());
      }
      return saved;
    }
    return {};
  };
  submit_config_edit(context, std::move(edit), [key](const SettingsContext& gui, const ConfigEditResult& result) {
    follow_up(gui, key, result.reloaded);
  });
}

void submit_config_edit(const SettingsContext& context, ConfigEdit edit,
                        std::function<void(const SettingsContext&, const ConfigEditResult&)> saved) {
  // The answer holds the context without the edit queue, so that the queue is never released
  // on its own worker.
  SettingsContext gui = context;
  gui.edits.reset();
  auto done = [gui = std::move(gui), saved = std::move(saved)](const ConfigEditResult& result) {
    auto window = gui.settings.lock();
    if (result.load_error) {
      if (window) show_settings_error(*window, default_settings_language(), *result.load_error);
      return;
    }
    if (!result.outcome.ok()) {
      if (window) show_settings_error(*window, result.language, result.outcome.error());
      return;
    }
    saved(gui, result);
  };
  if (context.edits) {
    context.edits->submit(std::move(edit), std::move(done));
  } else {
    std::make_shared<SettingsEdits>()->submit(std::move(edit), std::move(done));
  }
}

Status parse_accent_color(Config& config, std::string_view text) {
  const std::string value = trim(text);
  if (value.empty()) {
    config.accent_color.clear();
    return {};
  }
  if (equals_ignore_ascii_case(value, "system")) {
    config.accent_color = "system";
    return {};
  }
  std::string_view digits = value;
  while (digits.starts_with('#')) digits.remove_prefix(1);
  const bool hex = digits.size() == 6 && std::all_of(digits.begin(), digits.end(), [](char c) {
                     return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                   });
  if (!hex) return Error("Accent color must be empty, system, or an explicit #RRGGBB value");
  config.accent_color = "#" + ascii_lower(digits);
  return {};
}

Status move_priority_item(std::vector<std::string>& list, std::string_view id, std::string_view value) {
  const auto at = std::find(list.begin(), list.end(), id);
  if (at == list.end()) return Error("Priority item no longer exists: " + std::string(id));
  if (value == "__move_up__") {
    if (at != list.begin()) std::iter_swap(at, at - 1);
  } else if (value == "__move_down__") {
    if (at + 1 != list.end()) std::iter_swap(at, at + 1);
  } else {
    return Error("invalid priority move: " + std::string(value));
  }
  return {};
}

bool same_folder_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return QString::fromUtf8(a.string().c_str()).toLower() == QString::fromUtf8(b.string().c_str()).toLower();
}

Status add_indexed_folder(Config& config, std::string_view key, const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) return Error("Folder does not exist: " + path.string());
  if (!key.starts_with(kFolderPrefix)) return Error("invalid indexed folder setting");
  const std::string_view suffix = key.substr(kFolderPrefix.size());
  auto& folders = config.providers.indexed_directories;
  if (suffix == "add") {
    if (std::any_of(folders.begin(), folders.end(),
                    [&](const std::filesystem::path& folder) { return same_folder_path(folder, path); }))
      return Error("Folder is already indexed");
    folders.push_back(path);
    return {};
  }
  VEMRA_TRY_ASSIGN(const std::size_t index, parse_folder_index(suffix));
  if (index >= folders.size()) return Error("Indexed folder no longer exists");
  for (std::size_t i = 0; i < folders.size(); ++i)
    if (i != index && same_folder_path(folders[i], path)) return Error("Folder is already indexed");
  folders[index] = path;
  return {};
}

std::vector<std::string> parse_extension_list(std::string_view text) {
  std::vector<std::string> extensions;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    std::string piece = trim(text.substr(start, end - start));
    const std::size_t dots = piece.find_first_not_of('.');
    piece = dots == std::string::npos ? std::string() : piece.substr(dots);
    if (!piece.empty()) extensions.push_back(ascii_lower(piece));
    start = end + 1;
  }
  return extensions;
}

std::vector<std::string> plugin_priority_list(const Config& config, const SettingsPlugins& plugins) {
  std::vector<std::string> list = effective_order(config, plugins);
  for (const std::string& id : config.plugin_order)
    if (!find_settings_plugin(plugins, id)) list.push_back(id);
  return list;
}

}  // namespace vemra::ui::settings
