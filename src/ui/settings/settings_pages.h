// The rows of a settings page, built from the configuration, the catalogue and the installed
// plugins, and their delivery to the window so that unchanged rows stay untouched. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "ui/settings/settings_catalogue.h"
#include "ui/settings/settings_records.h"
#include "ui/settings/settings_window.h"

namespace vemra::ui::settings {

// The version the Updates page names.
inline constexpr const char* kInstalledVersionText = "v0.1.9";

std::vector<SettingsEntry> build_settings_page(const Config& config, const SettingsPlugins& plugins,
                                               std::string_view page_id, std::string_view language);

std::vector<SettingsEntry> settings_entries_to_rows(const std::vector<SettingDefinition>& catalogue,
                                                    std::string_view page_id, const Config& config,
                                                    std::string_view language);

SettingsEntry make_settings_row(std::string section, std::string key, std::string title, std::string description,
                                std::string kind, std::string value, std::int32_t minimum, std::int32_t maximum,
                                std::int32_t step);

// Kind "priority": value is the 1-based position, range 0..count-1, the key as drag payload.
SettingsEntry make_priority_row(std::string section, std::string key, std::string title, std::string description,
                                std::int32_t index, std::int32_t count);

// Installs a row model when the window has none, else rewrites only the rows that differ.
void set_settings_rows(SettingsWindow& window, std::vector<SettingsEntry> rows);

// Rebuilds the page list and the page shown; a plugin page whose plugin is gone becomes
// "general" and the list scrolls to the top.
void refresh_settings_page(SettingsWindow& window, const Config& config, const SettingsPlugins& plugins,
                           std::string_view language);

// The Updates page with a state: the button label and the status text (English source texts,
// translated here). Rows are rewritten only while the Updates page is shown.
void set_update_status(SettingsWindow& window, std::string_view button_label, std::string_view status_text);

}  // namespace vemra::ui::settings
