// The settings window's callbacks: the nine calls the window reports (page chosen, folder
// browse, close, the priority list's drag and drop, a setting's new value, a shortcut deleted
// or saved, a hotkey field's recording begun or ended). The window owns one set and registers the handlers on it; its view model raises
// them. UI thread only.
#pragma once

#include <string>

#include "ui/settings/settings_records.h"
#include "ui/shared/window_declarations.h"

namespace vemra::ui {

// The nine texts of the shortcut form follow the index in this order: arguments, description,
// mode, name, placeholder, prefix, type, target, template.
#define VEMRA_SETTINGS_CALLBACKS(X)                                                              \
  X(page_selected, void(const std::string&))                                                     \
  X(browse_folder, void(const std::string&))                                                     \
  X(close_requested, void())                                                                     \
  X(can_drop_priority, bool(const DragData&, const std::string&))                                \
  X(priority_dropped, void(const DragData&, const std::string&, bool))                           \
  X(setting_changed, void(const std::string&, const std::string&))                               \
  X(shortcut_deleted, void(int))                                                                 \
  X(shortcut_saved, void(int, const std::string&, const std::string&, const std::string&,        \
                         const std::string&, const std::string&, const std::string&,             \
                         const std::string&, const std::string&, const std::string&))         \
  X(hotkey_recording_changed, void(bool))

// A callback without a handler does nothing and answers the type's default (false).
struct SettingsCallbacks {
#define VEMRA_SETTINGS_CALLBACK_MEMBER(name, ...) Callback<__VA_ARGS__> name;
  VEMRA_SETTINGS_CALLBACKS(VEMRA_SETTINGS_CALLBACK_MEMBER)
#undef VEMRA_SETTINGS_CALLBACK_MEMBER
};

}  // namespace vemra::ui
