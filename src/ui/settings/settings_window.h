// The settings window: a C++ face over the QML root. The settings controller writes its pages,
// rows, page title, status line and theme; every edit the user makes comes back through one of
// the eight callbacks. The window holds no settings of its own. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "ui/shared/launcher_records.h"
#include "ui/shared/window_declarations.h"
#include "ui/settings/settings_records.h"
#include "ui/settings/settings_window_models.h"
#include "utils/result.h"

class QObject;
class QQmlEngine;
class QQuickWindow;
class QVariant;

namespace vemra::ui {

class SettingsBridge;

#define VEMRA_SETTINGS_WRITTEN_PROPERTIES(X) \
  X(std::string, current_page_id)            \
  X(std::string, current_page_title)         \
  X(bool, dark_mode)                         \
  X(Color, accent_color)                     \
  X(bool, animations_enabled)                \
  X(std::string, font_family)                \
  X(float, font_size)                        \
  X(std::string, status_text)                \
  X(bool, status_is_error)                   \
  X(bool, edge_to_edge)                      \
  X(bool, plugins_expanded)

#define VEMRA_SETTINGS_COMPUTED_PROPERTIES(X) \
  X(Color, window_background_color)           \
  X(Color, window_border_color)

#define VEMRA_SETTINGS_MODEL_PROPERTIES(X) \
  X(SettingsPageModel, pages)              \
  X(SettingsEntryModel, entries)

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
                         const std::string&, const std::string&, const std::string&))

// The toolkit's colour scheme for the standard widgets (combo boxes, scroll bars).
enum class ColorScheme { unknown = 0, dark = 1, light = 2 };

class SettingsWindow {
 public:
  ~SettingsWindow();
  SettingsWindow(const SettingsWindow&) = delete;
  SettingsWindow& operator=(const SettingsWindow&) = delete;

  VEMRA_SETTINGS_WRITTEN_PROPERTIES(VEMRA_WINDOW_DECLARE_WRITTEN)

  VEMRA_SETTINGS_COMPUTED_PROPERTIES(VEMRA_WINDOW_DECLARE_COMPUTED)

  // Setting a model to the one the window holds changes nothing.
  VEMRA_SETTINGS_MODEL_PROPERTIES(VEMRA_WINDOW_DECLARE_MODEL)

  // A callback without a handler does nothing and answers the type's default (false).
  VEMRA_SETTINGS_CALLBACKS(VEMRA_WINDOW_DECLARE_CALLBACK)

  // The scheme of the standard widgets; `follow_dark_mode` sets it from `dark_mode` now and
  // again at every change of `dark_mode`.
  ColorScheme get_color_scheme() const;
  void set_color_scheme(ColorScheme scheme);
  void follow_dark_mode();

  // "" (source texts), "en" or "zh-CN"; any other name changes nothing and answers false.
  bool select_language(const std::string& name);
  std::string get_language() const;

  // Sets the entry list's vertical scroll offset to 0 (a page change does).
  void scroll_entries_to_top();
  float get_entries_scroll_offset() const;

  // The toolkit's window: shown, hidden, its native window and size.
  QQuickWindow* window() const { return window_; }
  QObject* root() const;

 private:
  friend Result<std::shared_ptr<SettingsWindow>> new_settings_window();
  SettingsWindow();

  QVariant read(const char* name) const;
  void write(const char* name, const QVariant& value);

  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<SettingsBridge> bridge_;
  QQuickWindow* window_ = nullptr;  // owned; deleted before the engine

#define VEMRA_MODEL_MEMBER(type, name) std::shared_ptr<type> name##_;
  VEMRA_SETTINGS_MODEL_PROPERTIES(VEMRA_MODEL_MEMBER)
#undef VEMRA_MODEL_MEMBER
#define VEMRA_CALLBACK_MEMBER(name, ...) Callback<__VA_ARGS__> name##_;
  VEMRA_SETTINGS_CALLBACKS(VEMRA_CALLBACK_MEMBER)
#undef VEMRA_CALLBACK_MEMBER
};

using SettingsWindowHandle = std::shared_ptr<SettingsWindow>;
// What handlers and posted jobs hold: it does not keep the window alive.
using SettingsWindowWeak = std::weak_ptr<SettingsWindow>;

// Builds the window, hidden, with its native window. Needs the QGuiApplication to exist.
Result<SettingsWindowHandle> new_settings_window();
Status present_settings_window(const SettingsWindowHandle& window);
Status hide_settings_window(const SettingsWindowHandle& window);

}  // namespace vemra::ui
