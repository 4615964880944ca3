#include "ui/settings/settings_controller.h"

#include <QString>

#include <algorithm>
#include <utility>

#include "core/config/config_file.h"
#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_values_p.h"
#include "ui/shared/window_appearance.h"
#include "utils/translation.h"

namespace vemra::ui::settings {

SettingsPlugins ordered_settings_plugins(SettingsPlugins plugins) {
  const auto lower = [](const std::string& name) { return QString::fromStdString(name).toLower(); };
  std::stable_sort(plugins.begin(), plugins.end(), [&](const SettingsPluginInfo& a, const SettingsPluginInfo& b) {
    return lower(a.name) < lower(b.name);
  });
  return plugins;
}

void install_settings_handlers(const SettingsContext& context) {
  auto window = context.settings.lock();
  if (!window) return;
  // The handlers hold the window weakly, so the window never keeps itself alive.
  window->on_setting_changed(
      [context](const std::string& key, const std::string& value) { setting_changed_handler(context, key, value); });
  window->on_page_selected([context](const std::string& page) { page_selected_handler(context, page); });
  window->on_close_requested([weak = context.settings] { settings_close_handler(weak); });
  window->on_browse_folder([context](const std::string& key) { browse_folder_handler(context, key); });
  window->on_can_drop_priority(
      [](const DragData& drag, const std::string& target) { return can_drop_priority(drag.text, target); });
  window->on_priority_dropped([context](const DragData& drag, const std::string& target, bool after) {
    priority_drop_handler(context, drag.text, target, after);
  });
  window->on_shortcut_saved([context](int index, const std::string& arguments, const std::string& description,
                                      const std::string& mode, const std::string& name,
                                      const std::string& placeholder, const std::string& prefix,
                                      const std::string& type, const std::string& target,
                                      const std::string& url_template) {
    shortcut_save_handler(context, index,
                          ShortcutForm{arguments, description, mode, name, placeholder, prefix, type, target,
                                       url_template});
  });
  window->on_shortcut_deleted([context](int index) { shortcut_delete_handler(context, index); });
  // The keys a hotkey field records must not also show the launcher.
  window->on_hotkey_recording_changed([pause = context.services.pause_hotkey](bool recording) {
    if (pause) pause(recording);
  });
}

SettingsController::SettingsController(SettingsContext context) : context_(std::move(context)) {
  install_settings_handlers(context_);
  if (auto window = context_.settings.lock()) {
    const Config config = load_config_or_default().config;
    refresh_settings_page(*window, config, context_.plugins, config.language);
  }
}

void SettingsController::open() const {
  show_settings_window(context_.settings.lock(), context_.plugins, context_.platform);
}

void SettingsController::config_reloaded(const Config& config) const {
  auto window = context_.settings.lock();
  if (!window) return;
  select_language_in_windows(resolve_ui_language(config.language), nullptr, window.get());
  apply_fonts_to_windows(effective_font_family(config.font_family), static_cast<float>(config.font_size), nullptr,
                         window.get());
  refresh_settings_page(*window, config, context_.plugins, config.language);
}

void SettingsController::fonts_ready() const {
  set_font_families_ready();
  auto window = context_.settings.lock();
  if (!window) return;
  const LoadedConfig loaded = load_config_or_default();
  refresh_settings_page(*window, loaded.config, context_.plugins, loaded.config.language);
  if (!loaded.loaded) return;
  // The interface font can stand in for "System default" only now that the families are known.
  const std::string family = effective_font_family(loaded.config.font_family);
  if (!family.empty() && family != loaded.config.font_family) window->set_font_family(family);
}

void SettingsController::set_plugins(SettingsPlugins plugins) {
  context_.plugins = std::move(plugins);
  install_settings_handlers(context_);
}

}  // namespace vemra::ui::settings
