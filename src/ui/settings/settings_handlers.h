// The settings window's handlers other than setting changed: page selection, close, the folder
// picker, priority drag and drop, custom shortcut save and delete, and opening the window.
// All run on the event loop and report through the status line; the file changes they make are
// carried out on the settings worker (`submit_config_edit`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/settings/settings_apply.h"

namespace vemra::ui::settings {

// The nine texts of the shortcut form, in the window's order.
struct ShortcutForm {
  std::string arguments;
  std::string description;
  std::string mode;
  std::string name;
  std::string placeholder;
  std::string prefix;
  std::string type;
  std::string target;
  std::string url_template;
  bool operator==(const ShortcutForm&) const = default;
};

void settings_close_handler(const SettingsWindowWeak& window);
void page_selected_handler(const SettingsContext& context, const std::string& page_id);
void browse_folder_handler(const SettingsContext& context, const std::string& row_key);
bool can_drop_priority(const std::optional<std::string>& payload, const std::string& target);
void priority_drop_handler(const SettingsContext& context, const std::optional<std::string>& payload,
                           const std::string& target, bool after);
void shortcut_save_handler(const SettingsContext& context, std::int32_t index, const ShortcutForm& form);
void shortcut_delete_handler(const SettingsContext& context, std::int32_t index);

// Moves `source` before (or after) `target`; the same item is no change.
Status drop_priority_item(std::vector<std::string>& list, std::string_view source, std::string_view target,
                          bool after);
// The checked record the form describes; nothing is saved.
Status save_shortcut_to_config(Config& config, const SettingsPlugins& plugins, std::int32_t index,
                               const ShortcutForm& form);

// Rebuilds the page from the saved file, then shows, fronts and (after 10 ms) centres the window.
void show_settings_window(const SettingsWindowHandle& window, const SettingsPlugins& plugins,
                          const platform::PlatformHandle& platform);

}  // namespace vemra::ui::settings
