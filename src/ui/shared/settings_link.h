// What the launcher side asks of the settings window without knowing it: the settings
// controller answers. Event loop only.
#pragma once

#include "core/config/config.h"

namespace vemra::ui {

class SettingsLink {
 public:
  virtual ~SettingsLink() = default;
  // The tray's "Settings", the launcher's gear and the open-settings event.
  virtual void open() const = 0;
  // A reloaded configuration: language, fonts, the page list and the page shown follow it.
  virtual void config_reloaded(const Config& config) const = 0;
  // The font warm-up has listed the families.
  virtual void fonts_ready() const = 0;
};

}  // namespace vemra::ui
