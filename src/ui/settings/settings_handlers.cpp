#include "ui/settings/settings_handlers.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "core/config/config_file.h"
#include "ui/settings/settings_pages.h"
#include "ui/settings/plugin_and_keyword_settings_p.h"
#include "ui/settings/settings_values_p.h"
#include "utils/text.h"

namespace vemra::ui::settings {
namespace {

constexpr std::string_view kCategoryPrefix = "priority:category:";
constexpr std::string_view kPluginOrderPrefix = "priority:plugin:";


// The handlers' edits: the change and its save on the settings worker; after a success the
// page is rebuilt from the file as re-read and the status line cleared.
void edit_config(const SettingsContext& context, std::function<Status(Config&)> change) {
  ConfigEdit edit;
  edit.change = [change = std::move(change)](Config& config) -> Status {
    VEMRA_TRY(change(config));
    return save_config(config);
  };
  submit_config_edit(context, std::move(edit), [](const SettingsContext& gui, const ConfigEditResult& result) {
    auto window = gui.settings.lock();
    if (!window) return;
    refresh_settings_page(*window, result.reloaded.config, gui.plugins, result.reloaded.config.language);
    set_settings_status_info(*window, "");
  });
}

platform::UiWindow ui_window(SettingsWindow& window) { return platform::UiWindow{window.window()}; }

Status drop_in_config(Config& config, const SettingsPlugins& plugins, const std::string& payload,
                      const std::string& target, bool after) {
  if (payload.starts_with(kCategoryPrefix) && target.starts_with(kCategoryPrefix))
    return drop_priority_item(config.result_order, std::string_view(payload).substr(kCategoryPrefix.size()),
                              std::string_view(target).substr(kCategoryPrefix.size()), after);
  if (payload.starts_with(kPluginOrderPrefix) && target.starts_with(kPluginOrderPrefix)) {
    std::vector<std::string> list = plugin_priority_list(config, plugins);
    VEMRA_TRY(drop_priority_item(list, std::string_view(payload).substr(kPluginOrderPrefix.size()),
                                 std::string_view(target).substr(kPluginOrderPrefix.size()), after));
    config.plugin_order = std::move(list);
    return {};
  }
  return Error("Priority items must be dropped within the same list");
}

}  // namespace

void settings_close_handler(const SettingsWindowWeak& window) {
  if (auto settings = window.lock()) (void)hide_settings_window(settings);
}

void page_selected_handler(const SettingsContext& context, const std::string& page_id) {
  const Config config = load_config_or_default().config;
  auto window = context.settings.lock();
  if (!window) return;
  set_settings_status_info(*window, "");
  window->end_hotkey_recording();  // its field goes with the page
  window->set_current_page_id(page_id);
  window->set_current_page_title(settings_page_title(page_id, config.language, context.plugins));
  window->scroll_entries_to_top();
  set_settings_rows(*window, build_settings_page(config, context.plugins, page_id, config.language));
}

void browse_folder_handler(const SettingsContext& context, const std::string& row_key) {
  auto window = context.settings.lock();
  if (!window) return;
  std::optional<std::uint64_t> owner;
  if (window->window()) owner = static_cast<std::uint64_t>(window->window()->winId());
  auto picked = context.services.pick_folder(owner);
  if (!picked.ok()) {
    set_settings_status(*window,
                        settings_text(default_settings_language(), "Could not open the folder picker") + ": " +
                            picked.error().message(),
                        true);
    return;
  }
  if (!picked->has_value()) return;
  edit_config(context, [row_key, folder = std::filesystem::path(**picked)](Config& config) {
    return add_indexed_folder(config, row_key, folder);
  });
}

bool can_drop_priority(const std::optional<std::string>& payload, const std::string& target) {
  if (!payload) return false;
  return (payload->starts_with(kCategoryPrefix) && target.starts_with(kCategoryPrefix)) ||
         (payload->starts_with(kPluginOrderPrefix) && target.starts_with(kPluginOrderPrefix));
}

void priority_drop_handler(const SettingsContext& context, const std::optional<std::string>& payload,
                           const std::string& target, bool after) {
  if (!payload) {
    if (auto window = context.settings.lock())
      show_settings_error(*window, default_settings_language(), Error("Type not supplied by data transfer"));
    return;
  }
  edit_config(context, [plugins = context.plugins, payload = *payload, target, after](Config& config) {
    return drop_in_config(config, plugins, payload, target, after);
  });
}

Status drop_priority_item(std::vector<std::string>& list, std::string_view source, std::string_view target,
                          bool after) {
  if (source == target) return {};
  const auto from = std::find(list.begin(), list.end(), source);
  if (from == list.end()) return Error("Priority item no longer exists: " + std::string(source));
  if (std::find(list.begin(), list.end(), target) == list.end())
    return Error("Priority drop target no longer exists: " + std::string(target));
  std::string moved = std::move(*from);
  list.erase(from);
  auto at = std::find(list.begin(), list.end(), target);
  if (after) ++at;
  list.insert(at, std::move(moved));
  return {};
}

Status save_shortcut_to_config(Config& config, const SettingsPlugins& plugins, std::int32_t index,
                               const ShortcutForm& form) {
  ShortcutConfig record;
  record.name = trim(form.name);
  record.prefix = trim(form.prefix);
  record.placeholder = trim(form.placeholder);
  record.url_template = trim(form.url_template);
  record.target = trim(form.target);
  record.arguments = trim(form.arguments);
  record.description = trim(form.description);
  record.type = form.type;
  record.mode = form.mode;
  if (record.name.empty() || record.prefix.empty()) return Error("Shortcut name and prefix are required");
  if (record.type != "url" && record.type != "command" && record.type != "application")
    return Error("Invalid shortcut type");
  if (record.mode != "execute" && record.mode != "search" && record.mode != "panel")
    return Error("Invalid shortcut mode");
  if (record.type == "url" && record.url_template.find("{query}") == std::string::npos)
    return Error("URL template must contain {query}");
  if (record.type != "url" && record.target.empty()) return Error("Application or command target is required");
  if (equals_ignore_ascii_case(record.prefix, config.shortcut_keywords.web_search) ||
      equals_ignore_ascii_case(record.prefix, config.shortcut_keywords.command))
    return Error("Shortcut prefix is already used by a built-in shortcut");
  for (const SettingsPluginInfo& plugin : plugins)
    for (const SettingsPluginCommand& command : plugin.commands)
      for (const std::string& word : effective_action_words(config, plugin, command))
        if (equals_ignore_ascii_case(record.prefix, word)) return Error("Shortcut prefix is already used by a plugin");
  for (std::size_t i = 0; i < config.shortcuts.size(); ++i)
    if (static_cast<std::int64_t>(i) != index && trim(config.shortcuts[i].prefix) == record.prefix)
      return Error("Shortcut prefix is already in use");
  if (index == -1) {
    config.shortcuts.push_back(std::move(record));
  } else if (index >= 0 && static_cast<std::size_t>(index) < config.shortcuts.size()) {
    config.shortcuts[static_cast<std::size_t>(index)] = std::move(record);
  } else {
    return Error("Shortcut no longer exists");
  }
  return {};
}

void shortcut_save_handler(const SettingsContext& context, std::int32_t index, const ShortcutForm& form) {
  edit_config(context, [plugins = context.plugins, index, form](Config& config) {
    return save_shortcut_to_config(config, plugins, index, form);
  });
}

void shortcut_delete_handler(const SettingsContext& context, std::int32_t index) {
  edit_config(context, [index](Config& config) -> Status {
    if (index < 0 || static_cast<std::size_t>(index) >= config.shortcuts.size())
      return Error("Shortcut no longer exists");
    config.shortcuts.erase(config.shortcuts.begin() + index);
    return {};
  });
}

void show_settings_window(const SettingsWindowHandle& window, const SettingsPlugins& plugins,
                          const platform::PlatformHandle& platform) {
  if (!window) return;
  const Config config = load_config_or_default().config;
  refresh_settings_page(*window, config, plugins, config.language);
  set_settings_status(*window, "", false);
  (void)present_settings_window(window);
  if (QQuickWindow* w = window->window()) w->requestUpdate();
  if (!platform) return;
  platform->bring_window_to_front(ui_window(*window));
  QTimer::singleShot(10, QCoreApplication::instance(), [weak = SettingsWindowWeak(window), platform] {
    auto shown = weak.lock();
    if (!shown) return;
    const float height = shown->window() ? static_cast<float>(shown->window()->height()) : 0.0f;
    platform->center_window_on_monitor(ui_window(*shown), height);
    platform->bring_window_to_front(ui_window(*shown));
  });
}

}  // namespace vemra::ui::settings
