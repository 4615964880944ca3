// The settings controller: fills the settings window from the configuration and answers its
// eight callbacks. The application creates one after both windows exist, on the event loop.
#pragma once

#include <memory>

#include "core/config/config.h"
#include "ui/settings_apply.h"
#include "ui/settings_handlers.h"

namespace vemra::ui::settings {

// Puts one handler on each of the window's eight callbacks; each holds its own copy of the
// context (plugins included) and the window only weakly.
void install_settings_handlers(const SettingsContext& context);

class SettingsController {
 public:
  // Installs the handlers and builds the page list and the first page from the saved file.
  explicit SettingsController(SettingsContext context);

  // The tray's "Settings", the launcher's gear and the open-settings event.
  void open() const;
  // A reloaded configuration or the font list after the warm-up: the page shown is rebuilt.
  void config_reloaded(const Config& config) const;
  // New installed plugins: every handler takes the new list.
  void set_plugins(SettingsPlugins plugins);

  const SettingsContext& context() const { return context_; }

 private:
  SettingsContext context_;
};

}  // namespace vemra::ui::settings
