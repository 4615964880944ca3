// The Control Panel on a freedesktop system: the desktop entries whose Categories hold
// "Settings" (settings panels hidden from menus included) are its items, their desktop actions
// its tasks. There is no registry and no Windows folder, so the catalogue adds no rows.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/app/control_panel.h"

namespace vemra::discovery {

class DesktopControlPanelPlatform : public ControlPanelPlatform {
 public:
  // The application folders in precedence order (platform::application_dirs()).
  explicit DesktopControlPanelPlatform(std::vector<std::filesystem::path> application_dirs);

  std::vector<ControlPanelItem> enumerate_control_panel(std::string_view folder, bool tasks) override;

  std::optional<std::string> registry_string(windows_settings::RegistryRoot, std::string_view,
                                             std::string_view) override {
    return std::nullopt;
  }
  std::optional<std::uint8_t> battery_flag() override { return std::nullopt; }
  std::optional<std::vector<windows_settings::RawInputDevice>> raw_input_devices() override { return std::nullopt; }
  std::optional<std::size_t> wlan_interface_count() override { return std::nullopt; }
  std::optional<std::vector<std::optional<std::string>>> installed_package_names() override { return std::nullopt; }

 private:
  std::vector<std::filesystem::path> dirs_;
};

}  // namespace vemra::discovery
