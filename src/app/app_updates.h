// The settings window's "Check now" and "Install update" buttons, served by the update service.
#pragma once

#include "ui/settings/settings_apply.h"

namespace vemra::app {

// Checks and installs run as background jobs; their outcome reaches the settings window on the
// event loop. An installed update quits the event loop so the run ends in its normal order.
ui::settings::SettingsUpdates settings_updates();

}  // namespace vemra::app
