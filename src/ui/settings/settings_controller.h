// The settings controller: fills the settings window from the configuration and answers its
// eight callbacks. The application creates one after both windows exist, on the event loop.
#pragma once

#include <memory>

#include "core/config/config.h"
#include "ui/settings/settings_apply.h"
#include "ui/settings/settings_handlers.h"
#include "ui/shared/settings_link.h"

namespace vemra::ui::settings {

// Puts one handler on each of the window's eight callbacks; each holds its own copy of the
// context (plugins included) and the window only weakly.
void install_settings_handlers(const SettingsContext& context);

// The installed plugins in the order the settings window lists them: by lower-cased name.
SettingsPlugins ordered_settings_plugins(SettingsPlugins plugins);

class SettingsController final : public SettingsLink {
 public:
  // Installs the handlers and builds the page list and the first page from the saved file.
  explicit SettingsController(SettingsContext context);

  // The tray's "Settings", the launcher's gear and the open-settings event.
  void open() const override;
  // A reloaded configuration: the window's language and fonts follow it, and the page list and
  // the page shown are rebuilt from it.
  void config_reloaded(const Config& config) const override;
  // The font warm-up has listed the families: the font choices appear on the next build, and
  // the page shown is rebuilt from the saved file now.
  void fonts_ready() const override;
  // New installed plugins: every handler takes the new list.
  void set_plugins(SettingsPlugins plugins);

  const SettingsContext& context() const { return context_; }

 private:
  SettingsContext context_;
};

}  // namespace vemra::ui::settings
