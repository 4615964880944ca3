#include "ui/launcher/config_reload.h"

#include "core/config/config_file.h"
#include "ui/launcher/window_visibility.h"
#include "ui/shared/window_appearance.h"
#include "core/engine/query_text.h"
#include "utils/translation.h"

namespace vemra::ui {

void apply_reloaded_config(const SharedWindowState& state, const Config& config) {
  LauncherState& l = *state->launcher;
  l.ui_language = config.language;
  set_ui_language_setting(config.language);
  const std::string resolved = resolve_ui_language(config.language);
  theme_both_windows(*state, config, use_dark_theme(config, *state->platform));
  const std::string family = effective_font_family(config.font_family);
  if (auto window = l.window.lock()) {
    (void)window->select_language(resolved);
    window->set_font_family(family);
    window->set_font_size(static_cast<float>(config.font_size));
    window->set_compact_search(config.compact_search);
    if (config.compact_search && is_blank(l.last_query_text) && !window->get_session_active()) {
      window->set_compact_expanded(false);
    }
    window->set_window_width(static_cast<int>(config.window_width));
    window->set_window_height(static_cast<float>(config.window_height));
    sync_height_and_center(*state, *window);
    window->set_list_item_height(static_cast<float>(config.list_item_height));
  }
  if (state->settings_controller) state->settings_controller->config_reloaded(config);
}

void apply_font_after_warmup(const SharedWindowState& state) {
  set_font_families_ready();
  if (state->settings_controller) state->settings_controller->fonts_ready();
  LoadedConfig loaded = load_config_or_default();
  if (!loaded.loaded) return;
  const std::string family = effective_font_family(loaded.config.font_family);
  if (family.empty() || family == loaded.config.font_family) return;
  if (auto window = state->launcher->window.lock()) window->set_font_family(family);
}

}  // namespace vemra::ui
