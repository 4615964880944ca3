// The Control Panel on Windows: the items and tasks of the shell's Control Panel folders, and the
// registry and device facts the Windows Settings catalogue asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/app/control_panel.h"

namespace vemra::discovery {

class WindowsControlPanelPlatform : public ControlPanelPlatform {
 public:
  std::vector<ControlPanelItem> enumerate_control_panel(std::string_view folder, bool tasks) override;
  std::optional<std::string> registry_string(windows_settings::RegistryRoot root, std::string_view subkey,
                                             std::string_view value_name) override;
  std::optional<std::uint8_t> battery_flag() override;
  std::optional<std::vector<windows_settings::RawInputDevice>> raw_input_devices() override;
  std::optional<std::size_t> wlan_interface_count() override;
  // The package catalogue is a Windows Runtime service, not reached from here.
  std::optional<std::vector<std::optional<std::string>>> installed_package_names() override { return std::nullopt; }
};

}  // namespace vemra::discovery
