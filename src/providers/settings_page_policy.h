// What decides which Windows Settings pages are offered: the facts of the installation, the
// "SettingsPageVisibility" policy, and the small readers the Control Panel scan shares (registry
// texts, GUID texts, HID device presence, the walk's trace). The system calls behind the facts
// go through `WindowsSystemFacts`; a system without them answers "not available".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::windows_settings {

struct WindowsSettingsContext {
  // "SettingsPageVisibility" of the machine, then of the user (zero, one or two texts).
  std::vector<std::string> page_visibility_policies;
  std::filesystem::path system32_dir;
  std::optional<std::filesystem::path> settings_logo;
  bool settings_app_present = false;

  bool operator==(const WindowsSettingsContext&) const = default;
};

// True when the URI is an "ms-settings:" page that the Settings app exists for and that no
// policy hides.
bool settings_page_visible(const WindowsSettingsContext& context, std::string_view uri);

enum class RegistryRoot : std::uint8_t { LocalMachine, CurrentUser, ClassesRoot };

inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegDword = 4;

// The text of a registry value as read: REG_SZ or REG_EXPAND_SZ (not expanded), at least 2
// bytes, trailing NUL units removed, strict UTF-16 (an unpaired surrogate gives none).
std::optional<std::string> registry_string_from_value(std::uint32_t type, std::span<const std::uint8_t> bytes);

// Printed as "[provider] " + message only while VEMRA_PROVIDER_DEBUG is set and only for
// messages that begin with "Control Panel".
void control_panel_trace(std::string_view message);

enum class DevicePresence : std::uint8_t { Present, Absent, Undetermined };

// One raw-input device: whether it is a HID device and, when its information could be read,
// whether that information is of a HID device and its usage page and usage.
struct RawInputDevice {
  struct Info {
    bool hid = false;
    std::uint16_t usage_page = 0;
    std::uint16_t usage = 0;
  };
  bool hid = false;
  std::optional<Info> info;  // none: the information request failed
};

// The decision over a device list; none means the list could not be had.
DevicePresence hid_device_presence(const std::optional<std::vector<RawInputDevice>>& devices,
                                   std::uint16_t usage_page, std::uint16_t usage);

// The system facts that the Control Panel scan and the catalogue's requirement tests ask for.
// Every answer may be "not available" (none).
class WindowsSystemFacts {
 public:
  virtual ~WindowsSystemFacts() = default;
  // A string value under the root and subkey; none when the key, the value or its text is missing.
  virtual std::optional<std::string> registry_string(RegistryRoot root, std::string_view subkey,
                                                     std::string_view value_name) = 0;
  // The battery flag of the power status; none when the query fails.
  virtual std::optional<std::uint8_t> battery_flag() = 0;
  // The raw-input devices; none when the list cannot be had.
  virtual std::optional<std::vector<RawInputDevice>> raw_input_devices() = 0;
  // The number of wireless LAN interfaces; none when the WLAN service cannot be asked.
  virtual std::optional<std::size_t> wlan_interface_count() = 0;
  // The names of the installed main and optional packages in the order the system lists them
  // (none for a package whose name cannot be read); none when the list cannot be had.
  virtual std::optional<std::vector<std::optional<std::string>>> installed_package_names() = 0;
};

// A system without any of these facts (Linux): every answer is "not available".
class AbsentWindowsSystemFacts : public WindowsSystemFacts {
 public:
  std::optional<std::string> registry_string(RegistryRoot, std::string_view, std::string_view) override {
    return std::nullopt;
  }
  std::optional<std::uint8_t> battery_flag() override { return std::nullopt; }
  std::optional<std::vector<RawInputDevice>> raw_input_devices() override { return std::nullopt; }
  std::optional<std::size_t> wlan_interface_count() override { return std::nullopt; }
  std::optional<std::vector<std::optional<std::string>>> installed_package_names() override {
    return std::nullopt;
  }
};

}  // namespace vemra::windows_settings
