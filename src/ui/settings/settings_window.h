// The settings window: a C++ face over the QML root and its view model. The settings controller
// writes its pages, rows, page title, status line and theme; every edit the user makes comes
// back through one of the eight callbacks. The window holds no settings of its own. UI thread
// only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "ui/settings/settings_callbacks.h"
#include "ui/settings/settings_list_models.h"
#include "ui/settings/settings_records.h"
#include "ui/shared/view_records.h"
#include "ui/shared/window_appearance.h"
#include "ui/shared/window_declarations.h"
#include "utils/result.h"

class QObject;
class QQmlEngine;
class QQuickWindow;

namespace vemra::ui {

class SettingsViewModel;

class SettingsWindow final : public StyledWindow {
 public:
  ~SettingsWindow();
  SettingsWindow(const SettingsWindow&) = delete;
  SettingsWindow& operator=(const SettingsWindow&) = delete;

  std::string get_current_page_id() const;
  void set_current_page_id(const std::string& id);
  std::string get_current_page_title() const;
  void set_current_page_title(const std::string& title);
  bool get_dark_mode() const;
  void set_dark_mode(bool dark);
  Color get_accent_color() const;
  void set_accent_color(Color color);
  bool get_animations_enabled() const;
  void set_animations_enabled(bool enabled);
  std::string get_font_family() const;
  void set_font_family(const std::string& family);
  float get_font_size() const;
  void set_font_size(float size);
  std::string get_status_text() const;
  void set_status_text(const std::string& text);
  bool get_status_is_error() const;
  void set_status_is_error(bool is_error);
  bool get_edge_to_edge() const;
  void set_edge_to_edge(bool edge_to_edge);
  bool get_plugins_expanded() const;
  void set_plugins_expanded(bool expanded);

  // The frame colours the window's theme gives.
  Color get_window_background_color() const;
  Color get_window_border_color() const;

  // Setting a model to the one the window holds changes nothing.
  std::shared_ptr<SettingsPageModel> get_pages() const { return pages_; }
  void set_pages(std::shared_ptr<SettingsPageModel> model);
  std::shared_ptr<SettingsEntryModel> get_entries() const { return entries_; }
  void set_entries(std::shared_ptr<SettingsEntryModel> model);

  // A callback without a handler does nothing and answers the type's default (false).
#define VEMRA_SETTINGS_WINDOW_CALLBACK(name, ...)                                          \
  void on_##name(std::function<__VA_ARGS__> handler) { calls_.name.set(std::move(handler)); } \
  template <class... Args>                                                                   \
  auto invoke_##name(Args&&... args) {                                                       \
    return calls_.name.invoke(std::forward<Args>(args)...);                                  \
  }
  VEMRA_SETTINGS_CALLBACKS(VEMRA_SETTINGS_WINDOW_CALLBACK)
#undef VEMRA_SETTINGS_WINDOW_CALLBACK

  // The scheme of the standard widgets; `follow_dark_mode` sets it from `dark_mode` now and
  // again at every change of `dark_mode`.
  ColorScheme get_color_scheme() const;
  void set_color_scheme(ColorScheme scheme);
  void follow_dark_mode();

  // "" (source texts), "en" or "zh-CN"; any other name changes nothing and answers false.
  bool select_language(const std::string& name) override;
  std::string get_language() const;

  void apply_theme(bool dark, const AccentColors& colors, bool animations_enabled) override;
  void apply_fonts(const std::string& family, float size) override;

  // Ends a hotkey field's recording under way, reported through `hotkey_recording_changed`.
  void end_hotkey_recording();

  // Sets the entry list's vertical scroll offset to 0 (a page change does).
  void scroll_entries_to_top();
  float get_entries_scroll_offset() const;

  // The toolkit's window: shown, hidden, its native window and size.
  QQuickWindow* window() const { return window_; }
  QObject* root() const;

 private:
  friend Result<std::shared_ptr<SettingsWindow>> new_settings_window();
  SettingsWindow();

  // Made before the view model, which raises them, and gone after it.
  SettingsCallbacks calls_;
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<SettingsViewModel> view_;
  QQuickWindow* window_ = nullptr;  // owned; deleted before the engine
  std::shared_ptr<SettingsPageModel> pages_;
  std::shared_ptr<SettingsEntryModel> entries_;
};

using SettingsWindowHandle = std::shared_ptr<SettingsWindow>;
// What handlers and posted jobs hold: it does not keep the window alive.
using SettingsWindowWeak = std::weak_ptr<SettingsWindow>;

// Builds the window, hidden, with its native window. Needs the QGuiApplication to exist.
Result<SettingsWindowHandle> new_settings_window();
Status present_settings_window(const SettingsWindowHandle& window);
Status hide_settings_window(const SettingsWindowHandle& window);

}  // namespace vemra::ui
