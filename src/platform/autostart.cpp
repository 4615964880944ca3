/*
 * Appends "autostart" to the config folder and gives nothing without one; creates no folder.
 */
#include "platform/autostart.h"

#include "platform/desktop_shortcut.h"

namespace vemra::platform {

std::optional<std::filesystem::path> autostart_folder() {
  const auto config = config_home();
  if (!config) return std::nullopt;
  return *config / "autostart";
}

}  // namespace vemra::platform
