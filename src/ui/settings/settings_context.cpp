#include "ui/settings/settings_context.h"

#include "platform/autostart.h"
#include "platform/desktop_shortcut.h"
#include "platform/folder_picker.h"
#include "platform/shell_launch.h"

namespace vemra::ui::settings {

SettingsServices default_settings_services() {
  SettingsServices services;
  services.set_run_at_sign_in = [](bool enabled) { return platform::set_run_at_sign_in(enabled); };
  services.create_desktop_shortcut = [](const std::filesystem::path& program) {
    return platform::create_desktop_shortcut(program);
  };
  services.pick_folder = [](std::optional<std::uint64_t> owner) { return platform::pick_folder(owner); };
  services.locate_program = [] { return platform::locate_executable(); };
  return services;
}

}  // namespace vemra::ui::settings
