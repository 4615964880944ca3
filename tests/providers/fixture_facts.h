// System facts for the tests: a registry of a few values and the hardware answers a test sets,
// with a count of how often each fact was asked for.
#pragma once

#include <map>
#include <string>
#include <tuple>

#include "providers/settings_page_policy.h"

namespace vemra::windows_settings {

class FixtureFacts : public WindowsSystemFacts {
 public:
  std::map<std::tuple<RegistryRoot, std::string, std::string>, std::string> registry;
  std::optional<std::uint8_t> battery;
  std::optional<std::vector<RawInputDevice>> devices;
  std::optional<std::size_t> wlan_interfaces;
  std::optional<std::vector<std::optional<std::string>>> packages;
  int battery_asks = 0;
  int device_asks = 0;
  int wlan_asks = 0;
  int package_asks = 0;
  int registry_asks = 0;

  std::optional<std::string> registry_string(RegistryRoot root, std::string_view subkey,
                                             std::string_view value_name) override {
    ++registry_asks;
    auto it = registry.find({root, std::string(subkey), std::string(value_name)});
    if (it == registry.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::uint8_t> battery_flag() override {
    ++battery_asks;
    return battery;
  }
  std::optional<std::vector<RawInputDevice>> raw_input_devices() override {
    ++device_asks;
    return devices;
  }
  std::optional<std::size_t> wlan_interface_count() override {
    ++wlan_asks;
    return wlan_interfaces;
  }
  std::optional<std::vector<std::optional<std::string>>> installed_package_names() override {
    ++package_asks;
    return packages;
  }
};

inline constexpr const char* kVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
inline constexpr const char* kPolicyKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";

}  // namespace vemra::windows_settings
